// The halftone context: open, set-up for a print mode, reset and close, and
// the dot-depth query that needs no context.
#include <cstring>

#include "container.h"
#include "driver_params.h"
#include "fault_report.h"
#include "handle.h"
#include "methods/diffusion_common.h"
#include "print_mode.h"
#include "table_store.h"

namespace {

// Sets up halftoning for a print mode in three stages: it reads the mode record, loads the common
// and plane tables it names, then lets a method from kMethodTable build each used plane's state.
// The tables last only for the set-up, while states and exported matrices belong to the handle
// until HandleReset. Open a handle before initialising it; initialising again first drops the
// earlier set-up. When the driver's set-up is refused, the check repeats its stages in a mode that
// carries on past faults, to find which table, curve or plane is to blame.
constexpr int16_t kScreenModeExport = INK_SCREEN_MODE_MATRIX_EXPORT;
constexpr int32_t kSampleBits = 8;
constexpr int32_t kInitialStatus = -128;

// Set-up records of one initialisation; the tables live only as long.
struct SetUpTables {
    HalftoneCommon common;
    PlaneSetup planes[kHalftonePlanes];
};

// Visits every block, loaded or not, so the records must be zeroed before the first load. Clearing
// them afterwards leaves no pointer to freed tables behind.
void FreeSetUpTables(SetUpTables *tables) {
    MemBlockFree(&tables->common.commonTable);
    for (PlaneSetup &plane : tables->planes) MemBlockFree(&plane.planeTable);
    std::memset(tables, 0, sizeof *tables);
}

// The print-mode record, refusing tables whose version cannot be read or is
// not one this library knows (the lookup's own status is not passed on).
int16_t ReadModeRecord(const DriverParams *params, ModeRecord *record) {
    // Versions 0, 1 and 2 pass; a negative answer means the version could not be read.
    const int32_t version = ModeTableVersion(params);
    if (version < 0 || version > 2) return ERR_PARAM;
    return ModeRecordRead(params, record);
}

MethodInitArgs InitArgsOf(int32_t plane, HalftoneHandle *handle, const SetUpTables &tables,
                          const uint8_t *commonTable) {
    return MethodInitArgsOf(plane, handle->slots[plane].methodIndex, tables.common,
                            tables.planes[plane], commonTable, handle->states);
}

// Gives a method's export r bytes of their own block; the plane keeps no
// method state afterwards.
int32_t ExportPlane(HalftoneHandle *handle, int32_t plane, const MethodDescriptor &method,
                    int32_t bytes) {
    MemBlock *state = &handle->states[plane];
    // Each way out closes the method's state, because the caller has already emptied the slot and
    // HandleReset could no longer find the right close function.
    if (!method.exportTable) {
        method.close(state);
        return ERR_PARAM;
    }
    if (MemBlockAlloc(bytes, &handle->exportBlocks[plane]) != 0) {
        method.close(state);
        return ERR_NOMEM;
    }
    // The export reads from the method's state, so the state is closed only after the copy. The
    // exported block stays with the handle, and a failed status makes Initialise reset the handle,
    // which frees it.
    const int32_t status = method.exportTable(MemBlockLock(&handle->exportBlocks[plane]), state);
    method.close(state);
    return status;
}

// The sign of init's result picks the outcome: 0 keeps the state, a positive value is the byte
// size of a matrix to export, and a negative value is a refusal. ERR_SKIP_PLANE is the one
// negative value that lets the set-up go on.
int32_t InitPlaneMethod(HalftoneHandle *handle, int32_t plane, const SetUpTables &tables) {
    const MethodDescriptor &method = kMethodTable[handle->slots[plane].methodIndex];
    if (!method.init || !method.close) return ERR_PARAM;  // method not available
    const auto *commonTable = static_cast<const uint8_t *>(tables.common.commonTable.data);
    // An empty common table block is answered as a memory failure before the method gets to see
    // it.
    if (!commonTable) return ERR_NOMEM;
    const MethodInitArgs args = InitArgsOf(plane, handle, tables, commonTable);
    MemBlock *state = &handle->states[plane];
    const int32_t r = method.init(&args, state);
    if (r == 0) return 0;
    // The slot will name method 0 from here on, so no state of this method
    // may stay behind it (a method is meant to leave it empty itself).
    handle->slots[plane] = {0, 0};
    if (r > 0) return ExportPlane(handle, plane, method, r);
    if (!MemBlockIsEmpty(state)) method.close(state);
    // A skipped plane counts as success, but its slot now has depth 0, so InitResult leaves it out
    // of the deepest depth. The active plane count stays as the record gave it.
    return r == ERR_SKIP_PLANE ? 0 : r;
}

int32_t InitComponentMethod(HalftoneHandle *handle, int32_t plane, SetUpTables *tables) {
    // A handle being initialised by HT2Init cannot take a component method; the distinct status
    // tells the caller that this mode needs HT2InitComponent.
    if (handle->initState == kInitStatePlanes) return ERR_COMPONENT_ONLY;
    const MethodDescriptor &method = kMethodTable[handle->slots[plane].methodIndex];
    if (!method.initComponent || !method.close) return ERR_PARAM;  // method not available
    // Unlike a per-plane method, this one receives the set-up records of all planes, so a missing
    // table of another plane can matter to it. Its status goes back unchanged, ERR_SKIP_PLANE
    // included.
    return method.initComponent(plane, &tables->common, tables->planes, &handle->states[plane]);
}

constexpr int32_t kAllPlanes = -1;

// How one set-up runs. A driver's stops at the first refusal; the check's
// keeps going past faulty tables, reporting each, and may set up a single
// plane's method, or all of them with a stand-in common table.
struct SetUpRun {
    // When set, load failures no longer decide the result of SetUpFromRecord and loading goes on
    // to the last plane.
    bool keepGoing = false;
    FaultSink *faults = nullptr;
    int32_t onlyPlane = kAllPlanes;
    // Borrowed: the run reads this block but does not free it.
    const MemBlock *commonStandIn = nullptr;
};

// What the loads of one set-up found.
struct LoadOutcome {
    int32_t status = 0;  // the first refusal
    bool commonLoaded = false;
    // Set when any plane's table failed to load, which CanBeJudged needs for component methods.
    bool planeTableMissing = false;
    int32_t methods[kHalftonePlanes];  // -1: the plane cannot be set up
};

// Hands the status straight back so a caller can report and return in one expression. Without a
// sink, as in a driver's run, it only passes the status through.
int32_t Report(FaultSink *faults, const FaultFacts &facts, int32_t status) {
    if (!faults) return status;
    FaultReport report;
    Refuse(&report, facts, status);
    faults->Report(report);
    return status;
}

// Later failures do not replace an earlier one: after -1 and then -2, `first` still holds -1.
void KeepFirst(int32_t status, int32_t *first) {
    if (*first == 0) *first = status;
}

int32_t LoadCommon(const ModeRecord &record, const DriverParams *params, const SetUpRun &run,
                   SetUpTables *tables) {
    const int16_t status = CommonTableLoad(record.commonTableId, record.databaseName, params,
                                           &tables->common.commonTable);
    if (status == 0) return 0;
    return Report(run.faults,
                  {FaultStage::kHalftoneSetUp, FaultRule::kCommonTableUnloadable, kBlobTypeHalftone,
                   record.commonTableId},
                  status);
}

// Loads a plane's table and maps its type; -1 in `method` when it cannot
// be set up.
int32_t MapPlane(int32_t i, const HalftonePlaneEntry &entry, const DriverParams *params,
                 const char *databaseName, const SetUpRun &run, PlaneSetup *setup, int32_t *method,
                 bool *tableMissing) {
    // These fields are filled before anything can fail, so InitMethods can rely on bitsPerDot even
    // for a plane whose table did not load.
    setup->reserved = 0;
    setup->bitsPerDot = entry.bitsPerDot;
    setup->levels = entry.levels;
    setup->planeFlags = PlaneFlagsOf(entry, params);
    const int64_t unused = entry.bitsPerDot == 0 ? 1 : 0;
    *method = MethodIndexOfType(entry.halftoneType);
    // There is no return here, so a bad type does not hide a bad table: the table is still tried
    // and both faults can be reported. The last line of the function then turns the unmapped type
    // into ERR_PARAM.
    if (*method < 0) {
        Report(run.faults,
               {FaultStage::kHalftoneSetUp, FaultRule::kPlaneTypeUnmapped, 0, -1, i, -1,
                entry.halftoneType, unused},
               ERR_PARAM);
    }
    // Table id 0 means the plane has no table; its block stays empty and the method is given a
    // null table pointer.
    if (entry.tableId != 0) {
        const int16_t status =
            PlaneTableLoad(entry.tableId, databaseName, params, &setup->planeTable);
        if (status != 0) {
            *method = -1;
            *tableMissing = true;
            return Report(run.faults,
                          {FaultStage::kHalftoneSetUp, FaultRule::kPlaneTableUnloadable,
                           kBlobTypeHalftone, entry.tableId, i, -1, unused},
                          status);
        }
    }
    return *method < 0 ? ERR_PARAM : 0;
}

// Loads the common table and each plane's table and maps the planes'
// types; every entry is read, used or not.
LoadOutcome LoadTables(HalftoneHandle *handle, const ModeRecord &record, const DriverParams *params,
                       const SetUpRun &run, SetUpTables *tables) {
    LoadOutcome outcome;
    outcome.status = LoadCommon(record, params, run, tables);
    outcome.commonLoaded = outcome.status == 0;
    // Filled before the early return below, so the outcome is fully defined even when no plane was
    // looked at.
    for (int32_t &method : outcome.methods) method = -1;
    if (!outcome.commonLoaded && !run.keepGoing) return outcome;
    // Has to come after the common table is loaded and before any method runs: it fills the other
    // fields of the same record and leaves the table block alone.
    HalftoneCommonFill(params, handle->activePlanes, handle->maxWidth, &tables->common);
    for (int32_t i = 0; i < kHalftonePlanes; ++i) {
        const HalftonePlaneEntry &entry = record.planes[i];
        const int32_t status =
            MapPlane(i, entry, params, record.databaseName, run, &tables->planes[i],
                     &outcome.methods[i], &outcome.planeTableMissing);
        // A plane that cannot be set up keeps its old slot, {0, 0} on a reset handle. That looks
        // the same as method 0, so the -1 in `methods` is what tells the two apart.
        if (outcome.methods[i] >= 0) handle->slots[i] = {outcome.methods[i], entry.bitsPerDot};
        if (status == 0) continue;
        KeepFirst(status, &outcome.status);
        // A driver's run leaves the remaining planes unloaded; their zeroed blocks are still fit
        // for FreeSetUpTables.
        if (!run.keepGoing) break;
    }
    return outcome;
}

int32_t InitMethod(HalftoneHandle *handle, int32_t plane, SetUpTables *tables) {
    switch (kMethodTable[handle->slots[plane].methodIndex].kind) {
        case kMethodKindPlane:
            return InitPlaneMethod(handle, plane, *tables);
        case kMethodKindComponent:
            return InitComponentMethod(handle, plane, tables);
        default:
            return ERR_PARAM;
    }
}

// Runs in ascending plane order and stops at the first refusal. States already built stay in the
// handle for HandleReset to close.
int32_t InitMethods(HalftoneHandle *handle, SetUpTables *tables, const SetUpRun &run) {
    for (int32_t i = 0; i < kHalftonePlanes; ++i) {
        // Planes of depth 0 are unused, so no method runs for them, although LoadTables has
        // already demanded a known type and a loadable table.
        if (tables->planes[i].bitsPerDot == 0) continue;
        if (run.onlyPlane != kAllPlanes && i != run.onlyPlane) continue;
        const int32_t status = InitMethod(handle, i, tables);
        if (status != 0) return status;
    }
    return 0;
}

// The methods set up with the stand-in when the run has one; the loaded
// common table is freed with the others all the same.
int32_t InitMethodsOfRun(HalftoneHandle *handle, SetUpTables *tables, const SetUpRun &run) {
    if (!run.commonStandIn) return InitMethods(handle, tables, run);
    const MemBlock loaded = tables->common.commonTable;
    tables->common.commonTable = *run.commonStandIn;
    const int32_t status = InitMethods(handle, tables, run);
    tables->common.commonTable = loaded;
    return status;
}

// A run that keeps going answers for the methods alone: the loads' faults
// went to its report.
int32_t SetUpFromRecord(HalftoneHandle *handle, const ModeRecord &record,
                        const DriverParams *params, const SetUpRun &run) {
    // Must be set before LoadTables, which copies both values into the common record the methods
    // read.
    handle->activePlanes = record.activePlaneCount;
    handle->maxWidth = INK_PARAM(params, maxWidth);
    SetUpTables tables;
    // FreeSetUpTables also releases planes the loads never reached, so their blocks must start out
    // empty.
    std::memset(&tables, 0, sizeof tables);
    const LoadOutcome loaded = LoadTables(handle, record, params, run, &tables);
    int32_t result = run.keepGoing ? 0 : loaded.status;
    if (result == 0) result = InitMethodsOfRun(handle, &tables, run);
    // Done after the methods have run, so they still saw the record's own plane count; only the
    // handle reports a single plane.
    if (result == 0 && INK_PARAM(params, screenMode) == kScreenModeExport) {
        handle->activePlanes = 1;
    }
    // The tables go away here on success too, so a method's state must hold its own copy of
    // anything it needs from them later.
    FreeSetUpTables(&tables);
    return result;
}

int32_t SetUpPlanes(HalftoneHandle *handle, const DriverParams *params) {
    ModeRecord record;
    const int16_t status = ReadModeRecord(params, &record);
    if (status != 0) return status;
    return SetUpFromRecord(handle, record, params, SetUpRun{});
}

// Matrix export and plain matrix output exclude each other, and a band height other than 0 is
// accepted only with band mode 1.
bool ParamsConsistent(const DriverParams *params) {
    if (INK_PARAM(params, screenMode) == kScreenModeExport &&
        INK_PARAM(params, matrixOutput) == 1) {
        return false;
    }
    return INK_PARAM(params, bandMode) == 1 || INK_PARAM(params, bandHeight) == 0;
}

// Packs the deepest dot depth above the active plane count: a depth of 2 with 4 active planes
// gives 2 * 256 + 4 = 516. If any plane exported a matrix the answer is 0 instead.
int32_t InitResult(const HalftoneHandle *handle) {
    int32_t deepest = 0;
    for (int32_t i = 0; i < kHalftonePlanes; ++i) {
        if (!MemBlockIsEmpty(&handle->exportBlocks[i])) return 0;
        if (handle->slots[i].bitsPerDot > deepest) deepest = handle->slots[i].bitsPerDot;
    }
    return deepest * 256 + handle->activePlanes;
}

int32_t Initialise(const DriverParams *params, HalftoneHandle *handle, uint32_t initState) {
    if (!HandleIsOpen(handle)) return ERR_PARAM;
    if (handle->initState != 0) HandleReset(handle);
    // Set before anything is allocated, because HandleReset frees states and export blocks only
    // while initState is non-zero. Setting it later would leak a set-up that failed halfway.
    handle->initState = initState;
    handle->formatCode = kNoFormatCode;
    const int32_t result =
        (params && ParamsConsistent(params)) ? SetUpPlanes(handle, params) : ERR_PARAM;
    // Wipes whatever the failed set-up had built. The handle stays open and can be initialised
    // again.
    if (result != 0) {
        HandleReset(handle);
        return result;
    }
    return InitResult(handle);
}

}  // namespace

