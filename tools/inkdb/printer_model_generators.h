// Tables computed from the printer model (tools/printer_model): the node
// sources "separation" and "correction" of colour tables, and the array
// generator "printerToneCurve" of halftone tone curves. Each names its
// model with "model": a path to a printer-model JSON file or the model
// itself as an inline object.
//
//   {"id": 1510, "separation": {"model": "printer-model.json", "inks": 4}}
//   {"id": 1500, "correction": {"model": "printer-model.json", "style": "vivid"}}
//   {"generator": "printerToneCurve", "model": "printer-model.json", "ink": 3,
//    "aim": "coverage"}
//
// A model path is relative to the directory of the description file that
// names it: `inkdb build` resolves every such path before building
// (ResolvePrinterModelPaths); a description built directly from JSON reads
// relative paths from the current directory.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "container_writer.h"

namespace inkdb {

// Planar node data of a "separation" source {"model", "inks": 4 | 6 | 7} at
// the grid positions; throws DescriptionError naming `where`.
dbw::Bytes SeparationSourceNodes(const nlohmann::json &source,
                                 const std::vector<uint8_t> &positions, const std::string &where);

// Planar node data (3 channels) of a "correction" source {"style":
// "neutral" | "vivid" | "soft", "model" (optional; checked, not read by the
// styles)}; throws DescriptionError naming `where`.
dbw::Bytes CorrectionSourceNodes(const nlohmann::json &source,
                                 const std::vector<uint8_t> &positions, const std::string &where);

// `description` with every relative model path of the sources and
// generators above joined to `baseDirectory`. Nothing else changes; a model
// given inline stays as it is.
nlohmann::json ResolvePrinterModelPaths(nlohmann::json description,
                                        const std::string &baseDirectory);

}  // namespace inkdb
