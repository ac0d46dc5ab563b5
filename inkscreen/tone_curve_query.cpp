// A plane's tone curve as the set-up finds it, for the tools that judge what
// a plane prints against what its curve asks.
#include <cstring>

#include "inkscreen_tooling.h"
#include "print_mode.h"
#include "table_store.h"

int32_t HalftonePlaneToneCurve(const DriverParams *params, int32_t plane, int16_t curve[256]) {
    if (!params || !curve) return ERR_PARAM;
    // The same version rule as the set-up: a table it cannot read is refused.
    const int32_t version = ModeTableVersion(params);
    if (version < 0 || version > 2) return ERR_PARAM;
    ModeRecord record;
    std::memset(&record, 0, sizeof record);
    int16_t status = ModeRecordRead(params, &record);
    if (status != 0) return status;
    MemBlock common;
    status = CommonTableLoad(record.commonTableId, record.databaseName, params, &common);
    if (status != 0) return status;
    status = common.data ? ToneCurveFind(static_cast<const uint8_t *>(common.data), plane, curve)
                         : ERR_NOMEM;
    MemBlockFree(&common);
    return status;
}