// Keeps the entry's low three flag bits, adds at most one of the two export flags, and places the
// four-bit plane variant in bits 16 to 19. A variant of 3, for example, adds 0x30000.
int32_t PlaneFlagsOf(const HalftonePlaneEntry &entry, const DriverParams *params) {
    int32_t flags = entry.flags & 0x7;
    if (INK_PARAM(params, screenMode) == kScreenModeExport) {
        flags |= kPlaneFlagExportHs;
    } else if (INK_PARAM(params, matrixOutput) == 1) {
        flags |= kPlaneFlagExportPlain;
    }
    if (INK_PARAM(params, screenOption) != 0) flags |= kPlaneFlagScreenOption;
    return flags | ((entry.planeVariant & 0xF) << 16);
}

// Named types are mapped first, and two of them share one method. Any other type is read as
// kHalftoneTypeDirectBase plus a method index, so base + 2 selects method 2 and base +
// kMethodCount is refused with -1.
int32_t MethodIndexOfType(int32_t halftoneType) {
    switch (halftoneType) {
        case kHalftoneTypeOrderedDither:
        case kHalftoneTypeOrderedDitherThreeInk:
            return kMethodOrderedDither;
        case kHalftoneTypeFixedThreshold:
            return kMethodFixedThresholdEven;
        case kHalftoneTypeOrderedDitherAlternate:
            return kMethodOrderedDitherAlternate;
        case kHalftoneTypeFixedThresholdSwapped:
            return kMethodFixedThresholdSwapped;
        case kHalftoneTypeDotHistory:
            return kMethodDotHistory;
        case kHalftoneTypeCoefficientTable:
            return kMethodCoefficientTable;
        default:
            break;
    }
    const int32_t direct = halftoneType - kHalftoneTypeDirectBase;
    if (direct >= 0 && direct < kMethodCount) return direct;
    return -1;
}

