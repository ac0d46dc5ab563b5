// The band pipeline's steps on threads: each runs once, after everything it
// needs, with its chain's bands in order, and a slot is never reused while
// its band is still in flight. Every step stamps the band into the slot's
// cells and checks what the steps before it left there, so a slot handed
// out early shows as a wrong band (and as a data race under TSan).
#include "band_scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

using inktools::BandPlan;
using inktools::BandStep;
using inktools::BandSteps;

enum Kind { kRead, kConvert, kScreen, kFinish };

struct Span {
    long start = 0, end = 0;  // stamps of one counter shared by all steps
};

// What each slot holds: the band read into it, then per part and per
// screen the band that step saw there.
struct SlotCells {
    int read = -1;
    std::vector<int> converted, screened;
};

class Recorder {
  public:
    explicit Recorder(const BandPlan &plan) : plan_(plan), slots_(size_t(plan.slots)) {
        for (SlotCells &slot : slots_) {
            slot.converted.assign(size_t(plan.parts), -1);
            slot.screened.assign(size_t(plan.screens), -1);
        }
    }

    BandSteps Steps() {
        BandSteps steps;
        steps.read = [this](const BandStep &s) { Run(kRead, s, [&] { Read(s); }); };
        steps.convert = [this](const BandStep &s) { Run(kConvert, s, [&] { Convert(s); }); };
        steps.screen = [this](const BandStep &s) { Run(kScreen, s, [&] { Screen(s); }); };
        steps.finish = [this](const BandStep &s) { Run(kFinish, s, [&] { Finish(s); }); };
        return steps;
    }

    // The span of a step that ran exactly once; fails the test otherwise.
    Span Of(Kind kind, int band, int index = 0) const {
        const auto found = spans_.equal_range({kind, band, index});
        EXPECT_EQ(std::distance(found.first, found.second), 1)
            << "step " << kind << " band " << band << " index " << index;
        return found.first == found.second ? Span{} : found.first->second;
    }
    size_t StepsRun() const { return spans_.size(); }
    const std::vector<std::string> &Faults() const { return faults_; }

  private:
    template <typename Body>
    void Run(Kind kind, const BandStep &step, Body body) {
        Span span;
        span.start = clock_++;
        if (step.slot != step.band % plan_.slots) Fault("slot", step);
        if (step.worker < 0 || step.worker >= plan_.threads) Fault("worker", step);
        body();
        span.end = clock_++;
        const std::lock_guard<std::mutex> hold(lock_);
        spans_.insert({{kind, step.band, step.index}, span});
    }

    void Read(const BandStep &s) {
        SlotCells &slot = slots_[size_t(s.slot)];
        // The band before in this slot is finished: its cells were cleared.
        if (slot.read != -1) Fault("read into a busy slot", s);
        slot.read = s.band;
    }
    void Convert(const BandStep &s) {
        SlotCells &slot = slots_[size_t(s.slot)];
        if (slot.read != s.band) Fault("converted before read", s);
        slot.converted[size_t(s.index)] = s.band;
    }
    void Screen(const BandStep &s) {
        SlotCells &slot = slots_[size_t(s.slot)];
        for (int part : slot.converted) {
            if (part != s.band) Fault("screened before converted", s);
        }
        slot.screened[size_t(s.index)] = s.band;
    }
    void Finish(const BandStep &s) {
        SlotCells &slot = slots_[size_t(s.slot)];
        for (int screen : slot.screened) {
            if (screen != s.band) Fault("finished before screened", s);
        }
        slot.read = -1;
    }
    void Fault(const std::string &what, const BandStep &s) {
        const std::lock_guard<std::mutex> hold(lock_);
        faults_.push_back(what + " at band " + std::to_string(s.band) + " index " +
                          std::to_string(s.index));
    }

    const BandPlan plan_;
    std::vector<SlotCells> slots_;
    std::atomic<long> clock_{0};
    std::mutex lock_;
    std::multimap<std::tuple<int, int, int>, Span> spans_;
    std::vector<std::string> faults_;
};

bool Before(const Span &a, const Span &b) { return a.end < b.start; }

