// The documented printer model of data/printer-model.json, which every test
// of this folder checks its computations against.
#pragma once

#include <fstream>
#include <nlohmann/json.hpp>

#include "printer_model.h"

namespace modeltest {

inline const pm::PrinterModel &Model() {
    static const pm::PrinterModel model = pm::PrinterModel::LoadFile(PRINTER_MODEL_PATH);
    return model;
}

// The model file itself, for tests that spoil or inline it.
inline nlohmann::json ModelJson() {
    std::ifstream in(PRINTER_MODEL_PATH);
    return nlohmann::json::parse(in);
}

}  // namespace modeltest
