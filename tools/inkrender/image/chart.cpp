// The test chart, computed row by row. Panels are placed in fractions of
// the page so that the chart keeps its proportions at any size; only the
// fine lines and the small text are drawn in whole pixels, since their
// point is to be one, two or three pixels wide.
#include "chart.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "font5x7.h"
#include "reader_common.h"

namespace render {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    double r, g, b;
};

// Linear blend: t = 0 gives a, t = 1 gives b. t is not clamped here; the callers keep it between 0
// and 1.
Rgb Mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

const Rgb kWhite = {255, 255, 255};
const Rgb kBlack = {0, 0, 0};

// Rounds before clamping, so colours may overshoot while they are computed: 262.4 becomes 255 and
// -3 becomes 0.
uint8_t ToSample(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

void Put(uint8_t *row, int x, Rgb c) {
    row[3 * x] = ToSample(c.r);
    row[3 * x + 1] = ToSample(c.g);
    row[3 * x + 2] = ToSample(c.b);
}

struct Rect {
    int x0, y0, x1, y1;  // x1, y1 exclusive
    int Width() const { return x1 - x0; }
    int Height() const { return y1 - y0; }
};

// A panel paints the part of one row that falls inside its rectangle;
// x and y are relative to the rectangle.
struct Panel {
    Rect rect;
    // y counts from the top of the rectangle, but row is the whole page row, so the painter adds
    // rect.x0 itself.
    std::function<void(int y, uint8_t *row)> paint;
};

// Each sixth of a turn moves one channel while the other two stand still. Hue may be negative:
// -0.25 wraps to 0.75, h is 4.5, and case 4 with f = 0.5 gives {127.5, 0, 255}.
Rgb HueColour(double hue) {  // hue in turns, full saturation and value
    const double h = (hue - std::floor(hue)) * 6;
    const double f = h - std::floor(h);
    // A tiny negative hue can round to a full turn and make h exactly 6; the remainder brings that
    // back to red.
    switch (static_cast<int>(h) % 6) {
        case 0:
            return {255, 255 * f, 0};
        case 1:
            return {255 * (1 - f), 255, 0};
        case 2:
            return {0, 255, 255 * f};
        case 3:
            return {0, 255 * (1 - f), 255};
        case 4:
            return {255 * f, 0, 255};
        default:
            return {255, 0, 255 * (1 - f)};
    }
}

// Fraction of the way across a span of `size` pixels, at pixel centres.
double Across(int i, int size) { return (i + 0.5) / size; }

// The constructor lays the chart out as a list of panels, each a rectangle with a function that
// computes its colours, and draws nothing. DecodeRow then paints one row at a time from that list,
// so no image of the page is held in memory.
class ChartPage : public CountedPage {
  public:
    ChartPage(int width, int height, double dpi) : CountedPage("chart") {
        CheckSize("chart", width, height, 3);
        info_.width = width;
        info_.height = height;
        info_.dpiX = info_.dpiY = dpi;
        info_.kind = PixelKind::kRgb;
        info_.format = "chart";
        AddGreyRamps();
        AddInkRamps();
        AddHueWheel();
        AddSkinTones();
        AddFineLines();
        AddText();
        AddPhotoField();
    }

  private:
    // Each edge is rounded by itself, so panels that share a fraction meet without gap or overlap:
    // at height 1000 the grey ramps cover rows 20 to 50 and 50 to 80, ends exclusive.
    Rect Place(double fx0, double fy0, double fx1, double fy1) const {
        const auto at = [](double f, int size) { return static_cast<int>(std::lround(f * size)); };
        return {at(fx0, info_.width), at(fy0, info_.height), at(fx1, info_.width),
                at(fy1, info_.height)};
    }

    void Add(Rect rect, std::function<Rgb(int x, int y)> colour) {
        // An empty rectangle adds no panel, so the colour functions can divide by its width
        // without meeting zero.
        if (rect.Width() <= 0 || rect.Height() <= 0) return;
        // Clips columns to the page: x0 = -5 starts at column 5, and a 20-pixel panel at x0 = 90
        // on a 100-pixel page stops at 10. Rows need no clipping, as DecodeRow asks just for rows
        // of the page.
        const int first = std::max(0, -rect.x0);
        const int last = std::min(rect.Width(), info_.width - rect.x0);
        // Everything is captured by value, because the painter outlives this call and the locals
        // of the method that made the colour function.
        panels_.push_back({rect, [rect, colour, first, last](int y, uint8_t *row) {
                               for (int x = first; x < last; ++x) {
                                   Put(row, rect.x0 + x, colour(x, y));
                               }
                           }});
    }

    void AddGreyRamps() {
        constexpr int kSteps = 21;
        const Rect stepped = Place(0.03, 0.02, 0.97, 0.05);
        Add(stepped, [w = stepped.Width()](int x, int) {
            // At w = 210 each step is 10 pixels wide: x = 9 gives step 0 (white), x = 209 gives
            // step 20 (black).
            const int step = std::min(kSteps - 1, x * kSteps / w);
            const double v = 255.0 * (kSteps - 1 - step) / (kSteps - 1);
            return Rgb{v, v, v};
        });
        const Rect smooth = Place(0.03, 0.05, 0.97, 0.08);
        Add(smooth, [w = smooth.Width()](int x, int) {
            const double v = 255.0 * (1 - Across(x, w));
            return Rgb{v, v, v};
        });
    }

    void AddInkRamps() {
        static const Rgb kInks[] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {255, 0, 0},
                                    {0, 255, 0},   {0, 0, 255},   {20, 20, 20}};
        double top = 0.10;
        for (const Rgb &ink : kInks) {
            const Rect strip = Place(0.03, top, 0.97, top + 0.026);
            Add(strip,
                [w = strip.Width(), ink](int x, int) { return Mix(kWhite, ink, Across(x, w)); });
            // Strips are 0.026 high at a pitch of 0.03, which leaves a thin white gap; the seventh
            // ends at 0.306, above the wheel.
            top += 0.03;
        }
    }

    void AddHueWheel() {
        // The smaller limit wins, so the wheel stays round and inside its area on any page shape:
        // 1000 by 1400 pixels give min(210, 196) = 196.
        const double radius = std::min(0.21 * info_.width, 0.14 * info_.height);
        const double cx = 0.25 * info_.width, cy = 0.47 * info_.height;
        const Rect box = {static_cast<int>(cx - radius), static_cast<int>(cy - radius),
                          static_cast<int>(std::ceil(cx + radius)),
                          static_cast<int>(std::ceil(cy + radius))};
        Add(box, [box, cx, cy, radius](int x, int y) {
            const double dx = box.x0 + x + 0.5 - cx, dy = box.y0 + y + 0.5 - cy;
            const double r = std::hypot(dx, dy) / radius;
            if (r > 1) return kWhite;
            // dy is negated because rows count downwards. Hue therefore runs anticlockwise from
            // red at the right; straight down gives -0.25, which HueColour wraps to 0.75.
            const double hue = std::atan2(-dy, dx) / (2 * kPi);
            // Saturation grows with the radius, from white at the centre to the full colour at the
            // rim.
            return Mix(kWhite, HueColour(hue), r);
        });
    }

    void AddSkinTones() {
        static const Rgb kSkin[] = {{255, 224, 196}, {241, 194, 167}, {224, 172, 138},
                                    {198, 134, 103}, {161, 102, 72},  {125, 78, 52},
                                    {89, 56, 38},    {60, 40, 30}};
        constexpr int kCount = sizeof kSkin / sizeof kSkin[0];
        const double left = 0.52, right = 0.97, pitch = (right - left) / kCount;
        for (int i = 0; i < kCount; ++i) {
            const Rgb tone = kSkin[i];
            // A patch takes 0.85 of its pitch and leaves the rest white, so that neighbouring
            // tones stay apart.
            Add(Place(left + i * pitch, 0.33, left + (i + 0.85) * pitch, 0.38),
                [tone](int, int) { return tone; });
        }
    }

    // A segment through the cell's centre at `degrees`, `thickness` pixels
    // across: for shallow lines exactly `thickness` pixels in each column,
    // for steep ones in each row.
    static bool OnLine(int x, int y, Rect cell, double degrees, int thickness) {
        const double angle = degrees * kPi / 180;
        const double half = 0.4 * std::min(cell.Width(), cell.Height());
        const double cx = cell.Width() / 2.0, cy = cell.Height() / 2.0;
        const double px = x + 0.5 - cx, py = y + 0.5 - cy;
        // Distance from the centre measured along the line, with y turned upwards; the segment
        // ends where it exceeds 0.4 of the cell's shorter side.
        const double along = px * std::cos(angle) - py * std::sin(angle);
        if (std::fabs(along) > half) return false;
        // Stepping along the axis the line follows more closely keeps the slope at about 1 or
        // less. A 90 degree line is steep and uses 1 / tan, which is close to 0, where tan itself
        // would be huge.
        const bool shallow = std::fabs(std::cos(angle)) >= std::fabs(std::sin(angle));
        // Line position in the minor axis at this pixel's major coordinate.
        const double major = shallow ? px : -py;
        const double minor = shallow ? -py : px;
        const double slope = shallow ? std::tan(angle) : 1 / std::tan(angle);
        const double centre = major * slope;
        // The nudge keeps lines through pixel corners from flipping rows halfway.
        const double start = std::floor(centre - thickness / 2.0 + 0.5 + 1e-9);
        const double pixel = std::floor(minor);
        // Exactly `thickness` whole positions pass: with centre 0, thickness 1 accepts position 0,
        // and thickness 2 starts at floor(-0.5) = -1 and accepts -1 and 0.
        return pixel >= start && pixel < start + thickness;
    }

    void AddFineLines() {
        static const double kAngles[] = {0, 15, 30, 45, 60, 75, 90, 120, 150};
        static const Rgb kColours[] = {{255, 0, 0},   {0, 160, 0},   {0, 0, 255},
                                       {0, 200, 255}, {255, 0, 200}, {230, 200, 0},
                                       {255, 120, 0}, {100, 0, 200}, {0, 120, 120}};
        constexpr int kColumns = sizeof kAngles / sizeof kAngles[0];
        constexpr int kRows = 4;
        const double left = 0.52, right = 0.97, top = 0.40, bottom = 0.53;
        const double cellW = (right - left) / kColumns, cellH = (bottom - top) / kRows;
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                const Rect cell = Place(left + c * cellW, top + r * cellH, left + (c + 1) * cellW,
                                        top + (r + 1) * cellH);
                // Rows alternate between one and two pixels; the upper pair is black and the lower
                // pair takes a colour for each angle.
                const int thickness = r % 2 == 0 ? 1 : 2;
                const Rgb ink = r < 2 ? kBlack : kColours[c];
                const double angle = kAngles[c];
                Add(cell, [cell, angle, thickness, ink](int x, int y) {
                    return OnLine(x, y, cell, angle, thickness) ? ink : kWhite;
                });
            }
        }
    }

    // Text in the 5 × 7 font, `scale` pixels a font pixel, 6 font pixels a
    // character and 9 a line.
    void AddTextLine(const std::string &text, int x0, int y0, int scale, Rgb ink) {
        // The right and bottom edges are cut at the page, which also keeps column / 6 below the
        // text's length and line below 7 in the function that follows.
        const Rect rect = {x0, y0,
                           std::min(info_.width, x0 + static_cast<int>(text.size()) * 6 * scale),
                           std::min(info_.height, y0 + 7 * scale)};
        Add(rect, [text, scale, ink](int x, int y) {
            const int column = x / scale, line = y / scale;
            const uint8_t *rows = GlyphRows(text[column / 6]);
            const int bit = column % 6;
            // Bit 4 of a glyph row is its leftmost pixel, and the sixth column stays blank as
            // letter spacing. At scale 2, x = 15 is column 7: character 1, bit 1, shift 3. A
            // character without a glyph shows as a blank.
            const bool on = rows && bit < 5 && ((rows[line] >> (4 - bit)) & 1);
            return on ? ink : kWhite;
        });
    }

    // Rows of tiny blocky marks, 3 × 5 pixels, of a fixed pseudo-random pattern.
    void AddGlyphMarks(Rect rect) {
        Add(rect, [](int x, int y) {
            // A cell is 4 by 7 pixels and its mark 3 by 5, so one column and two rows separate the
            // marks.
            const int cellX = x / 4, cellY = y / 7, bitX = x % 4, bitY = y % 7;
            if (bitX >= 3 || bitY >= 5) return kWhite;
            // The hash depends on the cell alone and uses wrapping unsigned arithmetic, so all
            // pixels of a mark agree on it and the pattern is the same in each run.
            uint32_t hash =
                static_cast<uint32_t>(cellX) * 2654435761u ^ static_cast<uint32_t>(cellY) * 40503u;
            hash ^= hash >> 13;
            hash *= 0x5bd1e995u;
            hash ^= hash >> 15;
            // Each of the 15 pixels of a mark reads its own bit: bitX = 2, bitY = 4 reads bit 14.
            return ((hash >> (bitY * 3 + bitX)) & 1) ? kBlack : kWhite;
        });
    }

    void AddText() {
        const Rect area = Place(0.52, 0.55, 0.97, 0.64);
        int y = area.y0;
        // The heading scale allows for 22 characters of 6 font pixels: an area 450 wide gives 450
        // / 132 = 3. Narrow pages fall back to 1.
        const int big = std::max(1, area.Width() / (6 * 22));
        const struct {
            const char *text;
            int scale;
            Rgb ink;
        } kLines[] = {{"INK CHART 0123456789", big, kBlack},
                      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789", 1, kBlack},
                      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 2, kBlack},
                      {"CYAN MAGENTA YELLOW 50%", 2, {0, 0, 200}},
                      {"SKIN TONES - FINE LINES", 3, {200, 0, 0}}};
        for (const auto &line : kLines) {
            // The first line that does not fit in height ends the text, even if a later one is
            // smaller; the marks fill what is left.
            if (y + 7 * line.scale > area.y1) break;
            AddTextLine(line.text, area.x0, y, line.scale, line.ink);
            y += 9 * line.scale;
        }
        if (y < area.y1) AddGlyphMarks({area.x0, y, area.x1, area.y1});
    }

    void AddPhotoField() {
        const Rect rect = Place(0.03, 0.66, 0.97, 0.97);
        // This division comes before Add can drop an empty rectangle, hence the lower bound of 1.
        const double aspect = static_cast<double>(rect.Width()) / std::max(1, rect.Height());
        Add(rect, [rect, aspect](int x, int y) {
            return PhotoColour(Across(x, rect.Width()), Across(y, rect.Height()), aspect);
        });
    }

    // A landscape-like field: sky over ground along a wavy horizon, a sun,
    // soft coloured blobs and a gentle texture.
    static Rgb PhotoColour(double u, double v, double aspect) {
        struct Blob {
            double u, v, sigma;
            Rgb colour;
        };
        static const Blob kBlobs[] = {
            {0.82, 0.18, 0.07, {255, 236, 170}}, {0.30, 0.72, 0.06, {215, 40, 60}},
            {0.55, 0.82, 0.08, {240, 140, 40}},  {0.14, 0.86, 0.07, {120, 60, 160}},
            {0.64, 0.46, 0.10, {225, 180, 150}}, {0.40, 0.30, 0.12, {250, 250, 250}}};
        // The waves add at most 0.07 either way, so the horizon stays between 0.48 and 0.62 and
        // neither division below can meet zero.
        const double horizon =
            0.55 + 0.05 * std::sin(2 * kPi * 1.3 * u) + 0.02 * std::sin(2 * kPi * 4.1 * u);
        const Rgb sky = Mix({90, 140, 220}, {190, 215, 240}, std::clamp(v / horizon, 0.0, 1.0));
        const Rgb ground =
            Mix({110, 150, 70}, {60, 85, 40}, std::clamp((v - horizon) / (1 - horizon), 0.0, 1.0));
        // A steep logistic step softens the edge between sky and ground: on the horizon both count
        // half, and 0.02 below it the ground already has about 0.92.
        Rgb c = Mix(sky, ground, 1 / (1 + std::exp(-(v - horizon) * 120)));
        for (const Blob &blob : kBlobs) {
            // Scaling by the aspect measures both distances in panel heights, which keeps the
            // blobs round on a wide panel.
            const double du = (u - blob.u) * aspect, dv = v - blob.v;
            const double weight = std::exp(-(du * du + dv * dv) / (2 * blob.sigma * blob.sigma));
            // At its centre a blob replaces the colour entirely, and one sigma away it still
            // weighs 0.61. Later blobs lie over earlier ones.
            c = Mix(c, blob.colour, weight);
        }
        const double texture =
            10 * std::sin(2 * kPi * (7 * u * aspect + 3 * v)) * std::sin(2 * kPi * 5 * v);
        // The same offset of up to 10 on each channel varies the brightness; ToSample cuts off
        // what leaves the range.
        return {c.r + texture, c.g + texture, c.b + texture};
    }

    void DecodeRow(uint8_t *row) override {
        // The count of rows read so far serves as the index of this row, so the chart comes out
        // from top to bottom.
        const int y = RowsRead();
        std::memset(row, 255, static_cast<size_t>(info_.width) * 3);
        // Panels paint in the order they were added, over a white row; where two overlap, the
        // later one stays.
        for (const Panel &panel : panels_) {
            if (y >= panel.rect.y0 && y < panel.rect.y1) {
                panel.paint(y - panel.rect.y0, row);
            }
        }
    }

    std::vector<Panel> panels_;
};

}  // namespace

std::unique_ptr<PageReader> MakeChart(int width, int height, double dpi) {
    return std::make_unique<ChartPage>(width, height, dpi);
}

}  // namespace render