void ExpectOrder(const BandPlan &plan, const Recorder &run) {
    for (int b = 0; b < plan.bands; ++b) {
        const Span read = run.Of(kRead, b), finish = run.Of(kFinish, b);
        if (b > 0) {
            EXPECT_TRUE(Before(run.Of(kRead, b - 1), read)) << "read " << b;
            EXPECT_TRUE(Before(run.Of(kFinish, b - 1), finish)) << "finish " << b;
        }
        if (b >= plan.slots) {
            EXPECT_TRUE(Before(run.Of(kFinish, b - plan.slots), read)) << "slot reused by " << b;
        }
        for (int p = 0; p < plan.parts; ++p) {
            const Span convert = run.Of(kConvert, b, p);
            EXPECT_TRUE(Before(read, convert)) << "convert " << b << "." << p;
            for (int s = 0; s < plan.screens; ++s) {
                EXPECT_TRUE(Before(convert, run.Of(kScreen, b, s))) << "screen " << b << "." << s;
            }
        }
        for (int s = 0; s < plan.screens; ++s) {
            const Span screen = run.Of(kScreen, b, s);
            if (b > 0) {
                EXPECT_TRUE(Before(run.Of(kScreen, b - 1, s), screen)) << b << "." << s;
            }
            EXPECT_TRUE(Before(screen, finish)) << "finish " << b << " after screen " << s;
        }
    }
    EXPECT_EQ(run.StepsRun(), size_t(plan.bands) * size_t(2 + plan.parts + plan.screens));
    EXPECT_TRUE(run.Faults().empty()) << run.Faults().front();
}

// bands, slots, parts, screens: one band, more slots than bands, a single
// slot, more screens than threads, a long page of short bands.
const BandPlan kShapes[] = {
    {1, 1, 1, 1, 1}, {5, 8, 3, 4, 1}, {9, 1, 2, 4, 1}, {7, 3, 4, 7, 1}, {91, 6, 4, 4, 1},
};

TEST(BandScheduler, RunsEveryStepOnceInOrderOnOneToEightThreads) {
    for (BandPlan plan : kShapes) {
        for (int threads = 1; threads <= 8; ++threads) {
            plan.threads = threads;
            SCOPED_TRACE(std::to_string(plan.bands) + " bands, " + std::to_string(plan.slots) +
                         " slots, " + std::to_string(threads) + " threads");
            Recorder run(plan);
            inktools::RunBands(plan, run.Steps());
            ExpectOrder(plan, run);
        }
    }
}

TEST(BandScheduler, SkipsEmptyStepsAndEmptyPages) {
    int converted = 0;
    BandSteps steps;
    steps.convert = [&](const BandStep &) { ++converted; };
    inktools::RunBands({0, 2, 2, 2, 4}, steps);
    EXPECT_EQ(converted, 0);
    inktools::RunBands({3, 2, 2, 2, 1}, steps);
    EXPECT_EQ(converted, 6);
}

// A failing step of any kind: its exception reaches the caller, and the
// bands that depend on it are never finished.
TEST(BandScheduler, FirstFailureStopsThePageAndIsThrownAgain) {
    constexpr int kFailingBand = 3;
    for (Kind failing : {kRead, kConvert, kScreen, kFinish}) {
        for (int threads : {1, 4}) {
            const BandPlan plan{12, 3, 2, 3, threads};
            std::atomic<int> lastFinished{-1};
            BandSteps steps;
            auto step = [&](Kind kind) {
                return [&, kind](const BandStep &s) {
                    if (kind == failing && s.band == kFailingBand)
                        throw std::runtime_error("step " + std::to_string(kind));
                    if (kind == kFinish) lastFinished = s.band;
                };
            };
            steps.read = step(kRead);
            steps.convert = step(kConvert);
            steps.screen = step(kScreen);
            steps.finish = step(kFinish);
            try {
                inktools::RunBands(plan, steps);
                ADD_FAILURE() << "no exception from step " << failing;
            } catch (const std::runtime_error &e) {
                EXPECT_EQ(std::string(e.what()), "step " + std::to_string(failing));
            }
            EXPECT_LT(lastFinished, kFailingBand) << "step " << failing;
        }
    }
}

}  // namespace
