// The halftone context: open, set-up for a print mode, reset and close, and
// the dot-depth query that needs no context.
#include <cstring>

#include "driver_params.h"
#include "handle.h"
#include "print_mode.h"
#include "table_store.h"

namespace {

constexpr int16_t kScreenModeExport = 256;
constexpr int32_t kSampleBits = 8;
constexpr int32_t kInitialStatus = -128;

// Set-up records of one initialisation; the tables live only as long.
struct SetUpTables {
    HalftoneCommon common;
    PlaneSetup planes[kHalftonePlanes];
};

void FreeSetUpTables(SetUpTables *tables) {
    MemBlockFree(&tables->common.commonTable);
    for (PlaneSetup &plane : tables->planes) MemBlockFree(&plane.planeTable);
    std::memset(tables, 0, sizeof *tables);
}

// The print-mode record, refusing tables whose version cannot be read or is
// not one this library knows (the lookup's own status is not passed on).
int16_t ReadModeRecord(const DriverParams *params, ModeRecord *record) {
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
    if (!method.exportTable) {
        method.close(state);
        return ERR_PARAM;
    }
    if (MemBlockAlloc(bytes, &handle->exportBlocks[plane]) != 0) {
        method.close(state);
        return ERR_NOMEM;
    }
    const int32_t status = method.exportTable(MemBlockLock(&handle->exportBlocks[plane]), state);
    method.close(state);
    return status;
}

int32_t InitPlaneMethod(HalftoneHandle *handle, int32_t plane, const SetUpTables &tables) {
    const MethodDescriptor &method = kMethodTable[handle->slots[plane].methodIndex];
    if (!method.init || !method.close) return ERR_PARAM;  // method not available
    const auto *commonTable = static_cast<const uint8_t *>(tables.common.commonTable.data);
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
    return r == ERR_SKIP_PLANE ? 0 : r;
}

int32_t InitComponentMethod(HalftoneHandle *handle, int32_t plane, SetUpTables *tables) {
    if (handle->initState == kInitStatePlanes) return ERR_COMPONENT_ONLY;
    const MethodDescriptor &method = kMethodTable[handle->slots[plane].methodIndex];
    if (!method.initComponent || !method.close) return ERR_PARAM;  // method not available
    return method.initComponent(plane, &tables->common, tables->planes, &handle->states[plane]);
}

// Loads each plane's table and maps its type; every entry is read, used or not.
int32_t MapPlanes(HalftoneHandle *handle, const ModeRecord &record, const DriverParams *params,
                  SetUpTables *tables) {
    for (int32_t i = 0; i < kHalftonePlanes; ++i) {
        const HalftonePlaneEntry &entry = record.planes[i];
        PlaneSetup &setup = tables->planes[i];
        setup.reserved = 0;
        setup.bitsPerDot = entry.bitsPerDot;
        setup.levels = entry.levels;
        setup.planeFlags = PlaneFlagsOf(entry, params);
        if (entry.tableId != 0) {
            const int16_t status =
                PlaneTableLoad(entry.tableId, record.databaseName, params, &setup.planeTable);
            if (status != 0) return status;
        }
        const int32_t methodIndex = MethodIndexOfType(entry.halftoneType);
        if (methodIndex < 0) return ERR_PARAM;
        handle->slots[i] = {methodIndex, entry.bitsPerDot};
    }
    return 0;
}

int32_t InitMethods(HalftoneHandle *handle, SetUpTables *tables) {
    for (int32_t i = 0; i < kHalftonePlanes; ++i) {
        if (tables->planes[i].bitsPerDot == 0) continue;
        int32_t status;
        switch (kMethodTable[handle->slots[i].methodIndex].kind) {
            case kMethodKindPlane:
                status = InitPlaneMethod(handle, i, *tables);
                break;
            case kMethodKindComponent:
                status = InitComponentMethod(handle, i, tables);
                break;
            default:
                status = ERR_PARAM;
        }
        if (status != 0) return status;
    }
    return 0;
}

int32_t SetUpPlanes(HalftoneHandle *handle, const DriverParams *params) {
    ModeRecord record;
    const int16_t status = ReadModeRecord(params, &record);
    if (status != 0) return status;
    handle->activePlanes = record.activePlaneCount;
    handle->maxWidth = INK_PARAM(params, maxWidth);

    SetUpTables tables;
    std::memset(&tables, 0, sizeof tables);
    int32_t result = CommonTableLoad(record.commonTableId, record.databaseName, params,
                                     &tables.common.commonTable);
    if (result == 0) {
        HalftoneCommonFill(params, handle->activePlanes, handle->maxWidth, &tables.common);
        result = MapPlanes(handle, record, params, &tables);
    }
    if (result == 0) result = InitMethods(handle, &tables);
    if (result == 0 && INK_PARAM(params, screenMode) == kScreenModeExport) {
        handle->activePlanes = 1;
    }
    FreeSetUpTables(&tables);
    return result;
}

bool ParamsConsistent(const DriverParams *params) {
    if (INK_PARAM(params, screenMode) == kScreenModeExport &&
        INK_PARAM(params, matrixOutput) == 1) {
        return false;
    }
    return INK_PARAM(params, bandMode) == 1 || INK_PARAM(params, bandHeight) == 0;
}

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
    handle->initState = initState;
    handle->formatCode = kNoFormatCode;
    const int32_t result =
        (params && ParamsConsistent(params)) ? SetUpPlanes(handle, params) : ERR_PARAM;
    if (result != 0) {
        HandleReset(handle);
        return result;
    }
    return InitResult(handle);
}

}  // namespace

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

int32_t MethodIndexOfType(int32_t halftoneType) {
    switch (halftoneType) {
        case 0:
        case 256:
            return 0;
        case 1:
            return 2;
        case 2:
            return 1;
        case 3:
            return 3;
        case 5:
            return 4;
        case 7:
            return 5;
        default:
            break;
    }
    if (halftoneType >= 300 && halftoneType - 300 < kMethodCount) return halftoneType - 300;
    return -1;
}

void HandleReset(HalftoneHandle *handle) {
    for (int32_t i = 0; i < kHalftonePlanes; ++i) {
        if (handle->initState != 0) {
            if (!MemBlockIsEmpty(&handle->states[i])) {
                const MethodDescriptor *method = SlotMethod(handle->slots[i]);
                if (method && method->close) {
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

void HT2Close(HalftoneHandle *handle) {
    if (!HandleIsOpen(handle)) return;
    HandleReset(handle);
    handle->openTag = 0;
    ContextFree(handle);
}

int16_t HT2GetBinParm(uint32_t selector, const DriverParams *params, BinParmRecord *out) {
    if (!out) return ERR_PARAM;
    std::memset(out, 0, sizeof *out);
    if (!params) return ERR_PARAM;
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
