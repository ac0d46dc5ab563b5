// Work spread over a few threads, each taking the next index in turn.
#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace quality {

// Runs work(i) for i in [0, count) on up to `jobs` threads.
template <typename Work>
void ParallelFor(int count, int jobs, Work work) {
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < std::min(count, std::max(1, jobs)); ++t)
        threads.emplace_back([&] {
            for (int i = next++; i < count; i = next++) work(i);
        });
    for (std::thread &thread : threads) thread.join();
}

}  // namespace quality
