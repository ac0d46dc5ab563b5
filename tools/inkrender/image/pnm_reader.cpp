// PBM, PGM, PPM (plain and raw) and PAM through libnetpbm, one row at a time;
// a file of several images gives several pages. libnetpbm reports errors
// through pm_error, which would end the process: with a jump buffer set it
// longjmps instead, and its message goes to a callback. Both are global in
// libnetpbm, so every call into it holds one lock, and each call runs
// through CallNetpbm, whose callees own no C++ objects.
#include <netpbm/pam.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "reader_common.h"

namespace render {
namespace {

// The part of struct pam this reader uses, up to the opacity fields. Not
// libnetpbm's PAM_STRUCT_SIZE, which takes members of a null pointer.
constexpr int kPamSize =
    static_cast<int>(offsetof(struct pam, opacity_plane) + sizeof(pam::opacity_plane));

std::mutex netpbmLock;
char netpbmMessage[512];

void OnNetpbmError(const char *message) {
    std::snprintf(netpbmMessage, sizeof netpbmMessage, "%s", message);
}

void OnNetpbmMessage(const char *) {}

void InstallNetpbmHandlers() {
    pm_setusererrormsgfn(OnNetpbmError);
    pm_setusermessagefn(OnNetpbmMessage);
    netpbmMessage[0] = '\0';
}

// Runs one libnetpbm call with a jump buffer set, so that its pm_error
// returns here as false. `call` must own no C++ objects: the jump skips
// their destructors.
template <class Call>
bool CallNetpbm(Call call) {
    jmp_buf jump;
    jmp_buf *saved = nullptr;
    pm_setjmpbufsave(&jump, &saved);
    if (setjmp(jump)) {
        pm_setjmpbuf(saved);
        return false;
    }
    call();
    pm_setjmpbuf(saved);
    return true;
}

bool ReadPamHeader(FILE *file, struct pam *pam) {
    return CallNetpbm([=] { pnm_readpaminit(file, pam, kPamSize); });
}

bool AllocatePamRow(const struct pam *pam, tuple **row) {
    return CallNetpbm([=] { *row = pnm_allocpamrow(pam); });
}

bool ReadPamRow(const struct pam *pam, tuple *row) {
    return CallNetpbm([=] { pnm_readpamrow(pam, row); });
}

bool NextPamImage(FILE *file, int *atEnd) {
    return CallNetpbm([=] { pnm_nextimage(file, atEnd); });
}

// The open file and the image being read, shared by the file and its page.
struct PnmStream {
    std::string path;
    FILE *file = nullptr;
    struct pam pam {};
    tuple *row = nullptr;
    int page = -1;
    int rowsLeft = 0;

    PnmStream() = default;
    PnmStream(const PnmStream &) = delete;
    PnmStream &operator=(const PnmStream &) = delete;
    ~PnmStream() {
        FreeRow();
        if (file) std::fclose(file);
    }
    void FreeRow() {
        if (row) pnm_freepamrow(row);
        row = nullptr;
    }
    [[noreturn]] void FailNetpbm(const std::string &what) const {
        Fail(path,
             "PNM: " + what + (netpbmMessage[0] ? std::string(" (") + netpbmMessage + ")" : ""));
    }
    // Reads the next row into `row`; the lock is held by the caller.
    void ReadRow() {
        if (!ReadPamRow(&pam, row)) FailNetpbm("cannot read row");
        --rowsLeft;
    }
};

bool IsBilevel(const struct pam &pam) {
    return pam.format == PBM_FORMAT || pam.format == RPBM_FORMAT ||
           (pam.maxval == 1 && std::strncmp(pam.tuple_type, "BLACKANDWHITE", 13) == 0);
}

class PnmPage : public CountedPage {
  public:
    PnmPage(std::shared_ptr<PnmStream> stream)
        : CountedPage(stream->path), stream_(std::move(stream)), page_(stream_->page) {
        const struct pam &pam = stream_->pam;
        info_.width = pam.width;
        info_.height = pam.height;
        info_.bitsPerSample = pm_maxvaltobits(static_cast<int>(pam.maxval));
        info_.format = "PNM";
        colours_ = pam.depth >= 3 ? 3 : 1;
        alphaPlane_ = pam.have_opacity ? static_cast<int>(pam.opacity_plane) : -1;
        info_.hadAlpha = alphaPlane_ >= 0;
        if (IsBilevel(pam) && alphaPlane_ < 0) {
            info_.kind = PixelKind::kBilevel;
            palette_ = BilevelPalette();
        } else {
            info_.kind = colours_ == 3 ? PixelKind::kRgb : PixelKind::kGrey;
        }
    }

