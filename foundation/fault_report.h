// Why a reader refused. The readers' internal entry points fill one when the
// caller hands them a record (the exported paths hand none), so that the
// database tool tells a refusal in the words of the code that made it.
#pragma once

#include <cstdint>

enum class FaultStage : uint8_t {
    kNone,
    kContainer,
    kPrintModes,
    kHalftoneSetUp,  // a print mode's halftone set-up
    kHalftoneTable,  // one halftone table on its own
};

// The rule a reader found broken. `values` holds the numbers the rule names,
// in the order given.
enum class FaultRule : uint8_t {
    kNone,
    kOutOfMemory,
    kHeaderWordMissing,      // the header ends before the type's offset word
    kDirectoryOutside,       // directory offset
    kDirectoryEmpty,         // entry count
    kDirectoryOverruns,      // entry count
    kBlobOutside,            // blob offset
    kBlobLengthUnusable,     // stored length
    kBlobOverruns,           // stored length
    kModeTableShort,         // table bytes
    kModeVersionUnknown,     // format version
    kModeStrideShort,        // stride words, record words, format version
    kModeTableEmpty,         // record count
    kModeRecordsOverrun,     // record count, stride words, table bytes
    kSetUpRefused,           // 1 when set up for all planes at once, else 0
    kModeRecordUnreadable,   //
    kCommonTableUnloadable,  // (tableId names it; 0 = the mode names none)
    kPlaneTypeUnmapped,      // halftone type, 1 when the plane is unused
    kPlaneTableUnloadable,   // 1 when the plane is unused
    kToneCurveRefused,       // method index (tableId: the common table)
    kPlaneSetUpRefused,      // method index (tableId: the plane's table)
    kNodeRefused,            //
    kHistoryTablesRefused,   //
    kNotAHalftoneTable,      //
    kCompactPlaneRefused,    //
    // A doubled-width plane whose entry says fewer bits per dot than the 2
    // its sub-dots take: method index, bits per dot (tableId: the plane's table).
    kDoubledWidthDepthShort,
};

struct FaultReport {
    FaultStage stage;
    FaultRule rule;
    uint32_t tableType;  // blob type of the table at fault, 0 = none
    int32_t tableId;     // -1 = none
    int32_t plane;       // -1 = not a plane's fault
    int32_t record;      // -1 = not a record's fault
    int64_t values[3];
    int32_t status;  // what the reader answered
};

// Fills `report` (when there is one) and gives back `status`, so that a
// refusal reads `return Refuse(faults, {...}, ERR_FILE);`.
struct FaultFacts {
    FaultStage stage;
    FaultRule rule;
    uint32_t tableType = 0;
    int32_t tableId = -1;
    int32_t plane = -1;
    int32_t record = -1;
    int64_t value0 = 0;
    int64_t value1 = 0;
    int64_t value2 = 0;
};

template <typename Status>
inline Status Refuse(FaultReport *report, const FaultFacts &facts, Status status) {
    if (report) {
        *report = {facts.stage,
                   facts.rule,
                   facts.tableType,
                   facts.tableId,
                   facts.plane,
                   facts.record,
                   {facts.value0, facts.value1, facts.value2},
                   static_cast<int32_t>(status)};
    }
    return status;
}

// A report that says nothing yet.
inline FaultReport NoFault() {
    return {FaultStage::kNone, FaultRule::kNone, 0, -1, -1, -1, {0, 0, 0}, 0};
}
