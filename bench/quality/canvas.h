// An RGB drawing surface for the program's plots and contact sheets: filled
// rectangles, lines, text in the chart's 5 × 7 font, written as PNG through
// the render tool's preview writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quality {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kGridGrey{220, 220, 220},
    kAxisGrey{90, 90, 90};

class Canvas {
  public:
    Canvas(int width, int height, Rgb background);
    int Width() const { return width_; }
    int Height() const { return height_; }

    void Set(int x, int y, Rgb colour);  // outside the canvas: ignored
    void Fill(int x, int y, int w, int h, Rgb colour);
    void Line(double x0, double y0, double x1, double y1, Rgb colour);
    // Capitals, digits, '-', '.' and '%' (lower case drawn as capitals, other
    // signs as blanks); (x, y) is the top left, `scale` pixels a font pixel.
    void Text(int x, int y, const std::string &text, Rgb colour, int scale = 1);
    static int TextWidth(const std::string &text, int scale = 1);
    static constexpr int kTextHeight = 7;

    // Throws std::runtime_error when the file cannot be written.
    void WritePng(const std::string &path) const;

  private:
    int width_, height_;
    std::vector<Rgb> pixels_;
};

}  // namespace quality
