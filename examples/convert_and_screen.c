/*
 * A driver's page through both libraries: a grey ramp, white at the left
 * edge to black at the right, converted to ink by inkcolor and screened by
 * inkscreen, band by band and line by line.
 *
 *   convert_and_screen <database directory> [<output directory>]
 *
 * It prints two print modes of the default database: four inks by
 * dot-history error diffusion with on-dot black, and six inks whose light
 * and dark planes are diffused in pairs (that mode needs HT2InitComponent
 * and HT2BinaryComponent). Given an output directory, it writes every plane
 * as a PBM image (PGM for planes of more than 1 bit a dot). It prints the
 * dot coverage along the ramp and exits 0 when every call succeeds and the
 * dots darken from white to black.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "inkcolor.h"
#include "inkscreen.h"
#include "status_name.h"

enum {
    kWidth = 500, /* not a multiple of 8: the last dot byte is partly spare */
    kHeight = 200,
    kWhiteEdge = 40,   /* pixels of pure white at the left, of black at the right */
    kRampSegments = 4, /* the ramp between is judged in quarters */
    kPlanes = 8,
    kBlackPlane = 3
};

typedef struct PrintJob {
    const char *name;
    int16_t modelId;
    int16_t modeSelect1;
    uint16_t bandHeight; /* lines the model's head prints in one pass */
    int onDotBlack;      /* the caller's choice; needs four ink planes of 1 bit */
} PrintJob;

static const PrintJob kJobs[] = {
    {"cmyk", 1, 1, 64, 1},   /* the presets cmyk-on-dot-black ... */
    {"photo6", 2, 0, 96, 0}, /* ... and photo6-paired */
};

static const char *const kInkNames[kPlanes] = {
    "cyan", "magenta", "yellow", "black", "light-cyan", "light-magenta", "light-black", "extra"};

typedef struct Page {
    const PrintJob *job;
    DriverParams params;
    ColorContext *color;
    HalftoneHandle *screen;
    int component;  /* set up by HT2InitComponent */
    int32_t layout; /* INK_LAYOUT_* of the converted line */
    int inkBytes;   /* bytes of one converted pixel */
    int bitsPerDot[kPlanes];
    int32_t lineBytes[kPlanes];
    uint8_t *dots[kPlanes]; /* the page's dot lines, kHeight of them a plane */
    uint8_t *rgbLine;
    uint8_t *inkBand; /* bandHeight converted lines */
} Page;

static int Failed(const Page *page, const char *call, long status) {
    fprintf(stderr, "convert_and_screen: %s: %s failed: %s (%ld)\n", page->job->name, call,
            StatusName(status), status);
    return 1;
}

static int Refused(const Page *page, const char *why) {
    fprintf(stderr, "convert_and_screen: %s: %s\n", page->job->name, why);
    return 1;
}

/* Every field the libraries read is set; the rest stays zero. */
static void FillParams(DriverParams *params, const PrintJob *job, const char *directory) {
    memset(params, 0, sizeof *params);
    params->modelId = job->modelId;
    params->modeSelect1 = job->modeSelect1;
    params->inputResolutionX = 600;
    params->inputResolutionY = 600;
    params->outputResolutionX = 600;
    params->outputResolutionY = 600;
    params->bandMode = 1; /* required with a band height */
    params->bandHeight = job->bandHeight;
    params->maxWidth = kWidth;
    strcpy(params->databaseName, "default.db");
    params->dataDirectory = directory;
}

/* White, then a ramp to black, then black; red, green and blue alike. */
static void GreyRamp(uint8_t *rgb) {
    const int ramp = kWidth - 2 * kWhiteEdge;
    int x;
    for (x = 0; x < kWidth; ++x) {
        int grey = 255;
        if (x >= kWidth - kWhiteEdge)
            grey = 0;
        else if (x >= kWhiteEdge)
            grey = 255 - 255 * (x - kWhiteEdge) / (ramp - 1);
        memset(rgb + 3 * x, grey, 3);
    }
}

static int InkLayoutOf(int channels, int *bytes) {
    *bytes = channels;
    switch (channels) {
        case 1:
            return INK_LAYOUT_BLACK;
        case 4:
            return INK_LAYOUT_INK4;
        case 6:
            return INK_LAYOUT_INK6;
        case 7:
            return INK_LAYOUT_INK7;
        default:
            return -1; /* 3: an RGB-output context */
    }
}

