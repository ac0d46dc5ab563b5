/*
 * Builds two reduced images row by row: the simulated print from packed ink dots and the intended
 * look from RGB pixels. Dot rows are unpacked into a three-row window, so that each row is mixed
 * only once the row below it is known, and the mixer's sums go to a BlockReducer. Image rows pass
 * through the colour grid into a second reducer. The two streams keep separate row counters, so
 * they may be fed in any interleaving, but each must deliver dotsY rows before its image can be
 * read.
 */
#include "preview.h"

#include <algorithm>
#include <stdexcept>

#include "block_reducer.h"
#include "dot_mixer.h"
#include "intended_grid.h"

namespace render {

BlockReducer::BlockReducer(const PreviewGeometry &geometry)
    : geometry_(geometry), sums_(3 * size_t(geometry.PreviewWidth()), 0.0) {
    image_.width = geometry.PreviewWidth();
    image_.height = geometry.PreviewHeight();
}

namespace {

// Packed codes to one byte a dot, codes above levels − 1 printing as full.
class RowUnpacker {
  public:
    // Tabulates the dots of all 256 byte values, so that unpacking is a copy per byte. The
    // leftmost dot sits in the highest bits: at 2 bits, 0xB4 holds 2, 3, 1, 0, and with 3 levels
    // the 3 is capped to 2.
    explicit RowUnpacker(const PlaneDots &plane)
        : bits_(plane.bitsPerDot), perByte_(8 / plane.bitsPerDot), codes_(256 * size_t(perByte_)) {
        const int mask = (1 << bits_) - 1;
        for (int byte = 0; byte < 256; ++byte)
            for (int i = 0; i < perByte_; ++i) {
                const int code = (byte >> (8 - bits_ * (i + 1))) & mask;
                codes_[byte * perByte_ + i] = uint8_t(std::min(code, plane.levels - 1));
            }
    }
    void Unpack(const uint8_t *packed, int width, uint8_t *out) const {
        const int whole = width / perByte_;
        for (int i = 0; i < whole; ++i, out += perByte_)
            std::copy_n(&codes_[packed[i] * perByte_], perByte_, out);
        // Ten dots at 1 bit take one whole byte and two dots of the next. When the width divides
        // evenly, no further byte is read.
        const int rest = width - whole * perByte_;
        if (rest > 0) std::copy_n(&codes_[packed[whole] * perByte_], rest, out);
    }

  private:
    int bits_, perByte_;
    std::vector<uint8_t> codes_;
};

void CheckPlane(const PlaneDots &plane) {
    const int bits = plane.bitsPerDot;
    if (bits != 1 && bits != 2 && bits != 4)
        throw std::invalid_argument("preview: bits per dot must be 1, 2 or 4");
    // Fewer levels than the bits can hold are accepted. At least 2 are needed, because
    // MakePlaneSpread divides by levels − 1.
    if (plane.levels < 2 || plane.levels > (1 << bits))
        throw std::invalid_argument("preview: levels must be 2 .. 2^bitsPerDot");
    if (plane.channel < 0 || plane.channel >= pm::kInkChannels)
        throw std::invalid_argument("preview: ink channel must be 0..6");
}

void CheckPlanes(const std::vector<PlaneDots> &planes) {
    bool seen[pm::kInkChannels] = {};
    for (const PlaneDots &plane : planes) {
        CheckPlane(plane);
        // The mixer stores coverage by channel, so a second plane on the same channel would
        // overwrite the first.
        if (seen[plane.channel]) throw std::invalid_argument("preview: ink channel given twice");
        seen[plane.channel] = true;
    }
}

void CheckGeometry(const PreviewGeometry &g) {
    if (g.dotsX <= 0 || g.dotsY <= 0 || g.blockX <= 0 || g.blockY <= 0)
        throw std::invalid_argument("preview: page and block sizes must be positive");
    // An imageX of 0 means there is no intended image. The two allowed ratios are those that the
    // shift in AddImage can map.
    if (g.imageX < 0 || (g.imageX > 0 && g.dotsX != g.imageX && g.dotsX != 2 * g.imageX))
        throw std::invalid_argument("preview: dotsX must be imageX or twice imageX");
}

DotMixer MakeMixer(const pm::PrinterModel &model, const std::vector<PlaneDots> &planes, int width) {
    std::vector<int> channels;
    std::vector<PlaneSpread> spreads;
    for (const PlaneDots &plane : planes) {
        channels.push_back(plane.channel);
        spreads.push_back(MakePlaneSpread(plane.levels, GainShareFor(model, plane.channel)));
    }
    return DotMixer(model, channels, std::move(spreads), width);
}

}  // namespace

// Members are initialised in the order of their declaration, which matters here: the mixer is
// built from the `model` and `planes` members, `p` having been moved from by then. The grid keeps
// a reference to `model`, so a State must not be copied or moved.
struct PreviewBuilder::State {
    State(const pm::PrinterModel &m, const pm::InkSet &i, std::vector<PlaneDots> p,
          const PreviewGeometry &g)
        : model(m),
          inks(i),
          planes(std::move(p)),
          geometry(g),
          mixer(MakeMixer(model, planes, g.dotsX)),
          print(g),
          intended(g),
          grid(model, inks) {
        for (const PlaneDots &plane : planes) unpackers.emplace_back(plane);
        for (auto &slot : window)
            slot.assign(planes.size(), std::vector<uint8_t>(size_t(g.dotsX) + 2, 0));
    }

    void AddDots(const std::vector<const uint8_t *> &rows);
    void MixRow(int y);
    void AddImage(const uint8_t *rgb);

