/*
 * Lays out two images per set from finished results and measures nothing itself. DrawSpectra
 * places a panel for each plane in a two-column grid under a shared legend, with PlotArea mapping
 * frequency and decibels to pixels. DrawContactSheet stacks the planes as rows of crops above a
 * ramp. Both size the canvas from the number of planes before drawing, so the layout constants
 * must agree with what the helpers draw.
 */
#include "plots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "canvas.h"
#include "tile_power.h"

namespace quality {

namespace {

constexpr int kMargin = 10;
constexpr int kTitleHeight = 24;

// Spectrum panels: the plot area and the room for the axes around it.
constexpr int kPlotWidth = 360, kPlotHeight = 200;
constexpr int kAxisLeft = 34, kAxisBottom = 30, kPanelTop = 16;
// The last 16 pixels separate a panel from its right-hand neighbour: 34 + 360 + 16 = 410.
constexpr int kPanelWidth = kAxisLeft + kPlotWidth + 16;
constexpr int kPanelHeight = kPanelTop + kPlotHeight + kAxisBottom;
constexpr int kPanelColumns = 2;
constexpr double kTopDb = 20, kBottomDb = -40, kDbStep = 10;
constexpr double kTopFrequency = 0.72;  // the tile's corner is at 0.707 cycles/pixel

// One colour per patch level: blue for light ink through green to red and
// purple for heavy ink, each dark enough to read on white.
Rgb LevelColour(size_t index) {
    // In the order of PatchLevels(), one entry for each of its 12 levels. An index past the end
    // reuses the last colour instead of reading outside the array.
    static const Rgb colours[] = {{120, 120, 120}, {40, 40, 160}, {30, 100, 220}, {0, 160, 220},
                                  {0, 150, 130},   {40, 160, 40}, {130, 170, 0},  {220, 160, 0},
                                  {240, 100, 0},   {210, 30, 30}, {150, 0, 90},   {0, 0, 0}};
    constexpr size_t kColours = sizeof colours / sizeof colours[0];
    return colours[std::min(index, kColours - 1)];
}

std::string Format(const char *format, double value) {
    // Room for the short axis labels; snprintf cuts longer text off rather than overrunning.
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

struct PlotArea {
    int left, top;
    int X(double frequency) const {
        // The plot's full width stands for 0.72 cycles/pixel, so 0.36 falls 180 pixels from the
        // left.
        return left + int(std::lround(frequency / kTopFrequency * kPlotWidth));
    }
    double Y(double db) const {
        // Clipping holds curves inside the frame: the −60 dB floor of PowerDb is drawn on the
        // bottom line at −40. Decibels grow upwards while y grows downwards, so 0 dB lies a third
        // of the way down, about 67 of 200 pixels.
        const double clipped = std::clamp(db, kBottomDb, kTopDb);
        return top + (kTopDb - clipped) / (kTopDb - kBottomDb) * kPlotHeight;
    }
};

void DrawAxes(Canvas &canvas, const PlotArea &area) {
    // Counting in doubles is exact here because the bounds and the step are whole numbers, so the
    // loop reaches 20 and the test for 0 below holds.
    for (double db = kBottomDb; db <= kTopDb; db += kDbStep) {
        const int y = int(std::lround(area.Y(db)));
        canvas.Fill(area.left, y, kPlotWidth, 1, db == 0 ? kAxisGrey : kGridGrey);
        const std::string label = Format("%.0f", db);
        canvas.Text(area.left - 4 - Canvas::TextWidth(label), y - 3, label, kBlack);
    }
    // Counts whole tenths because adding 0.1 repeatedly would drift; 0.7 is the last grid line
    // before the right edge at 0.72.
    for (int tenth = 0; tenth <= 7; ++tenth) {
        const int x = area.X(tenth / 10.0);
        canvas.Fill(x, area.top, 1, kPlotHeight, tenth == 0 ? kAxisGrey : kGridGrey);
        const std::string label = Format("%.1f", tenth / 10.0);
        canvas.Text(x - Canvas::TextWidth(label) / 2, area.top + kPlotHeight + 4, label, kBlack);
    }
    // Drawn after the vertical grid lines, closing the frame at the bottom over the grey −40 dB
    // line's lower neighbour.
    canvas.Fill(area.left, area.top + kPlotHeight, kPlotWidth, 1, kAxisGrey);
    const std::string xTitle = "RADIAL FREQUENCY  CYCLES PER PIXEL";
    canvas.Text(area.left + (kPlotWidth - Canvas::TextWidth(xTitle)) / 2,
                area.top + kPlotHeight + 16, xTitle, kAxisGrey);
    canvas.Text(area.left + kPlotWidth - Canvas::TextWidth("POWER DB"), area.top - 12, "POWER DB",
                kAxisGrey);
}

void DrawCurve(Canvas &canvas, const PlotArea &area, const RadialSpectrum &spectrum, Rgb colour) {
    // Each pass joins ring r − 1 to ring r, so starting at 2 makes ring 1 the first point. Ring 0
    // is left out because the tile means were subtracted. Ring r lies at r / 64 cycles/pixel: ring
    // 16 at 0.25.
    for (int r = 2; r < kRingCount; ++r) {
        const double x0 = area.X((r - 1) / double(kTileSize)), x1 = area.X(r / double(kTileSize));
        const double y0 = area.Y(PowerDb(spectrum.power[r - 1])),
                     y1 = area.Y(PowerDb(spectrum.power[r]));
        canvas.Line(x0, y0, x1, y1, colour);
        canvas.Line(x0, y0 + 1, x1, y1 + 1, colour);  // two pixels thick
    }
}

void DrawPanel(Canvas &canvas, int left, int top, const PlaneResult &plane) {
    const PlotArea area{left + kAxisLeft, top + kPanelTop};
    canvas.Text(area.left, top + 2, plane.name + "  " + std::to_string(plane.dotLevels) + " LEVELS",
                kBlack);
    // Planes that were not measured keep their place in the grid, so the panels still follow the
    // order of the set.
    if (plane.patches.empty()) {
        canvas.Text(area.left, area.top + kPlotHeight / 2, "NOT MEASURED", kAxisGrey);
        return;
    }
    DrawAxes(canvas, area);
    for (size_t i = 0; i < plane.patches.size(); ++i) {
        const auto &spectrum = plane.patches[i].figures.spectrum;
        // All-paper and all-ink patches have no spectrum and are skipped, but i still advances, so
        // the remaining curves keep the colours shown in the legend.
        if (spectrum) DrawCurve(canvas, area, *spectrum, LevelColour(i));
    }
}

void DrawLegend(Canvas &canvas, int left, int top) {
    int x = left + Canvas::TextWidth("INK LEVEL") + 10;
    canvas.Text(left, top, "INK LEVEL", kBlack);
    const std::vector<int> &levels = PatchLevels();
    for (size_t i = 0; i < levels.size(); ++i) {
        canvas.Fill(x, top, 14, 7, LevelColour(i));
        const std::string label = std::to_string(levels[i]);
        canvas.Text(x + 17, top, label, kBlack);
        // Moves past the swatch, its gap and the label: 17 + 17 + 10 = 44 pixels for a three-digit
        // level.
        x += 17 + Canvas::TextWidth(label) + 10;
    }
}

// A field of paper fractions as grey, 1 = white paper, in a thin frame so
// that paper shows too.
void DrawField(Canvas &canvas, int left, int top, const Field &field) {
    // The frame is a rectangle one pixel larger on each side; the field then covers all but its
    // border.
    canvas.Fill(left - 1, top - 1, field.width + 2, field.height + 2, kGridGrey);
    for (int y = 0; y < field.height; ++y)
        for (int x = 0; x < field.width; ++x) {
            // Clamped before the cast, since a value such as 1.2 would give 306 and wrap to 50, a
            // dark dot where paper is meant.
            const auto v = uint8_t(std::lround(255 * std::clamp(field.At(x, y), 0.0, 1.0)));
            canvas.Set(left + x, top + y, {v, v, v});
        }
}

constexpr int kSheetLabelHeight = 12;
// Label, crops, a gap of 4, the ramp and 12 pixels to the next plane: 12 + 96 + 4 + 48 + 12 = 172.
constexpr int kSheetRowHeight = kSheetLabelHeight + kCropSize + 4 + kRampHeight + 12;

}  // namespace

void DrawSpectra(const SetResult &set, const std::string &path) {
    const int panels = int(set.planes.size());
    // Rounds up, so five planes take three rows and the last one stands alone.
    const int rows = (panels + kPanelColumns - 1) / kPanelColumns;
    const int legendTop = kMargin + kTitleHeight;
    const int panelsTop = legendTop + 18;
    Canvas canvas(2 * kMargin + kPanelColumns * kPanelWidth,
                  panelsTop + rows * kPanelHeight + kMargin, kWhite);
    canvas.Text(kMargin, kMargin, set.name + "  RADIALLY AVERAGED POWER", kBlack, 2);
    DrawLegend(canvas, kMargin + kAxisLeft, legendTop);
    for (int i = 0; i < panels; ++i)
        DrawPanel(canvas, kMargin + (i % kPanelColumns) * kPanelWidth,
                  panelsTop + (i / kPanelColumns) * kPanelHeight, set.planes[size_t(i)]);
    canvas.WritePng(path);
}

void DrawContactSheet(const SetResult &set, const std::string &path) {
    const int headerTop = kMargin + kTitleHeight;
    const int rowsTop = headerTop + 14;
    // The ramp's width sets the sheet's width. It equals twelve crops with their gaps, so the last
    // crop, at column 10 + 11 · 102 = 1132, ends at 1228 just as the ramp does.
    Canvas canvas(2 * kMargin + kRampWidth, rowsTop + int(set.planes.size()) * kSheetRowHeight,
                  kWhite);
    canvas.Text(kMargin, kMargin, set.name + "  AS PRINTED  ONE PIXEL A DOT", kBlack, 2);
    const std::vector<int> &levels = PatchLevels();
    for (size_t i = 0; i < levels.size(); ++i) {
        const std::string label = "INK " + std::to_string(levels[i]);
        // The same step as the crops below, which keeps each heading centred over its level.
        const int column = kMargin + int(i) * (kCropSize + kSheetGap);
        canvas.Text(column + (kCropSize - Canvas::TextWidth(label)) / 2, headerTop, label, kBlack);
    }
    for (size_t p = 0; p < set.planes.size(); ++p) {
        const PlaneResult &plane = set.planes[p];
        const int top = rowsTop + int(p) * kSheetRowHeight;
        canvas.Text(kMargin, top + 2, plane.name, kBlack);
        // The note stands where the crops would be, and the row keeps its full height, so later
        // planes stay at p · kSheetRowHeight.
        if (plane.patches.empty()) {
            canvas.Text(kMargin, top + kSheetLabelHeight + kCropSize / 2, plane.note, kAxisGrey);
            continue;
        }
        for (size_t i = 0; i < plane.patches.size(); ++i)
            DrawField(canvas, kMargin + int(i) * (kCropSize + kSheetGap), top + kSheetLabelHeight,
                      plane.patches[i].crop);
        DrawField(canvas, kMargin, top + kSheetLabelHeight + kCropSize + 4, plane.ramp);
    }
    canvas.WritePng(path);
}

}  // namespace quality
