#include "coefficient_plane.h"

#include <stdexcept>
#include <vector>

#include "halftone_tables.h"
#include "inkscreen.h"
#include "method.h"
#include "platform.h"
#include "table_store.h"

namespace quality {

namespace {

constexpr uint8_t kFlatInput = 128;  // any input but 0, which never prints

int BitsOf(int dotLevels) { return dotLevels == 2 ? 1 : dotLevels <= 4 ? 2 : 4; }

// The method reads its nodes checked and in host order, as the loader leaves them.
dbw::Bytes Loaded(dbw::Bytes node) {
    if (HostIsBigEndian()) NodeCheck(node.data(), static_cast<uint32_t>(node.size()), true);
    return node;
}

// Every input level prints `tone`, so the flat field needs no further curve.
dbw::Bytes FlatCurveSet(int16_t sixteenths) {
    return Loaded(dbw::ToneCurveSetNode({dbw::ToneCurve(256, sixteenths)}).Serialize());
}

class MethodPlane {
  public:
    MethodPlane(const dbw::CoefficientTable &table, FlatTone tone, int width)
        : method_(kMethodTable[INK_METHOD_COEFFICIENT_TABLE]),
          common_(FlatCurveSet(tone.sixteenths)),
          table_(Loaded(dbw::CoefficientTableNode(table).Serialize())) {
        MethodInitArgs args{};
        args.methodIndex = INK_METHOD_COEFFICIENT_TABLE;
        args.activePlanes = 1;
        args.inputResolutionX = args.inputResolutionY = 600;
        args.outputResolutionX = args.outputResolutionY = 600;
        args.bitsPerDot = BitsOf(tone.dotLevels);
        args.levels = tone.dotLevels;
        args.maxWidth = width;
        args.commonTables = common_.data();
        args.planeTables = table_.data();
        args.planeStates = states_;
        if (method_.init(&args, &states_[0]) != 0)
            throw std::runtime_error("the coefficient-table method refuses the table");
    }
    ~MethodPlane() { method_.close(&states_[0]); }
    MethodPlane(const MethodPlane &) = delete;
    MethodPlane &operator=(const MethodPlane &) = delete;

    void Line(const uint8_t *src, uint8_t *dst, int width, int y) {
        method_.binarize(src, dst, width, 0, y, 1, &states_[0]);
    }

  private:
    const MethodDescriptor &method_;
    dbw::Bytes common_, table_;
    MemBlock states_[kHalftonePlanes]{};
};

// Code of dot x of a line of `bits`-bit dots, the first dot in the top bits.
int CodeAt(const std::vector<uint8_t> &line, int x, int bits) {
    const int bit = x * bits;
    return (line[size_t(bit / 8)] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
}

}  // namespace

Field PrintFlat(const dbw::CoefficientTable &table, FlatTone tone, int size) {
    MethodPlane plane(table, tone, size);
    const int bits = BitsOf(tone.dotLevels);
    const std::vector<uint8_t> input(size_t(size), kFlatInput);
    std::vector<uint8_t> line(size_t(size * bits + 7) / 8 + 1);
    Field printed(size, size);
    for (int y = 0; y < size; ++y) {
        plane.Line(input.data(), line.data(), size, y);
        for (int x = 0; x < size; ++x)
            printed.At(x, y) = 1 - double(CodeAt(line, x, bits)) / (tone.dotLevels - 1);
    }
    return printed;
}

}  // namespace quality
