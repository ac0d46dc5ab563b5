/*
 * Workers share one scheduler and loop over the same cycle: under the mutex they pick a step that
 * can start, release the mutex to run it, then take it again to record the result and wake the
 * others. Picking a step marks it as handed out, by a busy flag for reading, screening and
 * finishing or by moving a cursor for conversion; recording it moves the counters that later steps
 * wait on. The cycle ends once the last band is finished or a step has thrown.
 */
#include "band_scheduler.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace inktools {

namespace {

// The order matters: Function uses these values as indices into its array.
enum class Kind { kRead, kConvert, kScreen, kFinish };

struct Runnable {
    Kind kind = Kind::kRead;
    BandStep step;
};

// The progress of every chain, under one lock. A chain's counter moves on
// when its step is done, so "band b of the chain is done" is "next > b".
class BandScheduler {
  public:
    BandScheduler(const BandPlan &plan, const BandSteps &steps)
        : plan_(plan),
          steps_(steps),
          partsDone_(size_t(plan.slots), 0),
          screenNext_(size_t(plan.screens), 0),
          screening_(size_t(plan.screens), false) {}

    void Run();

  private:
    void Work(int worker);
    bool Over() const { return failure_ || finishNext_ == plan_.bands; }
    // The most urgent step that can start now: finishing frees a slot,
    // reading fills one, the screen furthest behind, then conversion.
    bool Take(Runnable &next);
    bool TakeFinish(Runnable &next);
    bool TakeRead(Runnable &next);
    bool TakeScreen(Runnable &next);
    bool TakeConvert(Runnable &next);
    void Done(const Runnable &done);
    // A band a screen waits for is never finished, so once read its slot
    // still holds it.
    bool Converted(int band) const {
        // The first test guards against a stale count: with 3 slots, band 3 shares slot 0 with
        // band 0, whose full count stays there until the read of band 3 is handed out.
        return band < readNext_ && partsDone_[size_t(SlotOf(band))] == plan_.parts;
    }
    int SlotOf(int band) const { return band % plan_.slots; }
    BandStep StepOf(int band, int index) const { return {band, SlotOf(band), index, 0}; }
    const BandSteps::Step &Function(Kind kind) const;

