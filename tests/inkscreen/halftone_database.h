// Databases for the halftone framework tests: a print-mode table for model 0
// and halftone tables, written to a temporary directory.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "container.h"
#include "halftone_tables.h"
#include "mode_table_writer.h"
#include "temp_database.h"

namespace htdb {

// Turns print-mode records and halftone blobs held in memory into one temporary database; ids are
// the only link between a record or plane and its blob, so both sides must use the same numbers.
constexpr uint16_t kCommonTableId = 1;
constexpr int32_t kTypeDotHistory = 5;

struct Tables {
    std::vector<dbw::ModeRecordRecipe> records;
    std::vector<std::pair<uint16_t, dbw::Bytes>> halftone;
    uint32_t version = 1;
};

// Checks nothing itself: a plane whose tableId has no entry in halftone is passed on to the writer
// as it stands.
inline std::unique_ptr<testdb::TempDatabase> Write(const Tables &tables) {
    dbw::ModeTableRecipe recipe;
    recipe.version = tables.version;
    recipe.records = tables.records;
    dbw::DatabaseWriter writer;
    writer.Add(kBlobTypeModes, 1000, dbw::WriteModeTable(recipe));
    for (const auto &[id, bytes] : tables.halftone) writer.Add(kBlobTypeHalftone, id, bytes);
    return std::make_unique<testdb::TempDatabase>(writer);
}

// The defaults give a plain dot-history plane with no flag set.
inline dbw::PlaneRecipe Plane(int32_t bitsPerDot, int32_t levels, int32_t tableId,
                              int32_t halftoneType = kTypeDotHistory, int32_t flags = 0) {
    dbw::PlaneRecipe plane;
    plane.bitsPerDot = bitsPerDot;
    plane.levels = levels;
    plane.tableId = tableId;
    plane.halftoneType = halftoneType;
    plane.flags = flags;
    return plane;
}

// Curves for all eight planes.
inline dbw::Bytes CommonTable(const std::vector<dbw::ToneCurve> &curves) {
    return dbw::ToneCurveSetNode(curves).Serialize();
}

}  // namespace htdb