static int SetUpColor(Page *page) {
    int16_t status = WC4Init(&page->color, &page->params);
    if (status < 0) return Failed(page, "WC4Init", status);
    status = WC4InitColorConversion(page->color, INK_INPUT_DIRECT, NULL);
    if (status < 0) return Failed(page, "WC4InitColorConversion", status);
    page->layout = InkLayoutOf(status, &page->inkBytes);
    if (page->layout < 0) return Refused(page, "the colour set-up gives RGB, not ink");
    return 0;
}

static int SetUpScreen(Page *page) {
    const char *call = "HT2Init";
    int32_t status = HT2Open(&page->screen);
    if (status < 0) return Failed(page, "HT2Open", status);
    status = HT2Init(&page->params, page->screen);
    if (status == INK_ERR_COMPONENT_ONLY) {
        call = "HT2InitComponent";
        status = HT2InitComponent(&page->params, page->screen);
        page->component = 1;
    }
    if (status < 0) return Failed(page, call, status);
    /* deepest bitsPerDot * 256 + plane count */
    printf("%s: %s gave 0x%04x: %d planes, up to %d bits a dot\n", page->job->name, call,
           (unsigned)status, (int)(status & 0xFF), (int)(status >> 8));
    return 0;
}

/* Each plane's line holds its own dot depth; an unused plane has none. */
static int SizeDotLines(Page *page) {
    BinParmRecord depths;
    int p;
    const int16_t status = HT2GetBinParm(HT2_BINPARM_PER_PLANE, &page->params, &depths);
    if (status < 0) return Failed(page, "HT2GetBinParm", status);
    for (p = 0; p < kPlanes; ++p) {
        page->bitsPerDot[p] = depths.planes[p].bitsPerDot;
        if (page->bitsPerDot[p] == 0) continue;
        page->lineBytes[p] = INK_DOT_LINE_BYTES(kWidth, page->bitsPerDot[p]);
        page->dots[p] = calloc((size_t)kHeight, (size_t)page->lineBytes[p]);
        if (!page->dots[p]) return Refused(page, "out of memory");
    }
    page->rgbLine = malloc((size_t)kWidth * 3);
    page->inkBand = malloc((size_t)page->job->bandHeight * kWidth * (size_t)page->inkBytes);
    if (!page->rgbLine || !page->inkBand) return Refused(page, "out of memory");
    GreyRamp(page->rgbLine);
    return 0;
}

/* On-dot black works on 1-bit cyan, magenta, yellow and black planes only. */
static int CheckOnDotBlack(const Page *page) {
    int p;
    if (!page->job->onDotBlack) return 0;
    if (page->layout != INK_LAYOUT_INK4) return Refused(page, "on-dot black needs four inks");
    for (p = 0; p < kPlanes; ++p) {
        if (page->bitsPerDot[p] != (p <= kBlackPlane ? 1 : 0))
            return Refused(page, "on-dot black needs four planes of 1 bit a dot");
    }
    return 0;
}

static int ConvertBand(Page *page, int lines) {
    const size_t inkLineBytes = (size_t)kWidth * (size_t)page->inkBytes;
    int i;
    for (i = 0; i < lines; ++i) {
        /* a real driver fills rgbLine with line i of the band here */
        const int16_t status = WC4BitmapColorConversion(INK_LAYOUT_RGB, page->layout, page->rgbLine,
                                                        page->inkBand + i * inkLineBytes, kWidth, 0,
                                                        0, 0, page->color);
        if (status < 0) return Failed(page, "WC4BitmapColorConversion", status);
    }
    return 0;
}

/* The paired planes are binarised together; starts and ends are rewritten
 * by the call, so they are set again for every line. */
static int ScreenLineTogether(Page *page, const uint8_t *ink, int y, int32_t line) {
    const uint8_t *sources[kPlanes];
    uint8_t *destinations[kPlanes];
    int32_t starts[kPlanes], ends[kPlanes];
    int32_t status;
    int p;
    for (p = 0; p < kPlanes; ++p) {
        sources[p] = ink;
        destinations[p] = page->dots[p] ? page->dots[p] + y * page->lineBytes[p] : NULL;
        starts[p] = 0;
        ends[p] = kWidth;
    }
    status =
        HT2BinaryComponent(sources, destinations, page->layout, ends, starts, line, page->screen);
    return status < 0 ? Failed(page, "HT2BinaryComponent", status) : 0;
}

