// One dot plane written row by row: PBM (P4) for 1-bit planes, PGM (P5)
// for deeper ones with the codes spread over 0..255 (255 = no ink, 0 =
// the full code, so both kinds show ink dark).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "halftone_stage.h"

namespace inkrender {

class PlaneWriter {
  public:
    // Creates the file and writes its header; throws RenderError (output).
    PlaneWriter(const std::string &path, const PlaneLayout &layout, int rows);
    ~PlaneWriter();
    PlaneWriter(const PlaneWriter &) = delete;
    PlaneWriter &operator=(const PlaneWriter &) = delete;

    void AddRow(const uint8_t *dots);
    // Flushes and closes; throws RenderError when the data did not reach the file.
    void Finish();
    static const char *Extension(const PlaneLayout &layout);

  private:
    std::string path_;
    PlaneLayout layout_;
    std::FILE *file_ = nullptr;
    std::string scratch_;
};

// Dot counts per code and the mean nominal coverage of one plane.
class PlaneStats {
  public:
    explicit PlaneStats(const PlaneLayout &layout);
    void AddRow(const uint8_t *dots);
    const std::vector<uint64_t> &Counts() const { return counts_; }  // index = code
    double MeanCoverage() const;                                     // mean of code / (levels - 1)

  private:
    PlaneLayout layout_;
    std::vector<uint64_t> counts_;
};

// Code of dot `column` in a row of `bits`-bit codes, first dot in the top bits.
inline int DotCode(const uint8_t *row, int column, int bits) {
    const int bit = column * bits;
    return (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
}

}  // namespace inkrender
