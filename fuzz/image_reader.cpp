// The image readers on fuzzed files: the input is written to a file, opened
// by content, and every page and row is read. Damaged input must end in
// ImageError; anything else (a crash, a leak, a read of uninitialised or
// out-of-bounds memory) is a fault.
#include <cstdint>
#include <vector>

#include "image_source.h"
#include "scratch_file.h"

namespace {

// Compressed formats can describe a huge page in a few bytes; past this many
// pixels only the first rows are read, to keep each run short.
constexpr int64_t kMostPixelsRead = int64_t{1} << 18;
constexpr int kMostPages = 8;

void ReadPage(render::PageReader &page) {
    const render::PageInfo &info = page.Info();
    TouchBytes(page.Palette().data(), page.Palette().size() * sizeof(render::PaletteEntry));
    const size_t rowBytes =
        static_cast<size_t>(info.width) * (info.kind == render::PixelKind::kRgb ? 3 : 1);
    std::vector<uint8_t> row(rowBytes);
    const int64_t rowLimit = kMostPixelsRead / info.width;
    const int rows = static_cast<int>(info.height < rowLimit ? info.height : rowLimit + 1);
    for (int y = 0; y < rows; ++y) {
        page.ReadRow(row.data());
        TouchBytes(row.data(), row.size());
    }
}

}  // namespace

// libnetpbm frees its header-parsing buffers only on the way out of a
// successful parse: when a bad header makes it jump back through pm_error,
// those few bytes stay allocated. That is the library's, not the reader's.
extern "C" const char *__lsan_default_suppressions() { return "leak:libnetpbm.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const ScratchFile scratch;
    scratch.Write(data, size);
    try {
        auto file = render::OpenImage(scratch.Path());
        for (int n = 0; n < kMostPages; ++n) {
            auto page = file->NextPage();
            if (!page) break;
            ReadPage(*page);
        }
    } catch (const render::ImageError &) {
    }
    return 0;
}
