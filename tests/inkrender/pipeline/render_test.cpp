// inkrender end to end on the build's default database: determinism, what
// white and grey ramps print, the lookup input paths against RGB, every
// preset on the chart, and the messages and exit codes of bad inputs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "fnv_digest.h"
#include "render_fixture.h"

namespace rendertest {
namespace {

namespace fs = std::filesystem;

// Runs the inkrender program on small pictures built in code, then judges it by exit code, error
// text and the plane files left in a directory. Two kinds of check carry most of the tests: ink
// read pixel by pixel through ReadPlane, and two runs that must agree byte for byte through
// ExpectSamePlanes. The parameterised suites take a preset name and put it in their directory
// names, so presets do not share output. The one thing that outlives a run is the file of pinned
// hashes, which is rewritten only on request. The options below start with a space because they
// are appended straight after a preset name.
const char kQuiet[] = " -q --no-preview --dpi 600";

// Every plane of a directory, file name and bytes, in one hash.
uint64_t PlanesHash(const std::string &directory) {
    // The order of the files matters to the digest, so it relies on PlaneFiles returning them
    // sorted. Previews and reports stay out, because PlaneFiles lists only .pbm and .pgm files.
    FnvDigest digest;
    for (const std::string &file : PlaneFiles(directory)) {
        // Only the last part of the path is hashed, so the same planes in another directory give
        // the same value, while a renamed plane changes it.
        const std::string name = fs::path(file).filename().string();
        digest.Add(reinterpret_cast<const uint8_t *>(name.data()), name.size());
        digest.Add(ReadBytes(file));
    }
    return digest.value;
}

// Pairs the planes by their place in the two sorted lists and compares contents, not names. A
// failed ASSERT here leaves only this helper; the calling test goes on.
void ExpectSamePlanes(const std::string &a, const std::string &b) {
    const std::vector<std::string> filesA = PlaneFiles(a), filesB = PlaneFiles(b);
    // Equal counts must be settled first, since the loop indexes both lists with one counter. The
    // check for emptiness stops two runs that wrote nothing from counting as equal.
    ASSERT_EQ(filesA.size(), filesB.size());
    ASSERT_FALSE(filesA.empty());
    for (size_t i = 0; i < filesA.size(); ++i) {
        EXPECT_EQ(ReadBytes(filesA[i]), ReadBytes(filesB[i])) << filesA[i] << " vs " << filesB[i];
    }
}

// The arguments with every "@" replaced by `dir`.
std::string InDirectory(std::string arguments, const std::string &dir) {
    // Each search starts again from the front, so `dir` itself must contain no "@". With dir "/t",
    // "@/a.png -o @/out" becomes "/t/a.png -o /t/out".
    for (size_t at; (at = arguments.find('@')) != std::string::npos;) arguments.replace(at, 1, dir);
    return arguments;
}

TEST(RenderDeterminism, RepeatedRunsWriteIdenticalPlanesAndPreview) {
    std::vector<std::string> runs;
    for (const char *name : {"repeat-a", "repeat-b"}) {
        runs.push_back(FreshDirectory(name));
        ASSERT_EQ(RunInkrender("--chart --chart-size 120x80 -q -p cmyk-diffusion -o " + runs.back())
                      .exitCode,
                  0);
    }
    ExpectSamePlanes(runs[0], runs[1]);
    EXPECT_EQ(ReadBytes(runs[0] + "/preview.png"), ReadBytes(runs[1] + "/preview.png"));
}

// The parameter is a preset name. Each TEST_P on this suite runs once per name that PresetNames
// returns.
class EveryPreset : public testing::TestWithParam<std::string> {};

TEST_P(EveryPreset, WhiteImagePrintsNoInk) {
    const std::string dir = FreshDirectory("white-" + GetParam());
    WritePpm(dir + "/white.ppm", 40, 24, std::vector<uint8_t>(40 * 24 * 3, 255));
    const RunResult run =
        RunInkrender(dir + "/white.ppm -o " + dir + "/out -p " + GetParam() + kQuiet);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const std::string &file : PlaneFiles(dir + "/out")) {
        const Plane plane = ReadPlane(file);
        for (int y = 0; y < plane.height; ++y) {
            for (int x = 0; x < plane.width; ++x) {
                // Ink is compared with exactly 0, with no tolerance, so a single dot fails the
                // preset, and the message gives its plane and position.
                ASSERT_EQ(plane.Ink(x, y), 0) << file << " at " << x << "," << y;
            }
        }
    }
}

// Renders the chart with its preview and pins the planes' hash. After a
// deliberate change of the database or the pipeline, regenerate the hashes:
//   INKRENDER_UPDATE_HASHES=1 ctest -R RendersTheChartWithPinnedPlanes -j 1
// which rewrites tests/inkrender/pipeline/chart_hashes.txt (one case at a
// time: each rewrites the whole file).
TEST_P(EveryPreset, RendersTheChartWithPinnedPlanes) {
    const std::string dir = FreshDirectory("chart-" + GetParam());
    const RunResult run =
        RunInkrender("--chart --chart-size 96x64 -q --compare -p " + GetParam() + " -o " + dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::is_regular_file(dir + "/preview.png"));
    EXPECT_TRUE(fs::is_regular_file(dir + "/report.json"));

    // Sixteen hex digits and the terminating zero. Padding with zeros keeps small hashes at the
    // same length, so they compare equal as text with the pinned ones.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", (unsigned long long)PlanesHash(dir));
    std::map<std::string, std::string> pinned;
    std::ifstream in(INKRENDER_HASH_FILE);
    // The whole file is read before any update, so rewriting it for one preset keeps the lines of
    // the others. A missing file just leaves the map empty.
    for (std::string name, value; in >> name >> value;) pinned[name] = value;
    // Only the presence of the variable counts: setting it to 0 also updates. In that mode the
    // test returns without comparing anything.
    if (std::getenv("INKRENDER_UPDATE_HASHES")) {
        pinned[GetParam()] = hash;
        std::ofstream out(INKRENDER_HASH_FILE);
        // The map is ordered by name, so the rewritten file keeps a stable line order whichever
        // preset was updated.
        for (const auto &[name, value] : pinned) out << name << " " << value << "\n";
        return;
    }
    // Must come before the lookup below, because operator[] would insert an empty string for an
    // unknown preset and hide the reason for the failure.
    ASSERT_TRUE(pinned.count(GetParam())) << "no pinned hash; add: " << GetParam() << " " << hash;
    EXPECT_EQ(pinned[GetParam()], hash);
}

struct ThreadCase {
    const char *name;
    std::string arguments;  // "@" stands for the test's directory
};

// The shapes a page takes through the band pipeline: bands with a short
// last one (and the preview, which takes image and dot rows as they pass),
// a page shorter than one band, more bands than are in flight, and grey
// and palette images, whose rows keep their own pixels.
std::vector<ThreadCase> ThreadCases(const std::string &dir) {
    const int width = 90, height = 150;
    std::vector<uint8_t> grey, indices;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Dividing by width + height keeps the diagonal ramp inside a byte: x + y runs from 0
            // to 238, so the grey goes from 255 down to 255 - 252 = 3.
            grey.push_back(uint8_t(255 - (x + y) * 255 / (width + height)));
            // Tiles of 9 by 10 pixels cycle through the four palette entries; x = 89, y = 149
            // gives (9 + 14) % 4 = 3.
            indices.push_back(uint8_t((x / 9 + y / 10) % 4));
        }
    }
    WritePgm(dir + "/grey.pgm", width, height, grey);
    WritePalettePng(dir + "/palette.png", width, height, indices,
                    {255, 255, 255, 200, 30, 40, 20, 120, 220, 40, 40, 40});
    // Only "bands" leaves the preview on, so it is the one case whose preview is compared across
    // thread counts.
    return {
        {"bands", "--chart --chart-size 90x150 --compare"},
        {"short-band", "--chart --chart-size 90x40 --no-preview"},
        {"many-bands", "--chart --chart-size 90x150 --band-height 7 --no-preview"},
        {"grey", "@/grey.pgm --dpi 600 --band-height 16 --no-preview"},
        {"palette", "@/palette.png --dpi 600 --band-height 16 --no-preview"},
    };
}

