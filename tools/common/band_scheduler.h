// A page's bands through a driver's four steps on a fixed number of
// threads, each step started as soon as what it needs is done:
//   read(b)        after read(b-1), once band b's slot is free again
//   convert(b, p)  each part p of the band, after read(b)
//   screen(b, s)   each screen s, after every convert(b, ·) and screen(b-1, s)
//   finish(b)      after every screen(b, ·) and finish(b-1); frees the slot
// Reading, each screen and finishing are chains that see the bands in order
// (a halftone handle carries its error from line to line), while different
// chains and the parts of a conversion run side by side. At most `slots`
// bands are in flight, so memory stays proportional to a band.
#pragma once

#include <functional>

namespace inktools {

struct BandStep {
    int band = 0;
    int slot = 0;    // band % slots: whose buffers the step uses
    int index = 0;   // the part of a conversion, or the screen
    int worker = 0;  // the thread running it, 0 .. threads-1
};

struct BandSteps {
    using Step = std::function<void(const BandStep &)>;
    Step read, convert, screen, finish;  // an empty one is skipped
};

struct BandPlan {
    int bands = 0;
    int slots = 1;    // bands in flight
    int parts = 1;    // conversion steps a band
    int screens = 1;  // screening chains
    int threads = 1;  // the caller's among them
};

// The bands a page keeps in flight: one on one thread; otherwise two beyond
// one a thread, so that reading runs ahead of the screens and finishing
// behind them without either waiting for a free slot. Never more than the
// page has.
int SlotsFor(int threads, int bands);

// Runs every step of every band. Once a step throws, no further step
// starts; the first exception is thrown again when the running ones are
// done.
void RunBands(const BandPlan &plan, const BandSteps &steps);

}  // namespace inktools