const char *MethodName(int32_t methodIndex) {
    // Listed in the order of the method indices, so a new method needs its name at the same
    // position. A larger kMethodCount without a new name would compile and leave a null entry.
    static const char *const kNames[kMethodCount] = {"ordered-dither",
                                                     "ordered-dither",
                                                     "fixed-threshold diffusion",
                                                     "fixed-threshold diffusion",
                                                     "dot-history diffusion",
                                                     "coefficient-table diffusion",
                                                     "paired-plane diffusion"};
    return methodIndex >= 0 && methodIndex < kMethodCount ? kNames[methodIndex] : "unknown";
}

// Closes each state through the method its slot names, which is why the slot is cleared only after
// its state. With initState at 0 nothing is freed and the blocks are only marked empty.
void HandleReset(HalftoneHandle *handle) {
    for (int32_t i = 0; i < kHalftonePlanes; ++i) {
        if (handle->initState != 0) {
            if (!MemBlockIsEmpty(&handle->states[i])) {
                const MethodDescriptor *method = SlotMethod(handle->slots[i]);
                if (method && method->close) {
                    // A method may own more than the block itself, so its own close comes first;
                    // the plain free is for slots that have none.
                    method->close(&handle->states[i]);
                } else {
                    MemBlockFree(&handle->states[i]);
                }
            }
            if (!MemBlockIsEmpty(&handle->exportBlocks[i])) MemBlockFree(&handle->exportBlocks[i]);
        }
        MemBlockClear(&handle->states[i]);
        MemBlockClear(&handle->exportBlocks[i]);
        handle->slots[i] = {0, 0};
    }
    handle->initState = 0;
    handle->activePlanes = 0;
}

