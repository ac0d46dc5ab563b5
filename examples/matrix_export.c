/*
 * Screening in the caller's own code with the dither matrices that
 * inkscreen hands out.
 *
 *   matrix_export <database directory>
 *
 * The four-ink model of the default database exports its ordered-dither
 * matrices in two forms:
 *   HS     screenMode INK_SCREEN_MODE_MATRIX_EXPORT (print-mode key 0 with
 *          that screen mode): one record that carries 16-bit values
 *          counting down, 255 minus the threshold;
 *   plain  matrixOutput 1 (key modeSelect1 8): one record a plane with the
 *          shape and a slot per matrix, where the caller puts the address of
 *          a buffer of its own for HT2GetDitherMatrixThresholdArray to fill
 *          with 8-bit thresholds.
 * The example screens an ink ramp, 0 to 255 along the line, with the
 * fetched matrices (a dot where the ink amount is above the threshold) and
 * checks that the dots equal those HT2Binary gives in the same print mode
 * without the export.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "inkscreen.h"
#include "status_name.h"

enum { kWidth = 256, kLines = 24, kMaxRecords = 8 };

typedef struct ExportForm {
    const char *name;
    int16_t modeSelect1;
    int16_t screenMode;
    int16_t matrixOutput;
} ExportForm;

static const ExportForm kForms[] = {
    {"HS", 0, INK_SCREEN_MODE_MATRIX_EXPORT, 0},
    {"plain", 8, 0, 1},
};

typedef struct Matrix {
    long at;   /* offset of its record in the buffer */
    int plane; /* whose matrix it is */
    int width, height;
    int countsDown;  /* HS values are 255 minus the threshold */
    uint8_t *values; /* width * height, row after row */
} Matrix;

typedef struct Export {
    const ExportForm *form;
    int count;
    Matrix matrices[kMaxRecords];
    uint8_t *buffer;
    int32_t size;
} Export;

static int Failed(const Export *exp, const char *call, long status) {
    fprintf(stderr, "matrix_export: %s form: %s failed: %s (%ld)\n", exp->form->name, call,
            StatusName(status), status);
    return 1;
}

static int Refused(const Export *exp, const char *why) {
    fprintf(stderr, "matrix_export: %s form: %s\n", exp->form->name, why);
    return 1;
}

/* The four-ink model at 600 dpi; exporting or not, as the form asks. */
static void FillParams(DriverParams *params, const ExportForm *form, int exporting,
                       const char *directory) {
    memset(params, 0, sizeof *params);
    params->modelId = 1;
    params->modeSelect1 = form->modeSelect1;
    params->screenMode = exporting ? form->screenMode : 0;
    params->matrixOutput = exporting ? form->matrixOutput : 0;
    params->inputResolutionX = params->inputResolutionY = 600;
    params->outputResolutionX = params->outputResolutionY = 600;
    params->bandMode = 1;
    params->bandHeight = 64;
    params->maxWidth = kWidth;
    strcpy(params->databaseName, "default.db");
    params->dataDirectory = directory;
}

