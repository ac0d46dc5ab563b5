// A progress bar on stderr, drawn only when stderr is a terminal.
#pragma once

#include <string>

namespace inkrender {

class Progress {
  public:
    explicit Progress(bool wanted);
    void Start(const std::string &label, int totalRows);
    void Advance(int row);  // rows done so far
    void Finish();

  private:
    void Draw(int percent);
    bool enabled_;
    std::string label_;
    int total_ = 1;
    int shown_ = -1;
};

}  // namespace inkrender
