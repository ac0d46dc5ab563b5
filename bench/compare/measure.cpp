/*
 * Turns the command line options into one of three ways to handle a section's candidates: print
 * their names, run one of them alone, or time them all in interleaved rounds. Only the last
 * returns timings, so a section can stop as soon as it gets nothing back. The list option is
 * tested first and wins over a chosen case.
 */
#include <cstdio>

#include "sections.h"

namespace compare {

int PassRows(const Options &options) { return options.quick ? 64 : 256; }

int PageRounds(const Options &options) { return options.quick ? 3 : options.rounds; }

namespace {

void RunAlone(const Candidate &candidate, int passes) {
    const double seconds = SecondsOf([&] {
        // There is no untimed pass here, so the first pass's cold caches count in the figure.
        for (int i = 0; i < passes; ++i) candidate.pass();
    });
    const double pixels = candidate.pixelsPerPass * passes;
    std::printf("%s: %d passes, %.0f pixels, %.3f s, %.1f Mpx/s\n", candidate.name.c_str(), passes,
                pixels, seconds, pixels / seconds / 1e6);
}

}  // namespace

std::optional<std::vector<Timing>> Measure(Options &options,
                                           const std::vector<Candidate> &candidates, int rounds) {
    if (options.list) {
        for (const Candidate &c : candidates) std::printf("%s\n", c.name.c_str());
        return std::nullopt;
    }
    if (!options.onlyCase.empty()) {
        for (const Candidate &c : candidates) {
            if (c.name != options.onlyCase) continue;
            RunAlone(c, options.passes);
            options.caseRan = true;
        }
        return std::nullopt;
    }
    return RunInterleaved(candidates, rounds);
}

}  // namespace compare
