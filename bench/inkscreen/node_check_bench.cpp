// The node check on a hostile table: the root's K child items all name one
// child of K items. Each distinct node is checked once, so the time grows
// with the table's size (about 16 K bytes), not with K squared; the
// byte-order conversion is timed too, on the table stored the other way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "byte_order.h"
#include "formats/halftone_node_format.h"
#include "table_store.h"

namespace {

std::vector<uint8_t> FanTable(uint32_t k, bool foreign) {
    const uint32_t child = 16 + 8 * k;
    std::vector<uint8_t> b(child + 16 + 8 * k);
    auto word = [&](uint32_t at, uint32_t v) {
        StoreHost<uint32_t>(b.data() + at, v);
        if (foreign) std::reverse(b.begin() + at, b.begin() + at + 4);
    };
    auto node = [&](uint32_t at, uint32_t tag, bool sameValue) {
        word(at, kNodeMagic);
        word(at + 4, static_cast<uint32_t>(b.size()) - at);
        word(at + 8, k);
        word(at + 12, 0);
        for (uint32_t i = 0; i < k; ++i) {
            word(at + 16 + 8 * i, tag);
            word(at + 20 + 8 * i, sameValue ? child : i);
        }
    };
    node(0, kTagChild, true);
    node(child, kTagInteger, false);
    return b;
}

void BM_NodeCheckFanTable(benchmark::State &state) {
    const auto k = static_cast<uint32_t>(state.range(0));
    const bool convert = state.range(1) != 0;
    const std::vector<uint8_t> table = FanTable(k, convert);
    std::vector<uint8_t> copy;
    for (auto _ : state) {
        copy = table;
        if (NodeCheck(copy.data(), static_cast<uint32_t>(copy.size()), convert) != 0) {
            state.SkipWithError("the fan table was refused");
            break;
        }
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(table.size()));
}

BENCHMARK(BM_NodeCheckFanTable)
    ->ArgNames({"items", "convert"})
    ->ArgsProduct({{1 << 12, 21000, 1 << 16}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
