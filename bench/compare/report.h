// The printed results: aligned text tables, and the tally of targets met.
#pragma once

#include <string>
#include <vector>

namespace compare {

class Table {
  public:
    explicit Table(std::vector<std::string> headers);
    void Row(std::vector<std::string> cells);
    // Columns padded to their widest cell, text left, numbers right.
    void Print() const;

  private:
    std::vector<std::vector<std::string>> rows_;  // [0] the headers
};

// A target's outcome, tallied for the closing line.
class Targets {
  public:
    // "met" or "not met".
    std::string Mark(bool met);
    void PrintSummary() const;

  private:
    int met_ = 0, total_ = 0;
};

std::string Fixed(double value, int decimals);
std::string Percent(double share);  // 0.063 -> "6.3 %"
std::string Ratio(double value);    // 2.5 -> "2.50 x"

}  // namespace compare