/* The buffers are packed in host byte order: fields may be unaligned. */
static int ReadInt16(const uint8_t *p) {
    int16_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

/* With four or more planes the records come black first (planes 3, 2, 1,
 * 0), then the further inks from the last down; otherwise in plane order. */
static int ExportedPlane(int count, int record) {
    if (count < 4 || count == 5) return record;
    return record < 4 ? 3 - record : count - 1 - (record - 4);
}

static int RecordFits(const Export *exp, long at, long bytes) { return at + bytes <= exp->size; }

/* The size and fetch calls of one form, and its record header. */
typedef struct BufferCalls {
    int32_t (*size)(HalftoneHandle *);
    int32_t (*fetch)(void *, HalftoneHandle *);
    const char *sizeName;
    const char *fetchName;
    long headerBytes; /* width, height, record size (HS); and matrix count (plain) */
} BufferCalls;

static const BufferCalls kHsCalls = {HT2GetHSDitherMatrixSize, HT2GetHSDitherMatrix,
                                     "HT2GetHSDitherMatrixSize", "HT2GetHSDitherMatrix", 6};
static const BufferCalls kPlainCalls = {HT2GetDitherMatrixSize, HT2GetDitherMatrix,
                                        "HT2GetDitherMatrixSize", "HT2GetDitherMatrix", 8};

/* Sizes and fetches the buffer and reads each record's plane and shape. */
static int FetchBuffer(Export *exp, HalftoneHandle *handle, const BufferCalls *calls) {
    long at = 2;
    int r;
    int32_t status;
    exp->size = calls->size(handle);
    if (exp->size <= 2) {
        fprintf(stderr, "matrix_export: %s form: %s gave %ld: no matrices to export\n",
                exp->form->name, calls->sizeName, (long)exp->size);
        return 1;
    }
    exp->buffer = calloc(1, (size_t)exp->size);
    if (!exp->buffer) return Refused(exp, "out of memory");
    status = calls->fetch(exp->buffer, handle);
    if (status < 0) return Failed(exp, calls->fetchName, status);
    exp->count = ReadInt16(exp->buffer);
    if (exp->count < 1 || exp->count > kMaxRecords) return Refused(exp, "bad record count");
    for (r = 0; r < exp->count; ++r) {
        Matrix *m = &exp->matrices[r];
        if (!RecordFits(exp, at, calls->headerBytes)) return Refused(exp, "record past the buffer");
        m->at = at;
        m->plane = ExportedPlane(exp->count, r);
        m->width = ReadInt16(exp->buffer + at);
        m->height = ReadInt16(exp->buffer + at + 2);
        if (m->width < 1 || m->height < 1) return Refused(exp, "bad record shape");
        at += ReadInt16(exp->buffer + at + 4);
    }
    return 0;
}

/* The HS record carries the values: width * height int16 after its header. */
static int FetchHs(Export *exp, HalftoneHandle *handle) {
    int r, i;
    if (FetchBuffer(exp, handle, &kHsCalls)) return 1;
    for (r = 0; r < exp->count; ++r) {
        Matrix *m = &exp->matrices[r];
        const uint8_t *values = exp->buffer + m->at + kHsCalls.headerBytes;
        if (!RecordFits(exp, m->at + kHsCalls.headerBytes, 2L * m->width * m->height))
            return Refused(exp, "record past the buffer");
        m->countsDown = 1;
        m->values = malloc((size_t)m->width * (size_t)m->height);
        if (!m->values) return Refused(exp, "out of memory");
        for (i = 0; i < m->width * m->height; ++i)
            m->values[i] = (uint8_t)ReadInt16(values + 2 * i);
    }
    return 0;
}

/* One buffer a record for all its matrices; slot k points at matrix k. */
static int GiveSlots(Export *exp, Matrix *m) {
    const int matrices = ReadInt16(exp->buffer + m->at + 6);
    const size_t cells = (size_t)m->width * (size_t)m->height;
    uint8_t *slots = exp->buffer + m->at + kPlainCalls.headerBytes;
    int k;
    if (matrices < 1 ||
        !RecordFits(exp, m->at + kPlainCalls.headerBytes, (long)(matrices * sizeof(uintptr_t))))
        return Refused(exp, "bad slot count");
    m->values = malloc(cells * (size_t)matrices);
    if (!m->values) return Refused(exp, "out of memory");
    for (k = 0; k < matrices; ++k) {
        const uintptr_t address = (uintptr_t)(m->values + k * cells);
        memcpy(slots + k * sizeof address, &address, sizeof address);
    }
    return 0;
}

/* The plain record gives the shape; the thresholds go to the caller's buffers. */
static int FetchPlain(Export *exp, HalftoneHandle *handle) {
    int r;
    int16_t status;
    if (FetchBuffer(exp, handle, &kPlainCalls)) return 1;
    for (r = 0; r < exp->count; ++r) {
        if (GiveSlots(exp, &exp->matrices[r])) return 1;
    }
    status = HT2GetDitherMatrixThresholdArray(exp->buffer, 0, handle);
    return status < 0 ? Failed(exp, "HT2GetDitherMatrixThresholdArray", status) : 0;
}

static int FetchMatrices(Export *exp, const char *directory) {
    DriverParams params;
    HalftoneHandle *handle = NULL;
    int32_t status;
    int failed;
    FillParams(&params, exp->form, 1, directory);
    status = HT2Open(&handle);
    if (status < 0) return Failed(exp, "HT2Open", status);
    status = HT2Init(&params, handle);
    /* an export set-up answers 0, a binarising one its depth and planes */
    if (status != 0) {
        HT2Close(handle);
        return status < 0 ? Failed(exp, "HT2Init", status)
                          : Refused(exp, "HT2Init set up no matrix export");
    }
    failed = exp->form->screenMode == INK_SCREEN_MODE_MATRIX_EXPORT ? FetchHs(exp, handle)
                                                                    : FetchPlain(exp, handle);
    HT2Close(handle);
    return failed;
}

/* The matrix tiles the page from column 0 of line 0. */
static void ScreenOwn(const Matrix *m, const uint8_t *amounts, int y, uint8_t *dots) {
    const uint8_t *row = m->values + (y % m->height) * m->width;
    int x;
    memset(dots, 0, INK_DOT_LINE_BYTES(kWidth, 1));
    for (x = 0; x < kWidth; ++x) {
        const int value = row[x % m->width];
        const int threshold = m->countsDown ? 255 - value : value;
        if (amounts[x] > threshold) dots[x / 8] |= (uint8_t)(0x80 >> (x % 8));
    }
}

static int CountDots(const uint8_t *dots, int bytes) {
    int n = 0, i, bit;
    for (i = 0; i < bytes; ++i)
        for (bit = 0; bit < 8; ++bit) n += (dots[i] >> bit) & 1;
    return n;
}

/* Screens the ramp with one matrix and with the library, line by line. */
static int CompareMatrix(const Export *exp, const Matrix *m, HalftoneHandle *library,
                         const uint8_t *amounts) {
    uint8_t own[INK_DOT_LINE_BYTES(kWidth, 1)], theirs[INK_DOT_LINE_BYTES(kWidth, 1)];
    int y, dots = 0;
    for (y = 0; y < kLines; ++y) {
        int32_t status;
        ScreenOwn(m, amounts, y, own);
        memset(theirs, 0, sizeof theirs);
        status = HT2Binary(amounts, theirs, INK_LAYOUT_SINGLE_PLANE, m->plane, kWidth, 0, 0, 0, 0,
                           0, y, library);
        if (status < 0) return Failed(exp, "HT2Binary", status);
        if (memcmp(own, theirs, sizeof own) != 0)
            return Refused(exp, "the exported matrix screens unlike HT2Binary");
        dots += CountDots(own, (int)sizeof own);
    }
    printf("%s form: plane %d, %d x %d matrix: %d dots of %d, as HT2Binary gives\n",
           exp->form->name, m->plane, m->width, m->height, dots, kWidth * kLines);
    return dots > 0 && dots < kWidth * kLines ? 0 : Refused(exp, "the ramp screens flat");
}

static int CompareWithLibrary(const Export *exp, const char *directory) {
    uint8_t amounts[kWidth];
    DriverParams params;
    HalftoneHandle *library = NULL;
    int32_t status;
    int x, r, failed = 0;
    for (x = 0; x < kWidth; ++x) amounts[x] = (uint8_t)x;
    FillParams(&params, exp->form, 0, directory);
    status = HT2Open(&library);
    if (status < 0) return Failed(exp, "HT2Open", status);
    status = HT2Init(&params, library);
    if (status < 0) failed = Failed(exp, "HT2Init", status);
    for (r = 0; r < exp->count && !failed; ++r)
        failed = CompareMatrix(exp, &exp->matrices[r], library, amounts);
    HT2Close(library);
    return failed;
}

static void FreeExport(Export *exp) {
    int r;
    for (r = 0; r < kMaxRecords; ++r) free(exp->matrices[r].values);
    free(exp->buffer);
}

int main(int argc, char **argv) {
    size_t f;
    if (argc != 2) {
        fprintf(stderr, "usage: matrix_export <database directory>\n");
        return 2;
    }
    for (f = 0; f < sizeof kForms / sizeof kForms[0]; ++f) {
        Export exp;
        int failed;
        memset(&exp, 0, sizeof exp);
        exp.form = &kForms[f];
        failed = FetchMatrices(&exp, argv[1]) || CompareWithLibrary(&exp, argv[1]);
        FreeExport(&exp);
        if (failed) return 1;
    }
    return 0;
}
