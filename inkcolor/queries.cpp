// Identification data of the colour set-up: the print-mode record's search
// keys, profile name and result word, or those of the extended record when
// the print-mode table announces one. The caller matches them to its own
// profiles; the library never uses them itself.
#include <cstdint>
#include <cstring>

#include "byte_order.h"
#include "color_context.h"
#include "inkcolor.h"

namespace {

struct SearchValues {
    uint32_t key;
    uint32_t key2;
};

void FillSearchData(SearchData *out, SearchValues values) {
    out->searchKey[0] = static_cast<uint8_t>(values.key >> 24);
    out->searchKey[1] = static_cast<uint8_t>(values.key >> 16);
    out->searchKey[2] = static_cast<uint8_t>(values.key >> 8);
    out->searchKey[3] = static_cast<uint8_t>(values.key);
    out->searchKey2High = static_cast<uint16_t>(values.key2 >> 16);
    out->searchKey2Low = static_cast<uint16_t>(values.key2);
}

bool UsesExtendedRecord(const ColorContext *ctx) { return ctx->setup.hasExtendedRecord == 1; }

// The loader keeps the extended record's keys and result in host order.
uint32_t ExtendedWord(const ColorContext *ctx, int offset) {
    return LoadHost<uint32_t>(ctx->setup.extendedRecord + offset);
}

}  // namespace

extern "C" INK_API int32_t WC4GetSearchDataC(ColorContext *ctx, SearchData *out,
                                             int32_t /*unused*/) {
    if (ctx == nullptr || out == nullptr) return ERR_PARAM;
    FillSearchData(out, {ctx->setup.record.searchKey, ctx->setup.record.searchKey2});
    return static_cast<int32_t>(ctx->setup.record.searchResult);
}

extern "C" INK_API int32_t WC4GetSearchData(ColorContext *ctx, SearchData *out, int32_t unused) {
    if (ctx == nullptr || out == nullptr) return ERR_PARAM;
    if (!UsesExtendedRecord(ctx)) return WC4GetSearchDataC(ctx, out, unused);
    FillSearchData(out, {ExtendedWord(ctx, kExtendedSearchKeyOffset),
                         ExtendedWord(ctx, kExtendedSearchKey2Offset)});
    return static_cast<int32_t>(ExtendedWord(ctx, kExtendedSearchResultOffset));
}

extern "C" INK_API int32_t WC4GetProfileNameC(ColorContext *ctx, char name[24],
                                              int32_t /*unused*/) {
    if (ctx == nullptr || name == nullptr) return ERR_PARAM;
    std::memcpy(name, ctx->setup.record.profileName, kProfileNameSize);
    return static_cast<int32_t>(ctx->setup.record.searchResult);
}

extern "C" INK_API int32_t WC4GetProfileName(ColorContext *ctx, char name[24], int32_t unused) {
    if (ctx == nullptr || name == nullptr) return ERR_PARAM;
    if (!UsesExtendedRecord(ctx)) return WC4GetProfileNameC(ctx, name, unused);
    std::memcpy(name, ctx->setup.extendedRecord + kExtendedProfileNameOffset, kProfileNameSize);
    return static_cast<int32_t>(ExtendedWord(ctx, kExtendedSearchResultOffset));
}