int16_t HT2Open(HalftoneHandle **handle) {
    if (!handle) return ERR_PARAM;
    auto *context = static_cast<HalftoneHandle *>(ContextAlloc(sizeof(HalftoneHandle)));
    if (!context) {
        *handle = nullptr;
        return ERR_NOMEM;
    }
    context->openTag = kHandleOpenTag;
    // Tells HandleReset that the new handle owns nothing yet, so it clears the block fields
    // without reading them as allocations.
    context->initState = 0;
    HandleReset(context);
    *handle = context;
    return 0;
}

int16_t HT2Init(const DriverParams *params, HalftoneHandle *handle) {
    return static_cast<int16_t>(Initialise(params, handle, kInitStatePlanes));
}

int32_t HT2InitComponent(const DriverParams *params, HalftoneHandle *handle) {
    return Initialise(params, handle, kInitStateComponent);
}

// A handle that is null or not open is left to HandleIsOpen to turn away. The reset comes first
// because it needs the slots to release the states, and the tag is cleared before the memory goes
// back.
void HT2Close(HalftoneHandle *handle) {
    if (!HandleIsOpen(handle)) return;
    HandleReset(handle);
    handle->openTag = 0;
    ContextFree(handle);
}

int16_t HT2GetBinParm(uint32_t selector, const DriverParams *params, BinParmRecord *out) {
    if (!out) return ERR_PARAM;
    // Cleared before the remaining checks, so a caller finds zeros after every later failure.
    std::memset(out, 0, sizeof *out);
    if (!params) return ERR_PARAM;
    // Matrix export and plain matrix output succeed with an all-zero record and without reading
    // the print-mode table.
    const int16_t screenMode = INK_PARAM(params, screenMode);
    if (screenMode == kScreenModeExport ||
        ((screenMode == 0 || screenMode == 2) && INK_PARAM(params, matrixOutput) == 1)) {
        return 0;
    }
    ModeRecord record;
    const int16_t status = ReadModeRecord(params, &record);
    if (status != 0) return status;
    out->activePlanes = record.activePlaneCount;
    int32_t deepest = 0;
    for (const HalftonePlaneEntry &plane : record.planes) {
        if (plane.bitsPerDot > deepest) deepest = plane.bitsPerDot;
    }
    // With depths 1, 2 and 0, the per-plane selector returns 1, 2 and 0, while any other selector
    // returns 2, 2 and 0: used planes get the deepest depth and unused ones stay at 0.
    for (int32_t i = 0; i < kHalftonePlanes; ++i) {
        const int32_t own = record.planes[i].bitsPerDot;
        if (selector == HT2_BINPARM_PER_PLANE) {
            out->planes[i].bitsPerDot = static_cast<int16_t>(own);
        } else if (own != 0) {
            out->planes[i].bitsPerDot = static_cast<int16_t>(deepest);
        }
    }
    return 0;
}

