// Field access to the caller's DriverParams without assuming alignment: the
// record is packed and may sit at any address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "inkcommon.h"

// Pins the packed layout that the caller's record must have: a field that moves, through lost
// packing or a changed type, stops the build here.
static_assert(offsetof(DriverParams, modelId) == 2);
static_assert(offsetof(DriverParams, screenMode) == 14);
static_assert(offsetof(DriverParams, screenOption) == 16);
static_assert(offsetof(DriverParams, inputResolutionX) == 18);
static_assert(offsetof(DriverParams, outputResolutionY) == 24);
static_assert(offsetof(DriverParams, bandMode) == 26);
static_assert(offsetof(DriverParams, databaseName) == 28);
static_assert(offsetof(DriverParams, colorAdjust) == 48);
static_assert(offsetof(DriverParams, correctionChoice) == 50);
static_assert(offsetof(DriverParams, gamma) == 52);
static_assert(offsetof(DriverParams, cyanBalance) == 56);
static_assert(offsetof(DriverParams, blackBalance) == 62);
static_assert(offsetof(DriverParams, density) == 64);
static_assert(offsetof(DriverParams, rgbOutputMode) == 66);
static_assert(offsetof(DriverParams, modeSelect1) == 94);
static_assert(offsetof(DriverParams, modeSelect2) == 104);
static_assert(offsetof(DriverParams, modeSelect3) == 106);
static_assert(offsetof(DriverParams, modeSelect4) == 108);
static_assert(offsetof(DriverParams, maxWidth) == 124);
static_assert(offsetof(DriverParams, bandHeight) == 126);
static_assert(offsetof(DriverParams, matrixOutput) == 128);
static_assert(offsetof(DriverParams, reserved134) == 134);
static_assert(offsetof(DriverParams, dataDirectory) == 150);
// The offsets alone would miss a change after the start of dataDirectory at 150; the total also
// fixes the 40 bytes from there to the end.
static_assert(sizeof(DriverParams) == 190);

constexpr size_t kDriverParamsSize = 190;

// Reads a field by its offset: ParamField<int16_t>(p, offsetof(...)).
template <typename T>
inline T ParamField(const DriverParams *params, size_t offset) {
    T v;
    // Copying bytes works at any address, where reading through a typed pointer would need
    // alignment. T must have the stored field's size, since nothing here checks it.
    std::memcpy(&v, reinterpret_cast<const uint8_t *>(params) + offset, sizeof v);
    return v;
}

// Takes type and offset from one field name so that they cannot disagree: modelId is read with its
// declared type at offset 2. An array field cannot go through it, as a function cannot return an
// array.
#define INK_PARAM(params, field) \
    ParamField<decltype(DriverParams::field)>((params), offsetof(DriverParams, field))