// Rows converted on several colour contexts and planes screened on their
// own handles, bands in flight side by side, give the files of one thread.
TEST_P(EveryPreset, ThreadsWriteTheSamePlanes) {
    const std::string dir = FreshDirectory("threads-" + GetParam());
    for (const ThreadCase &c : ThreadCases(dir)) {
        // Adds the case name to failures, including those reported inside ExpectSamePlanes, which
        // does not know the case.
        SCOPED_TRACE(c.name);
        const std::string arguments = InDirectory(c.arguments, dir);
        std::string single;
        // 1 has to stay first: that run sets `single`, the reference the later runs are compared
        // with.
        for (int threads : {1, 2, 3, 4, 8}) {
            const std::string out = dir + "/" + c.name + "-" + std::to_string(threads);
            const RunResult run = RunInkrender(arguments + " -q -p " + GetParam() + " --threads " +
                                               std::to_string(threads) + " -o " + out);
            ASSERT_EQ(run.exitCode, 0) << run.err;
            if (threads == 1) {
                single = out;
                continue;
            }
            ExpectSamePlanes(single, out);
            if (fs::exists(single + "/preview.png")) {
                EXPECT_EQ(ReadBytes(single + "/preview.png"), ReadBytes(out + "/preview.png"));
            }
        }
    }
}

