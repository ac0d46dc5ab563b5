// Interleaved repetitions: every candidate of a comparison runs once per
// round, rounds repeat, and each candidate's median round stands for it, so
// a slow spell of a shared machine falls on ours and the reference alike.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace compare {

struct Candidate {
    std::string name;          // the case name that --case selects
    double pixelsPerPass = 0;  // pixels (or plane pixels) one pass handles
    std::function<void()> pass;
};

struct Timing {
    double medianSeconds = 0;  // of one pass
    double MegapixelsPerSecond(double pixels) const { return pixels / medianSeconds / 1e6; }
};

// One untimed pass of each candidate, then `rounds` rounds; each round
// starts one candidate further on, so no candidate always runs first.
std::vector<Timing> RunInterleaved(const std::vector<Candidate> &candidates, int rounds);

// Wall-clock seconds of one call.
double SecondsOf(const std::function<void()> &work);

// The median of a non-empty list.
double Median(std::vector<double> values);

}  // namespace compare