// Leaves commonTable untouched, since LoadTables has already put the loaded table there.
void HalftoneCommonFill(const DriverParams *params, int32_t activePlanes, int32_t maxWidth,
                        HalftoneCommon *common) {
    common->reserved = 0;
    common->activePlanes = activePlanes;
    common->inputResolutionX = INK_PARAM(params, inputResolutionX);
    common->inputResolutionY = INK_PARAM(params, inputResolutionY);
    common->outputResolutionX = INK_PARAM(params, outputResolutionX);
    common->outputResolutionY = INK_PARAM(params, outputResolutionY);
    common->sampleBits = kSampleBits;
    common->maxWidth = maxWidth;
    common->bandHeight = INK_PARAM(params, bandHeight);  // unsigned, zero-extended
    common->initialStatus = kInitialStatus;
}

// The table pointers in the result are borrowed and hold only while the set-up tables live. The
// common table comes as its own argument; the one inside `common` is not read here.
MethodInitArgs MethodInitArgsOf(int32_t plane, int32_t methodIndex, const HalftoneCommon &common,
                                const PlaneSetup &setup, const uint8_t *commonTable,
                                MemBlock *planeStates) {
    MethodInitArgs args;
    args.planeIndex = plane;
    args.activePlanes = common.activePlanes;
    args.methodIndex = methodIndex;
    args.inputResolutionX = common.inputResolutionX;
    args.inputResolutionY = common.inputResolutionY;
    args.outputResolutionX = common.outputResolutionX;
    args.outputResolutionY = common.outputResolutionY;
    args.bitsPerDot = setup.bitsPerDot;
    args.levels = setup.levels;
    args.planeFlags = setup.planeFlags;
    args.maxWidth = common.maxWidth;
    args.bandHeight = common.bandHeight;
    args.commonTables = commonTable;
    args.planeTables = static_cast<const uint8_t *>(setup.planeTable.data);
    args.planeStates = planeStates;
    return args;
}

