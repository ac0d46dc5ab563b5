/*
 * Loads a print mode's ink table from a container file and converts RGB rows through it in two
 * independent ways. LoadInkGrid finds the table's entry, decodes it and reorders its planes so
 * that a node's channels lie side by side, the layout both converters start from. Each converter
 * does its preparation once in its constructor, as per-value axis tables or as a littleCMS
 * transform, so that Convert is left with lookup and blending.
 */
#include "color_reference.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "color_table_writer.h"

namespace compare {

namespace {

dbw::Bytes ReadFileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    return dbw::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The result refers into entries, so the caller must keep that vector alive and unchanged while it
// uses the entry. When several entries match, the first wins.
const dbw::BlobEntry &FindColorTable(const std::vector<dbw::BlobEntry> &entries, int tableId) {
    for (const dbw::BlobEntry &e : entries) {
        if (e.type == dbw::kColorTableType && e.id == tableId) return e;
    }
    throw std::runtime_error("no colour table " + std::to_string(tableId));
}

// Planar node data (one n³ plane a channel) to one record of channels a node.
std::vector<uint8_t> Interleave(const dbw::Bytes &planar, int channels, size_t nodeCount) {
    // With 17 nodes an axis nodeCount is 4913, so in a four-channel table channel 2 of node 1
    // moves from 2 × 4913 + 1 = 9827 to 1 × 4 + 2 = 6.
    std::vector<uint8_t> nodes(planar.size());
    for (size_t i = 0; i < nodeCount; ++i) {
        for (int k = 0; k < channels; ++k) nodes[i * channels + k] = planar[k * nodeCount + i];
    }
    return nodes;
}

}  // namespace

InkGrid LoadInkGrid(const std::string &databasePath, int tableId) {
    std::vector<dbw::BlobEntry> entries;
    std::string error;
    if (!dbw::ReadContainer(ReadFileBytes(databasePath), &entries, &error)) {
        throw std::runtime_error(databasePath + ": " + error);
    }
    dbw::ColorTableRecipe recipe;
    int channels = 0;
    if (!dbw::ReadColorTable(FindColorTable(entries, tableId).data, &recipe, &channels, &error) ||
        channels == 0) {
        throw std::runtime_error("colour table " + std::to_string(tableId) + ": " + error);
    }
    InkGrid grid;
    grid.channels = channels;
    // Variant lists all share one length; the first serves for timing.
    grid.positions = recipe.positions.empty() ? dbw::DefaultColorPositions() : recipe.positions[0];
    const size_t n = grid.positions.size();
    grid.nodes = Interleave(recipe.nodes, channels, n * n * n);
    return grid;
}

PlainTetrahedral::PlainTetrahedral(const InkGrid &grid) : grid_(grid) {
    const uint32_t n = static_cast<uint32_t>(grid.Nodes());
    const uint32_t channels = static_cast<uint32_t>(grid.channels);
    // Red varies slowest and blue fastest: 17 nodes and 4 channels give strides of 1156, 68 and 4
    // bytes.
    stride_[0] = n * n * channels;
    stride_[1] = n * channels;
    stride_[2] = channels;
    // The last cell takes 255 at fraction 65536, so no node past the grid is read.
    uint32_t cell = 0;
    // v only rises, so cell never has to move back. Positions must start at 0 and increase
    // strictly, or the subtraction wraps or the division meets zero. With nodes at 0, 16, ...,
    // 240, 255, v = 8 gives cell 0 and (8 << 16) / 16 = 32768.
    for (uint32_t v = 0; v < 256; ++v) {
        while (cell + 2 < n && v >= grid.positions[cell + 1]) ++cell;
        const uint32_t low = grid.positions[cell], high = grid.positions[cell + 1];
        const uint32_t fraction = ((v - low) << 16) / (high - low);
        for (int a = 0; a < 3; ++a) axis_[a][v] = {cell * stride_[a], fraction};
    }
}

void PlainTetrahedral::Convert(const uint8_t *rgb, uint8_t *inks, int count) const {
    if (grid_.channels == 4) {
        ConvertAs<4>(rgb, inks, count);
    } else if (grid_.channels == 6) {
        ConvertAs<6>(rgb, inks, count);
    } else {
        throw std::runtime_error("the plain kernel takes 4 or 6 channels");
    }
}

template <int Channels>
void PlainTetrahedral::ConvertAs(const uint8_t *rgb, uint8_t *inks, int count) const {
    const uint8_t *nodes = grid_.nodes.data();
    const uint32_t sa = stride_[0], sb = stride_[1], sc = stride_[2];
    for (int i = 0; i < count; ++i, rgb += 3, inks += Channels) {
        const AxisStep a = axis_[0][rgb[0]], b = axis_[1][rgb[1]], c = axis_[2][rgb[2]];
        const uint32_t fa = a.fraction, fb = b.fraction, fc = c.fraction;
        uint32_t d1, d2, f1, f2, f3;  // vertex offsets and falling fractions
        // The order of the fractions picks one of six tetrahedra: the path from the lower corner
        // steps first along the axis with the largest fraction, then along the middle one. For fa
        // = 40000, fb = 10000, fc = 30000 the offsets are sa, then sa + sc. Ties may go either
        // way, as the vertex in dispute gets weight zero.
        if (fa >= fb) {
            if (fb >= fc) {
                d1 = sa, d2 = sa + sb, f1 = fa, f2 = fb, f3 = fc;
            } else if (fa >= fc) {
                d1 = sa, d2 = sa + sc, f1 = fa, f2 = fc, f3 = fb;
            } else {
                d1 = sc, d2 = sa + sc, f1 = fc, f2 = fa, f3 = fb;
            }
        } else if (fa >= fc) {
            d1 = sb, d2 = sa + sb, f1 = fb, f2 = fa, f3 = fc;
        } else if (fb >= fc) {
            d1 = sb, d2 = sb + sc, f1 = fb, f2 = fc, f3 = fa;
        } else {
            d1 = sc, d2 = sb + sc, f1 = fc, f2 = fb, f3 = fa;
        }
        const uint8_t *p0 = nodes + a.offset + b.offset + c.offset;
        const uint8_t *p1 = p0 + d1, *p2 = p0 + d2, *p3 = p0 + sa + sb + sc;
        // Because f1 >= f2 >= f3 no weight wraps, and together they make 65536: fractions 40000,
        // 30000, 10000 give 25536, 10000, 20000, 10000. The sum below thus stays within 65536 ×
        // 255 and fits 32 bits.
        const uint32_t w0 = 65536 - f1, w1 = f1 - f2, w2 = f2 - f3, w3 = f3;
        for (int k = 0; k < Channels; ++k) {
            const uint32_t sum = w0 * p0[k] + w1 * p1[k] + w2 * p2[k] + w3 * p3[k];
            inks[k] = static_cast<uint8_t>((sum + 32768) >> 16);
        }
    }
}

// littleCMS spaces its nodes evenly (node i at i × 255 / 16), where the
// default grid has them at 0, 16, ..., 240, 255: the node values are the
// same, their places differ by under one input level.
LcmsTransform::LcmsTransform(const InkGrid &grid) {
    context_ = cmsCreateContext(nullptr, nullptr);
    const cmsUInt32Number inks = static_cast<cmsUInt32Number>(grid.channels);
    cmsUInt32Number points[3];
    for (cmsUInt32Number &p : points) p = static_cast<cmsUInt32Number>(grid.Nodes());
    std::vector<cmsUInt16Number> table(grid.nodes.size());
    for (size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<cmsUInt16Number>(grid.nodes[i] * 257);
    }
    cmsPipeline *pipeline = cmsPipelineAlloc(context_, 3, inks);
    // The pipeline takes ownership of the stage, so freeing the pipeline later releases both;
    // cmsWriteTag keeps its own copy for the link.
    cmsPipelineInsertStage(pipeline, cmsAT_END,
                           cmsStageAllocCLut16bitGranular(context_, points, 3, inks, table.data()));
    cmsHPROFILE link = cmsCreateProfilePlaceholder(context_);
    cmsSetProfileVersion(link, 4.3);
    cmsSetDeviceClass(link, cmsSigLinkClass);
    cmsSetColorSpace(link, cmsSigRgbData);
    // In a device link the PCS field names the output space, here the inks.
    cmsSetPCS(link, inks == 4 ? cmsSigCmykData : cmsSig6colorData);
    cmsWriteTag(link, cmsSigAToB0Tag, pipeline);
    cmsPipelineFree(pipeline);
    transform_ = cmsCreateTransformTHR(context_, link, TYPE_RGB_8, nullptr,
                                       inks == 4 ? TYPE_CMYK_8 : TYPE_CMYK6_8, INTENT_PERCEPTUAL,
                                       cmsFLAGS_GRIDPOINTS(grid.Nodes()));
    cmsCloseProfile(link);
    if (!transform_) {
        // The destructor does not run when a constructor throws, so the context has to be released
        // here.
        cmsDeleteContext(context_);
        throw std::runtime_error("littleCMS refused the device link");
    }
}

LcmsTransform::~LcmsTransform() {
    // The transform was allocated in the context, so it must go first.
    cmsDeleteTransform(transform_);
    cmsDeleteContext(context_);
}

void LcmsTransform::Convert(const uint8_t *rgb, uint8_t *inks, int count) const {
    cmsDoTransform(transform_, rgb, inks, static_cast<cmsUInt32Number>(count));
}

}  // namespace compare
