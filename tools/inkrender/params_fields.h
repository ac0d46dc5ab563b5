// The DriverParams fields a driver sets, by name: the keys of a preset's
// "params" and the command-line flags that override them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "inkcommon.h"

namespace inkrender {

struct ParamField {
    const char *name;  // DriverParams field name, e.g. "modeSelect1"
    const char *flag;  // command-line flag without dashes, e.g. "mode-select1"
    size_t offset;
    bool isUnsigned;  // bandHeight is 16-bit unsigned, the others signed
    const char *help;
};

const std::vector<ParamField> &ParamFields();
// Null when `name` is no settable field.
const ParamField *FindParamField(const std::string &name);

// Stores `value` into the field; throws std::out_of_range when it does not
// fit the field's 16 bits.
void SetParam(DriverParams &params, const ParamField &field, long value);
int GetParam(const DriverParams &params, const ParamField &field);

}  // namespace inkrender
