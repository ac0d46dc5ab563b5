// bench_compare: our colour conversion, halftoning and a whole page timed
// beside plain kernels and littleCMS 2, with the speed targets beside each
// ratio. Interleaved rounds, medians; see docs/performance.md.
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

#include "sections.h"

namespace {

constexpr char kUsage[] =
    "usage: bench_compare [--quick] [--list] [--case NAME [--passes N]]\n"
    "  --quick     64 rows a pass and 3 page rounds instead of 256 and 7\n"
    "  --list      print the case names\n"
    "  --case      run one case alone, N passes (default 20), for a profiler\n";

// Returns false on an unknown argument, and also when --case or --passes comes last with no value
// after it, because the i + 1 < argc test then fails and control drops to the final branch. main
// answers false with the usage text and exit status 2.
bool ParseOptions(int argc, char **argv, compare::Options &options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick") {
            options.quick = true;
        } else if (arg == "--list") {
            options.list = true;
        } else if (arg == "--case" && i + 1 < argc) {
            options.onlyCase = argv[++i];
        } else if (arg == "--passes" && i + 1 < argc) {
            // atoi gives 0 for text that is not a number, so "--passes x" and "--passes 0" both
            // become 1 pass and RunAlone has some work to time.
            options.passes = std::max(1, std::atoi(argv[++i]));
        } else {
            return false;
        }
    }
    return true;
}

std::string ProcessorName() {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);) {
        // rfind with position 0 is a prefix test. The + 2 steps over the colon and the space after
        // it, so "model name : X" yields "X".
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    }
    return "unknown processor";
}

// "pinned to CPU 3", or how many CPUs the scheduler may move it between.
std::string Pinning() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return "affinity unknown";
    // A count of 1 is the pinned case, and the loop below then looks for the one set bit to name
    // that CPU. A mask of CPUs 0 to 3 gives "not pinned (4 CPUs)".
    const int count = CPU_COUNT(&set);
    if (count != 1) return "not pinned (" + std::to_string(count) + " CPUs)";
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) return "pinned to CPU " + std::to_string(cpu);
    }
    return "pinned";
}

// A single case needs only its own section set up.
bool Wanted(const compare::Options &options, const std::string &prefix) {
    return options.onlyCase.empty() || options.onlyCase.rfind(prefix, 0) == 0;
}

}  // namespace

int main(int argc, char **argv) {
    compare::Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        const compare::DefaultPresets presets(INK_DATA_DIRECTORY);
        // The heading and the closing tally belong to a full run only; --list and --case leave the
        // output to Measure.
        const bool table = !options.list && options.onlyCase.empty();
        if (table) {
            std::printf("%s, %s; %d interleaved rounds, medians%s\n\n", ProcessorName().c_str(),
                        Pinning().c_str(), options.rounds, options.quick ? ", quick" : "");
        }
        compare::Targets targets;
        if (Wanted(options, "colour/")) compare::ColourSection(options, presets, targets);
        if (Wanted(options, "halftone/")) compare::HalftoneSection(options, presets, targets);
        if (Wanted(options, "page/")) compare::PageSection(options, presets, targets);
        if (table) targets.PrintSummary();
        // Measure sets caseRan when a name matches exactly. A known prefix with a wrong ending, or
        // a prefix no section has, leaves it false and ends with status 2.
        if (!options.onlyCase.empty() && !options.caseRan) {
            std::fprintf(stderr, "bench_compare: no case %s (see --list)\n",
                         options.onlyCase.c_str());
            return 2;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_compare: %s\n", e.what());
        return 1;
    }
    return 0;
}