    const BandPlan plan_;
    // Only a reference, so the caller's steps must outlive Run.
    const BandSteps &steps_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::exception_ptr failure_;
    int readNext_ = 0;
    bool reading_ = false;
    int convertBand_ = 0, convertPart_ = 0;  // the next part to hand out
    std::vector<int> partsDone_;             // of the band each slot holds
    std::vector<int> screenNext_;
    std::vector<bool> screening_;
    int finishNext_ = 0;
    bool finishing_ = false;
};

void BandScheduler::Run() {
    std::vector<std::thread> others;
    for (int worker = 1; worker < plan_.threads; ++worker)
        others.emplace_back([this, worker] { Work(worker); });
    // The calling thread is worker 0, so a plan for one thread starts no other.
    Work(0);
    // Every worker uses this object, so all are joined before the exception leaves; after that
    // failure_ needs no lock.
    for (std::thread &other : others) other.join();
    if (failure_) std::rethrow_exception(failure_);
}

void BandScheduler::Work(int worker) {
    std::unique_lock<std::mutex> hold(lock_);
    while (!Over()) {
        Runnable next;
        if (!Take(next)) {
            // Some other worker is running a step whenever Take finds nothing, so a wake-up is
            // sure to follow.
            changed_.wait(hold);
            continue;
        }
        next.step.worker = worker;
        hold.unlock();
        std::exception_ptr thrown;
        try {
            const BandSteps::Step &function = Function(next.kind);
            if (function) function(next.step);
        } catch (...) {
            thrown = std::current_exception();
        }
        hold.lock();
        if (thrown && !failure_) failure_ = thrown;
        // A step that threw leaves its busy flag set, which stops nothing further because Over is
        // now true.
        if (!thrown) Done(next);
        // One finished step can release several others, and at the end every waiter has to see
        // Over.
        changed_.notify_all();
    }
}

bool BandScheduler::Take(Runnable &next) {
    return TakeFinish(next) || TakeRead(next) || TakeScreen(next) || TakeConvert(next);
}

bool BandScheduler::TakeFinish(Runnable &next) {
    if (finishing_ || finishNext_ == plan_.bands) return false;
    for (int screened : screenNext_) {
        if (screened <= finishNext_) return false;
    }
    finishing_ = true;
    next = {Kind::kFinish, StepOf(finishNext_, 0)};
    return true;
}

bool BandScheduler::TakeRead(Runnable &next) {
    // With 3 slots and finishNext_ at 2, bands up to 4 may be read; band 5 would overwrite slot 2,
    // still held by band 2.
    if (reading_ || readNext_ == plan_.bands || readNext_ >= finishNext_ + plan_.slots)
        return false;
    reading_ = true;
    partsDone_[size_t(SlotOf(readNext_))] = 0;
    next = {Kind::kRead, StepOf(readNext_, 0)};
    return true;
}

bool BandScheduler::TakeScreen(Runnable &next) {
    int chosen = -1;
    for (int s = 0; s < plan_.screens; ++s) {
        const int band = screenNext_[size_t(s)];
        if (screening_[size_t(s)] || band == plan_.bands || !Converted(band)) continue;
        // The strict comparison gives ties to the lower index: chains at bands 4, 2 and 2 yield
        // screen 1.
        if (chosen < 0 || band < screenNext_[size_t(chosen)]) chosen = s;
    }
    if (chosen < 0) return false;
    screening_[size_t(chosen)] = true;
    next = {Kind::kScreen, StepOf(screenNext_[size_t(chosen)], chosen)};
    return true;
}

bool BandScheduler::TakeConvert(Runnable &next) {
    // No busy flag here: the cursor moves at hand-out, so parts run at once. With 2 parts a band,
    // the order is (0, 0), (0, 1), (1, 0).
    if (convertBand_ >= readNext_) return false;
    next = {Kind::kConvert, StepOf(convertBand_, convertPart_)};
    if (++convertPart_ == plan_.parts) {
        convertPart_ = 0;
        ++convertBand_;
    }
    return true;
}

void BandScheduler::Done(const Runnable &done) {
    switch (done.kind) {
        case Kind::kRead:
            reading_ = false;
            ++readNext_;
            break;
        case Kind::kConvert:
            // Parts may end in any order; only their number counts.
            ++partsDone_[size_t(done.step.slot)];
            break;
        case Kind::kScreen:
            screening_[size_t(done.step.index)] = false;
            ++screenNext_[size_t(done.step.index)];
            break;
        case Kind::kFinish:
            finishing_ = false;
            ++finishNext_;
            break;
    }
}

const BandSteps::Step &BandScheduler::Function(Kind kind) const {
    const BandSteps::Step *const functions[] = {&steps_.read, &steps_.convert, &steps_.screen,
                                                &steps_.finish};
    return *functions[size_t(kind)];
}

}  // namespace

int SlotsFor(int threads, int bands) {
    constexpr int kBeyondThreads = 2;
    // For 4 threads, 10 bands give 6 slots and 3 bands give 3; the outer max keeps one slot when
    // there are no bands.
    return threads <= 1 ? 1 : std::max(1, std::min(bands, threads + kBeyondThreads));
}

void RunBands(const BandPlan &plan, const BandSteps &steps) {
    if (plan.bands <= 0) return;
    BandPlan checked = plan;
    // SlotOf divides by the slots, and with no screens TakeFinish would have nothing to wait for,
    // so each count is raised to at least 1.
    checked.slots = std::max(1, plan.slots);
    checked.parts = std::max(1, plan.parts);
    checked.screens = std::max(1, plan.screens);
    checked.threads = std::max(1, plan.threads);
    BandScheduler(checked, steps).Run();
}

}  // namespace inktools
