/*
 * Turns a plane or tone curve that has already been refused into one phrase saying why. Table
 * bytes are first reduced to a TableShape, by walking a node or by reading a compact layout's
 * header or size, and the checks then compare that shape and the plane entry with what the method
 * reads. Each check returns an empty string when it finds nothing, and the first text that is not
 * empty wins, so the order of the checks decides which of several faults is named. When none
 * speaks, a general sentence is returned, so the caller never gets an empty text.
 */
#include "halftone_fault_words.h"

#include <algorithm>

#include "byte_order.h"
#include "container.h"
#include "formats/halftone_node_format.h"
#include "halftone_tables.h"
#include "inkscreen_tooling.h"

namespace inkdb {

namespace {

// Depth limit handed to the node walk. The shape itself needs only the top node and its direct
// children.
constexpr int kMaxNodeDepth = 16;
constexpr int32_t kDitherSide = 8;
constexpr size_t kCompactHeaderBytes = 8;
constexpr int16_t kCompactMatrixSet = 0;
constexpr int16_t kCompactHistoryTables = 2;
constexpr int32_t kCurveValues = 256;
// 512 bytes per curve, the unit by which CommonTableShape splits a table of plain curves.
constexpr size_t kCurveBytes = 2 * kCurveValues;  // 16-bit values
constexpr char kMatrixNodeName[] = "HTDTM000";
constexpr char kHistoryNodeName[] = "HTMDTBL000";
constexpr char kCurveNodeName[] = "HTTRC000";

// Only exactly 1 takes the singular, so zero reads "0 values".
std::string Plural(int64_t n, const char *unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

// What a table is, as its reader sees it.
struct TableShape {
    // Goes into messages after "is", so it carries its own article where it needs one.
    std::string kind;  // "a HTNOISE000 node", "compact dot-history tables", ...
    std::string node;  // the node's name, or that of the node a compact layout becomes
    // Set only when width, height and count were really read; while it is false those three are
    // just zeros and must not be judged.
    bool matrices = false;
    int32_t width = 0, height = 0, count = 0;
    bool curveSet = false;
    // Holds the plane id of each curve, in table order. For a node it runs parallel to
    // curveIntegers and curveValues; for plain curves those two stay empty.
    std::vector<int32_t> curvePlanes;
    // Of each curve node: its integers (plane id, 0, 0, top) and its value count.
    std::vector<std::vector<int32_t>> curveIntegers;
    // Counts the array elements seen in each curve, not the values themselves.
    std::vector<int32_t> curveValues;
};

// Walks a node for the integers of its top node and the plane ids of the
// tone curves among its children.
class ShapeReader final : public NodeVisitor {
  public:
    bool BeginNode(const char *name, uint32_t length) override {
        // Depth is 1 inside the top node and 2 inside its children. EndNode must undo this for
        // each node, or later siblings would be taken for grandchildren.
        ++depth_;
        if (depth_ == 1) top_.assign(name, length);
        // Decided anew for each child, so integers and elements of a child that is no curve are
        // not added to the curve before it.
        if (depth_ == 2) {
            childIsCurve_ = std::string(name, length) == kCurveNodeName;
            // Both lists grow together, before any content arrives, so that back() in Integer and
            // Element exists and means this curve, even if the curve turns out to be empty.
            if (childIsCurve_) {
                curveIntegers_.emplace_back();
                curveValues_.push_back(0);
            }
        }
        return true;
    }
    void EndNode() override { --depth_; }
    void Integer(int32_t value) override {
        if (depth_ == 1) topIntegers_.push_back(value);
        // The depth test keeps out the integers of nodes nested inside a curve.
        if (depth_ == 2 && childIsCurve_) curveIntegers_.back().push_back(value);
    }
    bool BeginArray(uint32_t) override { return true; }
    void Element(int32_t) override {
        if (depth_ == 2 && childIsCurve_) ++curveValues_.back();
    }
    void EndArray() override {}

    TableShape Shape() const {
        TableShape shape;
        shape.kind = "a " + top_ + " node";
        shape.node = top_;
        // A matrix node with fewer than three integers still keeps its name and kind, but its
        // dimensions are left unjudged.
        shape.matrices = top_ == kMatrixNodeName && topIntegers_.size() >= 3;
        if (shape.matrices) {
            shape.width = topIntegers_[0];
            shape.height = topIntegers_[1];
            shape.count = topIntegers_[2];
        }
        shape.curveSet = !curveIntegers_.empty();
        for (const std::vector<int32_t> &integers : curveIntegers_) {
            // A curve without integers gets plane -1 instead of being skipped, which keeps the
            // three curve lists aligned by index.
            shape.curvePlanes.push_back(integers.empty() ? -1 : integers[0]);
        }
        shape.curveIntegers = curveIntegers_;
        shape.curveValues = curveValues_;
        return shape;
    }

  private:
    int depth_ = 0;
    std::string top_;
    std::vector<int32_t> topIntegers_;
    bool childIsCurve_ = false;
    std::vector<std::vector<int32_t>> curveIntegers_;
    std::vector<int32_t> curveValues_;
};

bool IsNode(const dbw::Bytes &blob) {
    // The size test comes first, so the magic number is never read past the end of a short blob.
    return blob.size() >= kNodeHeaderSize && LoadLe32(blob.data()) == kNodeMagic;
}

bool NodeShape(const dbw::Bytes &blob, TableShape *shape) {
    // The caller's bytes stay scrambled as stored, and the shape keeps no pointers into this copy.
    dbw::Bytes copy = blob;  // the walk unscrambles in place
    ShapeReader reader;
    // On failure `shape` is left untouched and the caller falls back to wording that needs no
    // shape.
    if (!HalftoneNodeWalk(copy.data(), static_cast<uint32_t>(copy.size()), kMaxNodeDepth, reader)) {
        return false;
    }
    *shape = reader.Shape();
    return true;
}

// A plane table: a node, or a compact header (kind, width, height, count).
bool PlaneTableShape(const dbw::Bytes &blob, TableShape *shape) {
    if (IsNode(blob)) return NodeShape(blob, shape);
    if (blob.size() < kCompactHeaderBytes) return false;
    // Four signed 16-bit little-endian fields at byte offsets 0, 2, 4 and 6.
    const auto header = [&](int i) { return static_cast<int16_t>(LoadLe16(blob.data() + 2 * i)); };
    // Only the kind is taken for dot-history tables; `matrices` stays false, so MatrixFault has
    // nothing to say about them.
    if (header(0) == kCompactHistoryTables) {
        shape->kind = "compact dot-history tables";
        shape->node = kHistoryNodeName;
        return true;
    }
    if (header(0) != kCompactMatrixSet) return false;
    shape->kind = "compact matrices";
    shape->node = kMatrixNodeName;
    shape->matrices = true;
    shape->width = header(1);
    shape->height = header(2);
    shape->count = header(3);
    return true;
}

// A common table: a node, or plain curves for planes 0 onwards.
bool CommonTableShape(const dbw::Bytes &blob, TableShape *shape) {
    if (IsNode(blob)) return NodeShape(blob, shape);
    // An empty blob needs its own test, since 0 is a multiple of 512 and would pass as a set of no
    // curves.
    if (blob.empty() || blob.size() % kCurveBytes != 0) return false;
    const auto curves = static_cast<int32_t>(blob.size() / kCurveBytes);
    shape->kind = Plural(curves, "plain tone curve");
    shape->curveSet = true;
    // Plain curves carry no ids, so position is the plane: 1024 bytes make two curves, for planes
    // 0 and 1.
    for (int32_t p = 0; p < curves; ++p) shape->curvePlanes.push_back(p);
    return true;
}

// Tests the bit depth before the levels, so the shift below only sees 1, 2, 4 or 8. For example, 5
// levels at 2 bits exceed 1 << 2 = 4 and give "5 levels do not fit 2 bits per dot, which hold at
// most 4".
std::string DotDepthFault(const HalftonePlaneEntry &e) {
    const int32_t bits = e.bitsPerDot;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8) {
        return "a plane prints 1, 2, 4 or 8 bits per dot, not " + std::to_string(bits);
    }
    if (e.levels < 2) return "a plane prints at least 2 levels, not " + std::to_string(e.levels);
    const int32_t most = 1 << bits;
    if (e.levels > most) {
        return Plural(e.levels, "level") + " do not fit " + Plural(bits, "bit") + " per dot, " +
               (bits == 1 ? "which holds" : "which hold") + " at most " + std::to_string(most);
    }
    return "";
}

bool IsOrderedDither(int32_t method) {
    return method == kMethodOrderedDither || method == kMethodOrderedDitherAlternate;
}

// The plane table each method reads: the node it opens (a compact layout
// becomes one).
struct MethodTable {
    int32_t method;
    const char *what;
    // A row with a single name leaves the second pointer null, so readers must test it before
    // comparing.
    const char *nodes[2];
};

constexpr MethodTable kMethodTables[] = {
    {kMethodOrderedDither, "a matrix table (HTDTM000, or compact matrices)", {kMatrixNodeName}},
    {kMethodOrderedDitherAlternate,
     "a matrix table (HTDTM000, or compact matrices)",
     {kMatrixNodeName}},
    {kMethodDotHistory,
     "dot-history tables (HTMDTBL000, or compact dot-history tables)",
     {kHistoryNodeName}},
    {kMethodCoefficientTable, "a coefficient table (HTEDCOFTBL000)", {"HTEDCOFTBL000"}},
    {kMethodPairedPlane,
     "a paired-plane table (HTEDSEPTBL000 or HTEDSEPTBL001)",
     {"HTEDSEPTBL000", "HTEDSEPTBL001"}},
};

// One matching name is enough. A method without a row in kMethodTables yields no fault, because
// nothing is known here about the table it reads.
std::string TableKindFault(int32_t method, const TableShape &shape, const std::string &table) {
    for (const MethodTable &m : kMethodTables) {
        if (m.method != method) continue;
        for (const char *node : m.nodes) {
            if (node && shape.node == node) return "";
        }
        return std::string(MethodName(method)) + " reads " + m.what + ", and " + table + " is " +
               shape.kind;
    }
    return "";
}

// Expects an ordered-dither method, which the caller checks; other methods are not held to 8 x 8.
// The side is judged before the count, so a table wrong in both is reported for its size.
std::string MatrixFault(const TableShape &shape, const std::string &table) {
    if (!shape.matrices) return "";
    if (shape.width != kDitherSide || shape.height != kDitherSide) {
        return "ordered dither takes 8 x 8 matrices, and " + table + " holds " +
               std::to_string(shape.width) + " x " + std::to_string(shape.height) + " ones";
    }
    if (shape.count != 1) {
        return "ordered dither takes one matrix, and " + table + " holds " +
               std::to_string(shape.count);
    }
    return "";
}

// The kernels of ordered dither: 1 bit per dot from the plain matrix at
// equal resolutions, 2 bits per dot in doubled-width output.
std::string DitherKernelFault(const RefusedPlane &plane) {
    // The output width picks the rule: doubled width looks only at the bit depth, while equal
    // resolutions also need planeVariant 0.
    const HalftonePlaneEntry &e = plane.entry;
    if (plane.doubledWidth) {
        return e.bitsPerDot == 2 ? ""
                                 : "ordered dither in doubled-width output prints 2 bits per dot";
    }
    if (e.bitsPerDot != 1) return "ordered dither at equal resolutions prints 1 bit per dot";
    if (e.planeVariant != 0) {
        return "planeVariant " + std::to_string(e.planeVariant) +
               " widens the matrix for doubled-width output";
    }
    return "";
}

// A tone curve node holds its plane id, 0, 0, the top value and 256 values.
std::string CurveFormFault(const std::vector<int32_t> &integers, int32_t values) {
    const bool rangeRead = integers.size() == 4 && integers[1] == 0 && integers[2] == 0 &&
                           integers[3] == dbw::kToneCurveHighest;
    // The text lists what follows the plane id, so the loop starts at 1. Integers 3, 0, 5 read as
    // "0, 5", and a curve holding only its id, or no integers, reads as "nothing".
    if (!rangeRead) {
        std::string held;
        for (size_t i = 1; i < integers.size(); ++i)
            held += (i == 1 ? "" : ", ") + std::to_string(integers[i]);
        return "its range reads " + (held.empty() ? std::string("nothing") : held) +
               ", where a tone curve holds 0, 0, " + std::to_string(dbw::kToneCurveHighest);
    }
    if (values != kCurveValues) {
        return "it holds " + Plural(values, "value") + ", not " + std::to_string(kCurveValues);
    }
    return "";
}

}  // namespace

// With duplicate ids the earliest entry wins. The pointer refers into `entries` and holds only as
// long as that vector is neither changed nor destroyed.
const dbw::Bytes *FindHalftoneTable(const std::vector<dbw::BlobEntry> &entries, int32_t id) {
    for (const dbw::BlobEntry &e : entries) {
        if (e.type == kBlobTypeHalftone && e.id == id) return &e.data;
    }
    return nullptr;
}

// Goes from the plane entry alone, to the kind of table, to its matrices, to the dither kernel.
// The kind must come before the matrices, so that a table of the wrong sort is not blamed for its
// dimensions.
std::string PlaneRefusalText(const RefusedPlane &plane) {
    const std::string depth = DotDepthFault(plane.entry);
    if (!depth.empty()) return depth;
    const std::string table = "halftone table " + std::to_string(plane.entry.tableId);
    TableShape shape;
    // A missing or unreadable table skips the shape checks, but the kernel check below still runs,
    // as it needs only the entry.
    if (plane.table && PlaneTableShape(*plane.table, &shape)) {
        const std::string kind = TableKindFault(plane.method, shape, table);
        if (!kind.empty()) return kind;
        const std::string matrix = IsOrderedDither(plane.method) ? MatrixFault(shape, table) : "";
        if (!matrix.empty()) return matrix;
    }
    // A plane that hands its matrices out is not held to the kernels' bit depths, though
    // MatrixFault above has still judged its table.
    if (IsOrderedDither(plane.method) && !plane.exportsMatrices) {
        const std::string kernel = DitherKernelFault(plane);
        if (!kernel.empty()) return kernel;
    }
    return plane.table ? "the method does not take " + table + " with this entry"
                       : "the method does not take this entry";
}

std::string CurveRefusalText(const dbw::Bytes *commonTable, int32_t method, int32_t plane) {
    TableShape shape;
    // For a method that sees all planes the fault is not pinned to one plane's curve, so the
    // general sentence is used.
    if (commonTable && CommonTableShape(*commonTable, &shape) && !MethodSeesAllPlanes(method)) {
        if (!shape.curveSet) return "the table is " + shape.kind + ", not a tone curve set";
        const std::vector<int32_t> &planes = shape.curvePlanes;
        // Finds the first curve with this plane id; its position then selects the matching
        // integers and value count.
        const auto found = std::find(planes.begin(), planes.end(), plane);
        if (found == planes.end()) return "not in the table";
        const auto index = static_cast<size_t>(found - planes.begin());
        // False for plain curves, which have no integers to judge; being in the table is all that
        // can be checked for them.
        if (index < shape.curveIntegers.size()) {
            const std::string form =
                CurveFormFault(shape.curveIntegers[index], shape.curveValues[index]);
            if (!form.empty()) return form;
        }
    }
    return std::string("the ") + MethodName(method) + " set-up does not take it";
}

}  // namespace inkdb