/* WC4OnDotBlack reads a 0 bit as a colour dot and writes 1 bits as dots. */
static int DeriveBlack(Page *page, int y) {
    const int32_t bytes = INK_DOT_LINE_BYTES(kWidth, 1);
    const int spare = bytes * 8 - kWidth;
    uint8_t *row[kBlackPlane + 1];
    int p, b;
    int16_t status;
    for (p = 0; p <= kBlackPlane; ++p) row[p] = page->dots[p] + y * bytes;
    for (p = 0; p < kBlackPlane; ++p)
        for (b = 0; b < bytes; ++b) row[p][b] = (uint8_t)~row[p][b];
    status = WC4OnDotBlack(row[0], row[1], row[2], row[3], kWidth, 0, 0, 0, page->color);
    if (status < 0) return Failed(page, "WC4OnDotBlack", status);
    /* the bits past the last pixel keep the inversion */
    for (p = 0; p < kBlackPlane; ++p) row[p][bytes - 1] &= (uint8_t)(0xFF << spare);
    return 0;
}

static int ScreenLine(Page *page, const uint8_t *ink, int y, int32_t line) {
    int p;
    if (page->component) return ScreenLineTogether(page, ink, y, line);
    for (p = 0; p < kPlanes; ++p) {
        int32_t status;
        if (!page->dots[p] || (page->job->onDotBlack && p == kBlackPlane)) continue;
        status = HT2Binary(ink, page->dots[p] + y * page->lineBytes[p], page->layout, p, kWidth, 0,
                           0, 0, 0, 0, line, page->screen);
        if (status < 0) return Failed(page, "HT2Binary", status);
    }
    return page->job->onDotBlack ? DeriveBlack(page, y) : 0;
}

/* Lines are numbered within their band: the error line carries over from
 * line bandHeight - 1 to line 0 of the next band, as from line to line. */
static int PrintPage(Page *page) {
    const int band = page->job->bandHeight;
    const size_t inkLineBytes = (size_t)kWidth * (size_t)page->inkBytes;
    int first, i;
    for (first = 0; first < kHeight; first += band) {
        const int lines = kHeight - first < band ? kHeight - first : band;
        if (ConvertBand(page, lines)) return 1;
        for (i = 0; i < lines; ++i) {
            if (ScreenLine(page, page->inkBand + i * inkLineBytes, first + i, i)) return 1;
        }
    }
    return 0;
}

/* The dot code of column x: bitsPerDot bits, the first dot at the top. */
static int DotCode(const uint8_t *line, int x, int bitsPerDot) {
    const int bit = x * bitsPerDot;
    const int shift = 8 - bitsPerDot - bit % 8;
    return (line[bit / 8] >> shift) & ((1 << bitsPerDot) - 1);
}

/* Segment 0 is the white edge, 1..kRampSegments the ramp, the last the black edge. */
static int SegmentOf(int x) {
    const int ramp = kWidth - 2 * kWhiteEdge;
    if (x < kWhiteEdge) return 0;
    if (x >= kWidth - kWhiteEdge) return kRampSegments + 1;
    return 1 + (x - kWhiteEdge) * kRampSegments / ramp;
}

static int SegmentWidth(int segment) {
    int x, n = 0;
    for (x = 0; x < kWidth; ++x) n += SegmentOf(x) == segment;
    return n;
}

/* Ink amount of a plane in each segment, 0 (no dot) to 1 (full dots). */
static void PlaneCoverage(const Page *page, int p, double coverage[kRampSegments + 2]) {
    const int full = (1 << page->bitsPerDot[p]) - 1;
    int segment, x, y;
    for (segment = 0; segment < kRampSegments + 2; ++segment) coverage[segment] = 0;
    for (y = 0; y < kHeight; ++y) {
        const uint8_t *line = page->dots[p] + y * page->lineBytes[p];
        for (x = 0; x < kWidth; ++x)
            coverage[SegmentOf(x)] += DotCode(line, x, page->bitsPerDot[p]) / (double)full;
    }
    for (segment = 0; segment < kRampSegments + 2; ++segment)
        coverage[segment] /= (double)kHeight * SegmentWidth(segment);
}