  private:
    void DecodeRow(uint8_t *row) override {
        if (stream_->page != page_) Fail(path_, "PNM: read after the next page was opened");
        {
            std::lock_guard<std::mutex> lock(netpbmLock);
            InstallNetpbmHandlers();
            stream_->ReadRow();
        }
        const struct pam &pam = stream_->pam;
        const uint32_t max = static_cast<uint32_t>(pam.maxval);
        for (int x = 0; x < pam.width; ++x) {
            const sample *pixel = stream_->row[x];
            if (info_.kind == PixelKind::kBilevel) {
                row[x] = pixel[0] ? 1 : 0;  // libnetpbm gives PBM white as 1
                continue;
            }
            for (int c = 0; c < colours_; ++c) {
                const uint32_t v = static_cast<uint32_t>(pixel[c]);
                row[x * colours_ + c] =
                    alphaPlane_ >= 0 ? OverWhite(v, static_cast<uint32_t>(pixel[alphaPlane_]), max)
                                     : ToByte(v, max);
            }
        }
    }

    std::shared_ptr<PnmStream> stream_;
    int page_;
    int colours_ = 1;
    int alphaPlane_ = -1;
};

class PnmFile : public ImageFile {
  public:
    explicit PnmFile(const std::string &path) : stream_(std::make_shared<PnmStream>()) {
        stream_->path = path;
        stream_->file = std::fopen(path.c_str(), "rb");
        if (!stream_->file) Fail(path, "cannot open");
        std::lock_guard<std::mutex> lock(netpbmLock);
        InstallNetpbmHandlers();
        StartImage();
    }

    std::unique_ptr<PageReader> NextPage() override {
        if (atEnd_) return nullptr;
        if (!firstTaken_) {
            firstTaken_ = true;
            return std::make_unique<PnmPage>(stream_);
        }
        std::lock_guard<std::mutex> lock(netpbmLock);
        InstallNetpbmHandlers();
        PnmStream &s = *stream_;
        {
            while (s.rowsLeft > 0) s.ReadRow();
            int end = 0;
            if (!NextPamImage(s.file, &end))
                s.FailNetpbm("bad data after page " + std::to_string(s.page + 1));
            if (end) {
                atEnd_ = true;
                return nullptr;
            }
        }
        StartImage();
        return std::make_unique<PnmPage>(stream_);
    }

  private:
    void StartImage() {
        PnmStream &s = *stream_;
        s.FreeRow();
        if (!ReadPamHeader(s.file, &s.pam)) s.FailNetpbm("bad header");
        CheckSize(s.path, s.pam.width, s.pam.height, uint64_t{s.pam.depth} * 2);
        if (s.pam.depth < 1 || s.pam.depth > 4) {
            Fail(s.path, "PNM: " + std::to_string(s.pam.depth) + " samples a pixel are not read");
        }
        if (s.pam.len < static_cast<unsigned>(kPamSize)) {
            s.pam.have_opacity = s.pam.depth == 2 || s.pam.depth == 4;
            s.pam.opacity_plane = s.pam.depth - 1;
        }
        if (s.pam.have_opacity && s.pam.opacity_plane >= s.pam.depth) s.pam.have_opacity = 0;
        if (!AllocatePamRow(&s.pam, &s.row)) s.FailNetpbm("out of memory");
        s.rowsLeft = s.pam.height;
        ++s.page;
    }

    std::shared_ptr<PnmStream> stream_;
    bool firstTaken_ = false, atEnd_ = false;
};

}  // namespace

std::unique_ptr<ImageFile> OpenPnm(const std::string &path) {
    return std::make_unique<PnmFile>(path);
}

}  // namespace render