// The presets come from the build's own list, so a new preset joins the suite by itself and then
// needs a pinned hash.
INSTANTIATE_TEST_SUITE_P(Presets, EveryPreset, testing::ValuesIn(PresetNames()),
                         [](const testing::TestParamInfo<std::string> &info) {
                             std::string name = info.param;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "cmyk-dither" becomes "cmyk_dither". The results must
                             // also be unique, so two presets may not differ in punctuation alone.
                             for (char &c : name) c = std::isalnum(c) ? c : '_';
                             return name;
                         });

class GreyRamp : public testing::TestWithParam<std::string> {};

// A vertical ramp from white at the top to black at the bottom: the total
// ink of each band of rows must not fall as the ramp darkens.
TEST_P(GreyRamp, CoverageRisesAsTheRampDarkens) {
    const int width = 64, height = 256, band = 16;
    std::vector<uint8_t> grey(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        // With 256 rows each grey level gets one row: row 0 is 255, row 255 is 0.
        for (int x = 0; x < width; ++x) grey[size_t(y) * width + x] = uint8_t(255 - y);
    }
    const std::string dir = FreshDirectory("ramp-" + GetParam());
    WritePgm(dir + "/ramp.pgm", width, height, grey);
    const RunResult run =
        RunInkrender(dir + "/ramp.pgm -o " + dir + "/out -p " + GetParam() + kQuiet);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<double> bands(height / band, 0);
    for (const std::string &file : PlaneFiles(dir + "/out")) {
        const Plane plane = ReadPlane(file);
        // Rows are assigned to bands by their number, so a plane must have as many rows as the
        // picture. Its width may differ, as the sum divides by the plane's own.
        ASSERT_EQ(plane.height, height);
        for (int y = 0; y < height; ++y) {
            // Each row adds its mean ink, 0 to 1, so one plane adds at most 16 to a band, and the
            // planes are summed together. Row 40 counts towards band 2.
            for (int x = 0; x < plane.width; ++x) bands[y / band] += plane.Ink(x, y) / plane.width;
        }
    }
    for (size_t b = 1; b < bands.size(); ++b) {
        // Halftoning makes the sums uneven, so a band may fall short of the one before by 0.02 *
        // 16 = 0.32. After 5.0, a sum of 4.7 passes and 4.6 fails.
        EXPECT_GE(bands[b] + 0.02 * band, bands[b - 1]) << "band " << b;
    }
    // The tolerance above would let a flat or blank print through. The darkest band must therefore
    // hold over 1.5 times the ink of band 8, whose greys run from 127 to 112.
    EXPECT_GT(bands.back(), 1.5 * bands[bands.size() / 2]);
}

INSTANTIATE_TEST_SUITE_P(Presets, GreyRamp,
                         testing::Values("cmyk-diffusion", "cmyk-dither", "photo6-paired", "mono"),
                         [](const testing::TestParamInfo<std::string> &info) {
                             std::string name = info.param;
                             for (char &c : name) c = std::isalnum(c) ? c : '_';
                             return name;
                         });

// Each test writes one picture in two formats, prints both with the same options and expects
// identical planes, so any difference comes from how the input was taken in.
class LookupInputs : public testing::TestWithParam<std::string> {};

// Stripes of six colours, as a palette PNG and as the same RGB pixels.
TEST_P(LookupInputs, PaletteImagePrintsLikeItsRgbPixels) {
    const int width = 48, height = 24;
    const std::vector<uint8_t> palette = {255, 255, 255, 0,   0,   0,  200, 30,  40,
                                          20,  120, 220, 240, 220, 10, 128, 128, 128};
    std::vector<uint8_t> indices, rgb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Stripes are 8 pixels wide, and the lower half is shifted by one colour so columns
            // change too: x = 40 gives 5 at the top and (5 + 1) % 6 = 0 below.
            const uint8_t index = uint8_t((x / 8 + y / 12) % 6);
            indices.push_back(index);
            rgb.insert(rgb.end(), &palette[index * 3], &palette[index * 3 + 3]);
        }
    }
    const std::string dir = FreshDirectory("palette-" + GetParam());
    WritePalettePng(dir + "/stripes.png", width, height, indices, palette);
    WritePpm(dir + "/stripes.ppm", width, height, rgb);
    for (const char *name : {"stripes.png", "stripes.ppm"}) {
        const RunResult run = RunInkrender(dir + "/" + name + " -o " + dir + "/" + name +
                                           ".out -p " + GetParam() + kQuiet);
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    ExpectSamePlanes(dir + "/stripes.png.out", dir + "/stripes.ppm.out");
}