/* Share of pixels in each segment where any plane prints. */
static void InkedShare(const Page *page, double share[kRampSegments + 2]) {
    int segment, x, y, p;
    for (segment = 0; segment < kRampSegments + 2; ++segment) share[segment] = 0;
    for (y = 0; y < kHeight; ++y) {
        for (x = 0; x < kWidth; ++x) {
            int inked = 0;
            for (p = 0; p < kPlanes; ++p) {
                if (page->dots[p])
                    inked |=
                        DotCode(page->dots[p] + y * page->lineBytes[p], x, page->bitsPerDot[p]);
            }
            share[SegmentOf(x)] += inked != 0;
        }
    }
    for (segment = 0; segment < kRampSegments + 2; ++segment)
        share[segment] /= (double)kHeight * SegmentWidth(segment);
}

static void PrintSegments(const char *label, const double segments[kRampSegments + 2]) {
    int segment;
    printf("  %-14s", label);
    for (segment = 0; segment < kRampSegments + 2; ++segment) printf(" %5.3f", segments[segment]);
    printf("\n");
}

/* White prints nothing, and each segment of the ramp prints more than the last. */
static int CheckCoverage(const Page *page) {
    double segments[kRampSegments + 2];
    int p, segment;
    printf("%s: coverage  white  ramp quarters 1-4  black\n", page->job->name);
    for (p = 0; p < kPlanes; ++p) {
        if (!page->dots[p]) continue;
        PlaneCoverage(page, p, segments);
        PrintSegments(kInkNames[p], segments);
    }
    InkedShare(page, segments);
    PrintSegments("any ink", segments);
    if (segments[0] != 0) return Refused(page, "dots on the white edge");
    for (segment = 1; segment < kRampSegments + 2; ++segment) {
        if (segments[segment] <= segments[segment - 1])
            return Refused(page, "the ramp does not darken");
    }
    return 0;
}

static int WritePlane(const Page *page, int p, const char *directory) {
    const int bits = page->bitsPerDot[p];
    char path[1024];
    FILE *file;
    int x, y, ok;
    snprintf(path, sizeof path, "%s/%s-%s.%s", directory, page->job->name, kInkNames[p],
             bits == 1 ? "pbm" : "pgm");
    file = fopen(path, "wb");
    if (!file) return Refused(page, "cannot create an image in the output directory");
    if (bits == 1) {
        /* a PBM row is a 1-bit dot line: 1 is black, the first pixel on top */
        fprintf(file, "P4\n%d %d\n", kWidth, kHeight);
        fwrite(page->dots[p], (size_t)page->lineBytes[p], (size_t)kHeight, file);
    } else {
        const int full = (1 << bits) - 1;
        fprintf(file, "P5\n%d %d\n%d\n", kWidth, kHeight, full);
        for (y = 0; y < kHeight; ++y)
            for (x = 0; x < kWidth; ++x)
                fputc(full - DotCode(page->dots[p] + y * page->lineBytes[p], x, bits), file);
    }
    ok = !ferror(file);
    if (fclose(file) != 0 || !ok) return Refused(page, "cannot write an image");
    return 0;
}

static int WritePlanes(const Page *page, const char *directory) {
    int p;
    for (p = 0; p < kPlanes; ++p) {
        if (page->dots[p] && WritePlane(page, p, directory)) return 1;
    }
    return 0;
}

static void ClosePage(Page *page) {
    int p;
    HT2Close(page->screen);
    WC4Close(page->color);
    for (p = 0; p < kPlanes; ++p) free(page->dots[p]);
    free(page->rgbLine);
    free(page->inkBand);
}

static int RunJob(const PrintJob *job, const char *databaseDirectory, const char *outDirectory) {
    Page page;
    int failed;
    memset(&page, 0, sizeof page);
    page.job = job;
    FillParams(&page.params, job, databaseDirectory);
    failed = SetUpColor(&page) || SetUpScreen(&page) || SizeDotLines(&page) ||
             CheckOnDotBlack(&page) || PrintPage(&page) || CheckCoverage(&page) ||
             (outDirectory && WritePlanes(&page, outDirectory));
    ClosePage(&page);
    return failed;
}

int main(int argc, char **argv) {
    size_t j;
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: convert_and_screen <database directory> [<output directory>]\n");
        return 2;
    }
    for (j = 0; j < sizeof kJobs / sizeof kJobs[0]; ++j) {
        if (RunJob(&kJobs[j], argv[1], argc == 3 ? argv[2] : NULL)) return 1;
    }
    return 0;
}