    pm::PrinterModel model;
    pm::InkSet inks;
    std::vector<PlaneDots> planes;
    PreviewGeometry geometry;
    std::vector<RowUnpacker> unpackers;
    DotMixer mixer;
    // Rows y−1, y, y+1 of every plane, padded with a blank dot at each end.
    std::vector<std::vector<uint8_t>> window[3];
    int dotRows = 0;
    BlockReducer print;

    BlockReducer intended;
    IntendedGrid grid;
    std::vector<pm::Xyz> pixelRow;
    int imageRows = 0;
};

// Mixes row y, which needs rows y − 1 and y + 1 in the window already. (y + 2) % 3 is the slot of
// row y − 1, written so that y = 0 gives slot 2 and not a negative index.
void PreviewBuilder::State::MixRow(int y) {
    std::vector<const uint8_t *> up, cur, down;
    for (size_t p = 0; p < planes.size(); ++p) {
        up.push_back(window[(y + 2) % 3][p].data());
        cur.push_back(window[y % 3][p].data());
        down.push_back(window[(y + 1) % 3][p].data());
    }
    mixer.AddRow(up, cur, down, geometry.blockX, print.Sums());
    // The block is averaged while still in the Yule–Nielsen domain, and only the mean is converted
    // to XYZ.
    print.EndRow(y, [this](const std::array<double, 3> &yn) { return model.FromYn(yn); });
}

void PreviewBuilder::State::AddDots(const std::vector<const uint8_t *> &rows) {
    if (rows.size() != planes.size()) throw std::invalid_argument("preview: one dot row per plane");
    if (dotRows == geometry.dotsY) throw std::logic_error("preview: more dot rows than dotsY");
    // On a three-row page, row 1 goes to slot 1 and row 0 is mixed against the blank slot 2. Row 2
    // then fills slot 2 and row 1 is mixed; last, slot 0 is blanked and row 2 is mixed against it.
    const int y = dotRows++;
    std::vector<std::vector<uint8_t>> &slot = window[y % 3];
    for (size_t p = 0; p < planes.size(); ++p)
        unpackers[p].Unpack(rows[p], geometry.dotsX, slot[p].data() + 1);
    // The slot above row 0 starts blank; row y−1 is mixed once row y is in.
    if (y > 0) MixRow(y - 1);
    // No later call will come to mix the last row, so it is done at once. On a page of one row
    // this is the only mix.
    if (y + 1 == geometry.dotsY) {
        // Nothing below the page: blank the slot of row y−2, now row y+1.
        for (auto &plane : window[(y + 1) % 3]) std::fill(plane.begin(), plane.end(), 0);
        MixRow(y);
    }
}

void PreviewBuilder::State::AddImage(const uint8_t *rgb) {
    if (geometry.imageX == 0) throw std::logic_error("preview: the geometry has no image");
    if (imageRows == geometry.dotsY) throw std::logic_error("preview: more image rows than dotsY");
    const int y = imageRows++;
    pixelRow.resize(size_t(geometry.imageX));
    for (int x = 0; x < geometry.imageX; ++x, rgb += 3) {
        // Runs of one colour are common in page images: convert once a run.
        const bool repeat = x > 0 && std::equal(rgb, rgb + 3, rgb - 3);
        pixelRow[x] = repeat ? pixelRow[x - 1] : grid.At(rgb[0], rgb[1], rgb[2]);
    }
    // With twice as many dots as pixels across, dots 0 and 1 both read pixel 0, dots 2 and 3 pixel
    // 1. Summing by dots keeps these blocks aligned with the print's.
    const int shift = geometry.dotsX == geometry.imageX ? 0 : 1;
    double *sums = intended.Sums();
    for (int x0 = 0, bx = 0; x0 < geometry.dotsX; x0 += geometry.blockX, ++bx) {
        const int x1 = std::min(geometry.dotsX, x0 + geometry.blockX);
        for (int x = x0; x < x1; ++x) {
            const pm::Xyz &xyz = pixelRow[x >> shift];
            sums[3 * bx] += xyz.X, sums[3 * bx + 1] += xyz.Y, sums[3 * bx + 2] += xyz.Z;
        }
    }
    // XYZ is averaged directly here, so the block mean already is the pixel.
    intended.EndRow(y, [](const std::array<double, 3> &m) { return pm::Xyz{m[0], m[1], m[2]}; });
}

PreviewBuilder::PreviewBuilder(const pm::PrinterModel &model, const pm::InkSet &inks,
                               std::vector<PlaneDots> planes, const PreviewGeometry &geometry) {
    // Both checks must come before State is made, since its members divide by the bits per dot and
    // size their buffers from these values.
    CheckGeometry(geometry);
    CheckPlanes(planes);
    state_ = std::make_shared<State>(model, inks, std::move(planes), geometry);
}

void PreviewBuilder::AddDotRow(const std::vector<const uint8_t *> &rows) { state_->AddDots(rows); }

void PreviewBuilder::AddImageRow(const uint8_t *rgb) { state_->AddImage(rgb); }

const XyzImage &PreviewBuilder::Print() const {
    if (!state_->print.Complete()) throw std::logic_error("preview: dot rows missing");
    return state_->print.Image();
}

// Without an image in the geometry this throws every time, as AddImage refuses rows and the
// reducer never completes.
const XyzImage &PreviewBuilder::Intended() const {
    if (!state_->intended.Complete()) throw std::logic_error("preview: image rows missing");
    return state_->intended.Image();
}

}  // namespace render