// --- The set-up check --------------------------------------------------------

namespace {

// InitPlaneMethod already turns ERR_SKIP_PLANE into 0, but a component method's status arrives
// unchanged, so it has to be allowed for here.
bool Accepted(int32_t status) { return status >= 0 || status == ERR_SKIP_PLANE; }

// Unused planes are left out, as InitMethods runs no method for them. One used plane with a
// component method is enough to choose HT2InitComponent for the whole mode.
bool UsesComponentMethod(const ModeRecord &record) {
    for (const HalftonePlaneEntry &plane : record.planes) {
        const int32_t method = MethodIndexOfType(plane.halftoneType);
        if (plane.bitsPerDot != 0 && method >= 0 &&
            kMethodTable[method].kind == kMethodKindComponent) {
            return true;
        }
    }
    return false;
}

// What the driver's own set-up answers, on a context of its own.
int32_t DriverSetUpStatus(const DriverParams *params, bool component) {
    HalftoneHandle *handle = nullptr;
    if (HT2Open(&handle) != 0) return ERR_NOMEM;
    const int32_t status = component ? HT2InitComponent(params, handle) : HT2Init(params, handle);
    HT2Close(handle);
    return status;
}

// Passes faults on, counting them.
class CountingSink final : public FaultSink {
  public:
    explicit CountingSink(FaultSink &out) : out_(out) {}
    void Report(const FaultReport &fault) override {
        ++count;
        out_.Report(fault);
    }
    int32_t count = 0;

