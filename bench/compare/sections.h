// The three comparisons, each printing its table with the targets beside
// the figures: colour conversion, halftoning, and a whole page.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ink_setup.h"
#include "report.h"
#include "timing.h"

namespace compare {

struct Options {
    bool quick = false;    // fewer rows a pass and fewer page rounds
    int rounds = 7;        // interleaved repetitions
    bool list = false;     // print the case names only
    std::string onlyCase;  // run this case alone (for a profiler), no table
    int passes = 20;       // passes of that case
    bool caseRan = false;  // set when the case was found and run
};

// Rows a colour or halftoning pass runs through, and the page's rounds.
int PassRows(const Options &options);
int PageRounds(const Options &options);

// The candidates measured as the options ask: interleaved rounds, whose
// timings come back; or, for --list and --case, names printed or the one
// case run, and nothing back, so that the section prints no table.
std::optional<std::vector<Timing>> Measure(Options &options,
                                           const std::vector<Candidate> &candidates, int rounds);

// Case names start with the section's prefix: "colour/", "halftone/", "page/".
void ColourSection(Options &options, const DefaultPresets &presets, Targets &targets);
void HalftoneSection(Options &options, const DefaultPresets &presets, Targets &targets);
void PageSection(Options &options, const DefaultPresets &presets, Targets &targets);

}  // namespace compare
