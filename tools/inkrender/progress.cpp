/*
 * Redraws one line on stderr as rows complete, and only when the whole percentage changes. Start
 * must come before Advance, and Finish draws 100% and ends the line.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace inkrender {

namespace {
constexpr int kBarWidth = 30;
}

Progress::Progress(bool wanted) : enabled_(wanted && isatty(STDERR_FILENO)) {}

void Progress::Start(const std::string &label, int totalRows) {
    label_ = label;
    total_ = totalRows > 0 ? totalRows : 1;
    shown_ = -1;
    Advance(0);
}

void Progress::Advance(int row) {
    if (!enabled_) return;
    // The long long product keeps large row counts from overflowing.
    const int percent = int(100LL * row / total_);
    if (percent != shown_) Draw(percent);
}

void Progress::Draw(int percent) {
    shown_ = percent;
    const int filled = percent * kBarWidth / 100;
    // The precision cuts the literal to the filled part, 15 marks at 50%, and the empty field pads
    // the rest.
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", label_.c_str(), filled,
                 "##############################", kBarWidth - filled, "", percent);
    std::fflush(stderr);
}

void Progress::Finish() {
    if (!enabled_) return;
    Draw(100);
    std::fprintf(stderr, "\n");
}

}  // namespace inkrender