  private:
    FaultSink &out_;
};

// A stand-in common table checked as the loaders check nodes; frees itself.
class StandIn {
  public:
    explicit StandIn(const HalftoneCheckOptions &options) {
        MemBlockClear(&block_);
        if (options.commonStandIn &&
            CheckedNodeCopy(options.commonStandIn, options.commonStandInSize, &block_) != 0) {
            MemBlockFree(&block_);
        }
    }
    // Frees the block after Diagnose is done; copying is deleted because two copies would free the
    // same block.
    ~StandIn() { MemBlockFree(&block_); }
    StandIn(const StandIn &) = delete;
    StandIn &operator=(const StandIn &) = delete;
    const MemBlock *Block() const { return MemBlockIsEmpty(&block_) ? nullptr : &block_; }

  private:
    MemBlock block_;
};

struct ModeCheck {
    const DriverParams *params;
    const ModeRecord &record;
    bool component;
    const MemBlock *standIn;
    FaultSink &faults;
};

// The loads of the mode with every fault reported, and whether the loaded
// common table holds each plane's tone curve.
LoadOutcome LoadAndReport(const ModeCheck &check, bool curveFound[kHalftonePlanes]) {
    // A plain local will do for a handle here: LoadTables writes only its slots, and no method
    // runs that could leave a state to close.
    HalftoneHandle scratch;
    std::memset(&scratch, 0, sizeof scratch);
    scratch.activePlanes = check.record.activePlaneCount;
    scratch.maxWidth = INK_PARAM(check.params, maxWidth);
    SetUpTables tables;
    std::memset(&tables, 0, sizeof tables);
    SetUpRun run;
    run.keepGoing = true;
    run.faults = &check.faults;
    const LoadOutcome loaded = LoadTables(&scratch, check.record, check.params, run, &tables);
    const auto *common = static_cast<const uint8_t *>(tables.common.commonTable.data);
    for (int32_t plane = 0; plane < kHalftonePlanes; ++plane) {
        int16_t curve[256];
        // Stays false for every plane when the common table did not load, so JudgePlane also looks
        // at commonLoaded before blaming a curve.
        curveFound[plane] = common && ToneCurveFind(common, plane, curve) == 0;
    }
    FreeSetUpTables(&tables);
    return loaded;
}

// The set-up of one plane's method alone, with `common` in place of the
// mode's common table when given.
int32_t SetUpOnePlane(const ModeCheck &check, int32_t plane, const MemBlock *common) {
    HalftoneHandle *handle = nullptr;
    if (HT2Open(&handle) != 0) return ERR_NOMEM;
    // This path goes around Initialise, so it must set initState itself; otherwise HT2Close would
    // leave the method's state unfreed.
    handle->initState = check.component ? kInitStateComponent : kInitStatePlanes;
    handle->formatCode = kNoFormatCode;
    SetUpRun run;
    // No sink is set, because LoadAndReport has already reported the load faults and they would
    // otherwise show up once more for each trial. The status returned is that of the one method.
    run.keepGoing = true;
    run.onlyPlane = plane;
    run.commonStandIn = common;
    const int32_t status = SetUpFromRecord(handle, check.record, check.params, run);
    HT2Close(handle);
    return status;
}

// A paired plane's set-up reads the table of its partner too.
bool CanBeJudged(const ModeCheck &check, const LoadOutcome &loaded, int32_t plane) {
    const int32_t method = loaded.methods[plane];
    if (check.record.planes[plane].bitsPerDot == 0 || method < 0) return false;
    return kMethodTable[method].kind != kMethodKindComponent || !loaded.planeTableMissing;
}

// A refused plane is set up again with the stand-in: when that passes, the
// curves are at fault, else the plane (its table or its entry). Per-plane
// methods read their own curve; the component method reads the whole set.
void JudgePlane(const ModeCheck &check, const LoadOutcome &loaded, bool curveFound, int32_t plane) {
    const bool commonLoaded = loaded.commonLoaded;
    const int32_t status = commonLoaded ? SetUpOnePlane(check, plane, nullptr) : ERR_PARAM;
    if (commonLoaded && Accepted(status)) return;
    if (!commonLoaded && !check.standIn) return;
    const int32_t withStandIn = check.standIn ? SetUpOnePlane(check, plane, check.standIn) : status;
    const int32_t method = loaded.methods[plane];
    const bool seesAll = kMethodTable[method].kind == kMethodKindComponent;
    const bool curvesAtFault =
        commonLoaded && (seesAll ? check.standIn && Accepted(withStandIn) : !curveFound);
    if (curvesAtFault) {
        Report(&check.faults,
               {FaultStage::kHalftoneSetUp, FaultRule::kToneCurveRefused, kBlobTypeHalftone,
                check.record.commonTableId, plane, -1, method},
               status);
    }
    const int32_t planeStatus = commonLoaded && !curvesAtFault ? status : withStandIn;
    if (Accepted(planeStatus)) return;
    const HalftonePlaneEntry &entry = check.record.planes[plane];
    const int32_t tableId = entry.tableId;
    // Every method refuses a doubled-width plane too shallow for its sub-dots.
    const bool tooShallow = DoubledWidthMode(INK_PARAM(check.params, inputResolutionX),
                                             INK_PARAM(check.params, inputResolutionY),
                                             INK_PARAM(check.params, outputResolutionX),
                                             INK_PARAM(check.params, outputResolutionY)) &&
                            !DoubledWidthDepthFits(entry.bitsPerDot);
    // A plane without a table is reported with blob type 0 and id -1, so the fault points at its
    // entry in the mode record and not at a table.
    Report(&check.faults,
           {FaultStage::kHalftoneSetUp,
            tooShallow ? FaultRule::kDoubledWidthDepthShort : FaultRule::kPlaneSetUpRefused,
            tableId != 0 ? kBlobTypeHalftone : 0, tableId != 0 ? tableId : -1, plane, -1, method,
            entry.bitsPerDot},
           planeStatus);
}

void Diagnose(const ModeCheck &check) {
    bool curveFound[kHalftonePlanes];
    const LoadOutcome loaded = LoadAndReport(check, curveFound);
    for (int32_t plane = 0; plane < kHalftonePlanes; ++plane) {
        if (CanBeJudged(check, loaded, plane)) JudgePlane(check, loaded, curveFound[plane], plane);
    }
}

}  // namespace

