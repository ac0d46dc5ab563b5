/*
 * Times work on the steady clock, which adjustments to the system time do not move, and reduces
 * repeated timings to medians. Results come back in the order of the candidates, whatever order a
 * round ran them in.
 */
#include "timing.h"

#include <algorithm>
#include <chrono>

namespace compare {

double SecondsOf(const std::function<void()> &work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An even count averages the middle two: 1, 2, 3 and 10 give 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<Timing> RunInterleaved(const std::vector<Candidate> &candidates, int rounds) {
    const size_t count = candidates.size();
    for (const Candidate &c : candidates) c.pass();
    std::vector<std::vector<double>> seconds(count);
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < count; ++i) {
            // With three candidates, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0.
            const size_t which = (i + static_cast<size_t>(round)) % count;
            seconds[which].push_back(SecondsOf(candidates[which].pass));
        }
    }
    std::vector<Timing> timings(count);
    for (size_t i = 0; i < count; ++i) timings[i].medianSeconds = Median(seconds[i]);
    return timings;
}

}  // namespace compare