TEST_P(LookupInputs, BilevelImagePrintsLikeItsRgbPixels) {
    const int width = 40, height = 20;
    std::vector<bool> white;
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Squares of 5 by 4 pixels, white at the top left. The flag and the RGB triple come
            // from the same value, so the two files cannot disagree.
            const bool w = ((x / 5) + (y / 4)) % 2 == 0;
            white.push_back(w);
            rgb.insert(rgb.end(), 3, w ? 255 : 0);
        }
    }
    const std::string dir = FreshDirectory("bilevel-" + GetParam());
    WritePbm(dir + "/checker.pbm", width, height, white);
    WritePpm(dir + "/checker.ppm", width, height, rgb);
    for (const char *name : {"checker.pbm", "checker.ppm"}) {
        const RunResult run = RunInkrender(dir + "/" + name + " -o " + dir + "/" + name +
                                           ".out -p " + GetParam() + kQuiet);
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    ExpectSamePlanes(dir + "/checker.pbm.out", dir + "/checker.ppm.out");
}

INSTANTIATE_TEST_SUITE_P(Presets, LookupInputs,
                         testing::Values("cmyk-diffusion", "cmyk-dither", "photo6-paired", "mono"),
                         [](const testing::TestParamInfo<std::string> &info) {
                             std::string name = info.param;
                             for (char &c : name) c = std::isalnum(c) ? c : '_';
                             return name;
                         });

struct BadInput {
    const char *name;
    std::string arguments;  // "@" stands for the case's directory
    int exitCode;
    // Text that must appear somewhere in the error output; it need not be the whole message.
    const char *message;
};

TEST(RenderErrors, BadInputsGiveTheirMessageAndExitCode) {
    const std::string dir = FreshDirectory("errors");
    { std::ofstream(dir + "/garbage.png") << "this is no image at all\n"; }
    {
        // A valid picture, so the cases that use it can fail only through their preset, database
        // or options.
        WritePpm(dir + "/small.ppm", 4, 4, std::vector<uint8_t>(48, 128));
        WritePalettePng(dir + "/whole.png", 64, 64, std::vector<uint8_t>(64 * 64, 1),
                        {0, 0, 0, 255, 0, 0});
        const std::vector<uint8_t> whole = ReadBytes(dir + "/whole.png");
        // Keeps the first half of a valid PNG, so the file starts properly and ends early. The
        // temporary stream closes at the end of the statement, before inkrender reads the file.
        std::ofstream(dir + "/truncated.png", std::ios::binary)
            .write(reinterpret_cast<const char *>(whole.data()), std::streamsize(whole.size() / 2));
    }
    { std::ofstream(dir + "/bad.db") << "not a database"; }
    // The codes group the causes: 1 for the command line, 2 for the input image, 3 for preset or
    // database, 4 for a failed colour set-up. The unknown preset is expected to bring up the name
    // of an existing one.
    const std::vector<BadInput> cases = {
        {"missing file", "@/absent.png -o @/out", 2, "cannot read"},
        {"garbage file", "@/garbage.png -o @/out", 2, "cannot read"},
        {"truncated PNG", "@/truncated.png -o @/out", 2, "cannot read"},
        {"truncated PNG on threads", "@/truncated.png -o @/out --threads 4", 2, "cannot read"},
        {"unknown preset", "@/small.ppm -o @/out -p no-such-preset", 3, "cmyk-diffusion"},
        {"bad database", "@/small.ppm -o @/out --db @/bad.db", 3, "refused"},
        {"missing database", "@/small.ppm -o @/out --db @/none.db", 3, "cannot open"},
        {"no output directory", "@/small.ppm", 1, "--output"},
        {"unknown print mode", "@/small.ppm -o @/out --model 77", 4, "WC4Init"},
    };
    for (const BadInput &c : cases) {
        const std::string arguments = InDirectory(c.arguments, dir);
        const RunResult run = RunInkrender(arguments + " -q");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
        // The program's prefix must be the first thing printed, apart from leading newlines. Empty
        // output is already caught by the message check above.
        EXPECT_EQ(run.err.find("inkrender: "), run.err.find_first_not_of('\n'))
            << c.name << ": " << run.err;
    }
}

}  // namespace
}  // namespace rendertest