int32_t HalftoneSetUpCheck(const DriverParams *params, const HalftoneCheckOptions &options,
                           FaultSink &faults) {
    ModeRecord record;
    // The record is looked at only when it was read, but it is cleared so that a failed read
    // leaves no random values in it.
    std::memset(&record, 0, sizeof record);
    const int16_t recordStatus = params ? ModeRecordRead(params, &record) : ERR_PARAM;
    const bool component = recordStatus == 0 && UsesComponentMethod(record);
    // The driver's own path is run first and its answer is what the function returns. The
    // diagnosis only adds reports and does not change the status.
    const int32_t status = DriverSetUpStatus(params, component);
    if (status >= 0) return status;
    // Without a mode record there are no table ids or planes to examine, so this is the single
    // fault reported.
    if (recordStatus != 0) {
        Report(&faults, {FaultStage::kHalftoneSetUp, FaultRule::kModeRecordUnreadable},
               recordStatus);
        return status;
    }
    const StandIn standIn(options);
    CountingSink counted(faults);
    Diagnose({params, record, component, standIn.Block(), counted});
    // Some refusals come from outside the loads and methods, such as inconsistent parameters or a
    // table version above 2. The diagnosis may then find nothing, and this general report keeps
    // the refusal from passing silently.
    if (counted.count == 0) {
        Report(&faults,
               {FaultStage::kHalftoneSetUp, FaultRule::kSetUpRefused, 0, -1, -1, -1,
                component ? 1 : 0},
               status);
    }
    return status;
}

// Loads only the common table and needs no halftone handle. The curve is written into the caller's
// array, so it outlives the table freed at the end.
int32_t HalftonePlaneToneCurve(const DriverParams *params, int32_t plane, int16_t curve[256]) {
    if (!params || !curve) return ERR_PARAM;
    ModeRecord record;
    std::memset(&record, 0, sizeof record);
    int16_t status = ReadModeRecord(params, &record);
    if (status != 0) return status;
    MemBlock common;
    status = CommonTableLoad(record.commonTableId, record.databaseName, params, &common);
    if (status != 0) return status;
    // A load that succeeds but leaves an empty block is answered as a memory failure, as in
    // InitPlaneMethod.
    status = common.data ? ToneCurveFind(static_cast<const uint8_t *>(common.data), plane, curve)
                         : ERR_NOMEM;
    MemBlockFree(&common);
    return status;
}
