// What the tools may know of the halftoning library beyond its C interface:
// the halftoning methods by index, the halftone types of plane entries that
// name them, the mapping between the two that the set-up uses, and the
// checks that tell why the set-up or a table reader refuses.
#pragma once

#include <cstdint>

#include "fault_report.h"
#include "inkcommon.h"
#include "inkscreen.h"

// Rows of the method table. Two rows share a method where only its
// variant differs.
enum MethodIndex : int32_t {
    kMethodOrderedDither = INK_METHOD_ORDERED_DITHER,
    kMethodOrderedDitherAlternate = INK_METHOD_ORDERED_DITHER_ALTERNATE,
    kMethodFixedThresholdEven = INK_METHOD_FIXED_THRESHOLD,
    kMethodFixedThresholdSwapped = INK_METHOD_FIXED_THRESHOLD_SWAPPED,
    kMethodDotHistory = INK_METHOD_DOT_HISTORY,
    kMethodCoefficientTable = INK_METHOD_COEFFICIENT_TABLE,
    kMethodPairedPlane = INK_METHOD_PAIRED_PLANE,
};
constexpr int kMethodCount = INK_METHOD_COUNT;

// The method's name in messages and listings; "unknown" outside the table.
const char *MethodName(int32_t methodIndex);

// halftoneType values of a print mode's plane entries.
constexpr int32_t kHalftoneTypeOrderedDither = INK_HALFTONE_ORDERED_DITHER;
constexpr int32_t kHalftoneTypeFixedThreshold = INK_HALFTONE_FIXED_THRESHOLD;
constexpr int32_t kHalftoneTypeOrderedDitherAlternate = INK_HALFTONE_ORDERED_DITHER_ALTERNATE;
constexpr int32_t kHalftoneTypeFixedThresholdSwapped = INK_HALFTONE_FIXED_THRESHOLD_SWAPPED;
constexpr int32_t kHalftoneTypeDotHistory = INK_HALFTONE_DOT_HISTORY;
constexpr int32_t kHalftoneTypeCoefficientTable = INK_HALFTONE_COEFFICIENT_TABLE;
// Ordered dither whose first plane makes four inks print as three.
constexpr int32_t kHalftoneTypeOrderedDitherThreeInk = INK_HALFTONE_ORDERED_DITHER_THREE_INK;
// 300 + a method index names that method directly.
constexpr int32_t kHalftoneTypeDirectBase = INK_HALFTONE_BY_METHOD_BASE;

// halftoneType of a plane entry to its method index; -1 when unmapped.
int32_t MethodIndexOfType(int32_t halftoneType);
// True for the method that sets up and binarizes all planes in one call.
inline bool MethodSeesAllPlanes(int32_t methodIndex) { return methodIndex == kMethodPairedPlane; }

// The tone curve of plane `plane` of the print mode of `params`, in
// sixteenths of an ink level, as the set-up reads it from the mode's common
// table (the paired-plane method keeps curves of its own). 0, or the status
// the set-up would give for that table.
int32_t HalftonePlaneToneCurve(const DriverParams *params, int32_t plane, int16_t curve[256]);

// --- Checks ------------------------------------------------------------------

// Receives each fault a check finds, in the order found.
class FaultSink {
  public:
    virtual void Report(const FaultReport &fault) = 0;

  protected:
    ~FaultSink() = default;
};

struct HalftoneCheckOptions {
    // A common table node good for every reader (byte order of the file),
    // or null. A plane refused with the mode's common table is set up again
    // with it: when that passes, the mode's tone curves are at fault.
    const uint8_t *commonStandIn = nullptr;
    uint32_t commonStandInSize = 0;
};

// Sets up the print mode of `params` on a scratch context, as HT2Init does
// (HT2InitComponent when a plane uses the method that sees all planes), and
// returns its status. A refused set-up is taken apart: every table is
// loaded, faulty or not, and each plane's method is set up on its own, each
// refusal going to `faults`.
int32_t HalftoneSetUpCheck(const DriverParams *params, const HalftoneCheckOptions &options,
                           FaultSink &faults);

// Reads one halftone table blob as the loaders read it (a node, a compact
// plane table or a plain curve set; dot-history tables set up with the
// stand-in's curve of plane 0). 0, or the status of the refusal in `fault`.
int32_t HalftoneTableCheck(const uint8_t *blob, uint32_t length,
                           const HalftoneCheckOptions &options, FaultReport *fault);

// --- Node reading ------------------------------------------------------------

// The items of a node in the order stored. A visitor returns false for an
// item it cannot take, which ends the walk.
class NodeVisitor {
  public:
    virtual bool BeginNode(const char *name, uint32_t length) = 0;
    virtual void EndNode() = 0;
    virtual void Integer(int32_t value) = 0;
    virtual bool BeginArray(uint32_t tag) = 0;
    virtual void Element(int32_t value) = 0;  // host value, sign by the tag
    virtual void EndArray() = 0;

  protected:
    ~NodeVisitor() = default;
};

// Checks the node blob in place (byte order, scrambling) and walks it; false
// when the check refuses it, a node's first item is not its name, a later
// item is neither integer, child nor array, children nest deeper than
// `maxDepth`, or the visitor stops.
bool HalftoneNodeWalk(uint8_t *blob, uint32_t length, int maxDepth, NodeVisitor &visitor);
