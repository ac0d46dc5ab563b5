// Each selectable print mode is set up with HT2Init, or with HT2InitComponent
// when a plane uses the paired-plane method, on a copy of the database in a
// scratch directory. The database does not say at which resolutions the
// driver prints a mode, so a mode counts as refused only when it fails both
// at equal resolutions and in doubled-width output. A refused mode is then
// taken apart plane by plane with the library's own loaders and method
// set-ups, so that each line names the table, plane or record at fault.
#include "halftone_setup_check.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "container.h"
#include "halftone_tables.h"
#include "handle.h"
#include "inkscreen.h"
#include "method.h"
#include "mode_section.h"
#include "print_mode.h"
#include "status_text.h"
#include "table_store.h"

namespace inkdb {

namespace {

constexpr int16_t kCheckWidth = 64;
constexpr char kScratchName[] = "inkdb-check.db";
static_assert(sizeof kScratchName <= INK_DATABASE_NAME_FIELD, "name must fit DriverParams");

struct Resolutions {
    const char *name;
    int16_t inputX, inputY, outputX, outputY;
};

constexpr Resolutions kResolutions[] = {
    {"at equal resolutions", 600, 600, 600, 600},
    {"in doubled-width output", 600, 600, 1200, 600},
};

const char *const kMethodNames[kMethodCount] = {"ordered-dither",
                                                "ordered-dither",
                                                "fixed-threshold diffusion",
                                                "fixed-threshold diffusion",
                                                "dot-history diffusion",
                                                "coefficient-table diffusion",
                                                "paired-plane diffusion"};

bool Accepted(int32_t status) { return status >= 0 || status == ERR_SKIP_PLANE; }

std::string Plural(int32_t n, const char *unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

// --- The database as the library reads it ------------------------------------

// The blobs of the checked file, written anew to a file of their own (faults
// of the container are reported by its own check); removed with the object.
class ScratchDatabase {
  public:
    explicit ScratchDatabase(const std::vector<dbw::BlobEntry> &entries) {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/inkdb-check-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            throw std::runtime_error("cannot create a scratch directory for " + pattern);
        }
        directory_ = pattern;
        dbw::DatabaseWriter writer;
        for (const dbw::BlobEntry &e : entries) writer.Add(e.type, e.id, e.data);
        if (!writer.WriteFile(Path())) {
            Remove();
            throw std::runtime_error("cannot write a scratch copy of the database in " + pattern);
        }
    }
    ~ScratchDatabase() { Remove(); }
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;

    // The parameters of a driver that prints `mode` at `r`; dataDirectory
    // points into this object.
    DriverParams Params(const SelectableMode &mode, const Resolutions &r) const {
        DriverParams p;
        std::memset(&p, 0, sizeof p);
        p.modelId = mode.model;
        p.modeSelect1 = static_cast<int16_t>(mode.key.modeSelect1);
        p.screenMode = static_cast<int16_t>(mode.key.screenMode);
        p.screenOption = static_cast<int16_t>(mode.key.screenOption);
        p.modeSelect2 = static_cast<int16_t>(mode.key.modeSelect2);
        p.modeSelect3 = static_cast<int16_t>(mode.key.modeSelect3);
        p.modeSelect4 = static_cast<int16_t>(mode.key.modeSelect4);
        p.inputResolutionX = r.inputX;
        p.inputResolutionY = r.inputY;
        p.outputResolutionX = r.outputX;
        p.outputResolutionY = r.outputY;
        p.bandMode = 1;
        p.maxWidth = kCheckWidth;
        std::memcpy(p.databaseName, kScratchName, sizeof kScratchName);
        p.dataDirectory = directory_.c_str();
        return p;
    }

  private:
    std::string Path() const { return directory_ + "/" + kScratchName; }
    void Remove() {
        std::remove(Path().c_str());
        rmdir(directory_.c_str());
    }

    std::string directory_;
};

// A block that frees itself.
struct OwnedBlock {
    MemBlock block{};
    OwnedBlock() = default;
    ~OwnedBlock() { MemBlockFree(&block); }
    OwnedBlock(const OwnedBlock &) = delete;
    OwnedBlock &operator=(const OwnedBlock &) = delete;
};

// Linear curves for all eight planes, good for every reader: the stand-in
// that tells a fault of the curves from a fault of the plane.
void BuildLinearCurveSet(OwnedBlock *out) {
    std::vector<std::pair<int32_t, dbw::ToneCurve>> curves;
    for (int32_t p = 0; p < kHalftonePlanes; ++p) curves.emplace_back(p, dbw::LinearToneCurve());
    dbw::Bytes node = dbw::ToneCurveSetNode(curves).Serialize();
    const auto size = static_cast<int32_t>(node.size());
    if (NodeCheck(node.data(), static_cast<uint32_t>(size), HostIsBigEndian()) != 0 ||
        MemBlockAlloc(size, &out->block) != 0) {
        throw std::runtime_error("cannot build the stand-in tone curves");
    }
    std::memcpy(MemBlockLock(&out->block), node.data(), node.size());
}

// The common and plane tables of one set-up, loaded as the library loads them.
struct SetUpTables {
    MemBlock common{};
    int16_t commonStatus = ERR_PARAM;
    PlaneSetup planes[kHalftonePlanes]{};
    int32_t methods[kHalftonePlanes]{};  // -1: the plane cannot be set up
    bool planeTableMissing = false;      // then no paired plane can be judged

    SetUpTables() = default;
    ~SetUpTables() {
        MemBlockFree(&common);
        for (PlaneSetup &plane : planes) MemBlockFree(&plane.planeTable);
    }
    SetUpTables(const SetUpTables &) = delete;
    SetUpTables &operator=(const SetUpTables &) = delete;
};

// --- What was found ------------------------------------------------------------

struct Finding {
    std::string table, where, what;
    // The mode and plane that read a faulty table; empty when `where` names
    // the record itself.
    std::string reader;

    bool operator==(const Finding &o) const {
        return table == o.table && where == o.where && what == o.what && reader == o.reader;
    }
};

// Findings merged into lines: one per table fault, however many modes read
// the table.
class FindingLines {
  public:
    void Add(const Finding &f) {
        const std::string key = f.table + '\n' + f.where + '\n' + f.what;
        const auto [it, fresh] = index_.emplace(key, lines_.size());
        if (fresh) lines_.push_back({f.table, f.where, f.what, {}});
        std::vector<std::string> &readers = lines_[it->second].readers;
        if (!f.reader.empty() &&
            std::find(readers.begin(), readers.end(), f.reader) == readers.end())
            readers.push_back(f.reader);
    }

    void Report(CheckReport &report) const {
        for (const Line &line : lines_) {
            std::string what = line.what;
            for (size_t i = 0; i < line.readers.size(); ++i)
                what += (i == 0 ? "; read by " : ", ") + line.readers[i];
            report.Add(line.table, line.where, what);
        }
    }

  private:
    struct Line {
        std::string table, where, what;
        std::vector<std::string> readers;
    };
    std::vector<Line> lines_;
    std::map<std::string, size_t> index_;
};

// --- One print mode at one set of resolutions ---------------------------------

class ModeCheck {
  public:
    ModeCheck(const SelectableMode &mode, const DriverParams &params, const MemBlock &linearCurves)
        : mode_(mode),
          params_(params),
          linearCurves_(linearCurves),
          table_(PrintModeTableName(mode.model)),
          where_(SelectableModeText(mode)) {
        recordStatus_ = ModeRecordRead(&params_, &record_);
    }

    // What the library's own set-up answers.
    int32_t SetUpStatus() {
        HalftoneHandle *handle = nullptr;
        if (HT2Open(&handle) != 0) return ERR_NOMEM;
        const int32_t status =
            UsesPairedPlanes() ? HT2InitComponent(&params_, handle) : HT2Init(&params_, handle);
        HT2Close(handle);
        return status;
    }

    // Why the set-up was refused with `status`, one finding per fault.
    std::vector<Finding> Diagnose(int32_t status) {
        if (recordStatus_ != 0) {
            RecordFault("cannot be read: " + inktools::StatusText(recordStatus_));
            return findings_;
        }
        SetUpTables tables;
        LoadTables(tables);
        for (int32_t plane = 0; plane < kHalftonePlanes; ++plane) {
            if (CanBeJudged(tables, plane)) DiagnosePlane(tables, plane);
        }
        if (findings_.empty()) {
            RecordFault(std::string(UsesPairedPlanes() ? "HT2InitComponent" : "HT2Init") +
                        " refused: " + inktools::StatusText(status));
        }
        return findings_;
    }

  private:
    bool UsesPairedPlanes() const {
        if (recordStatus_ != 0) return false;
        for (const HalftonePlaneEntry &p : record_.planes) {
            const int32_t method = MethodIndexOfType(p.halftoneType);
            if (p.bitsPerDot != 0 && method >= 0 &&
                kMethodTable[method].kind == kMethodKindComponent)
                return true;
        }
        return false;
    }

    // A paired plane's set-up reads the table of its partner too.
    static bool CanBeJudged(const SetUpTables &t, int32_t plane) {
        if (t.planes[plane].bitsPerDot == 0 || t.methods[plane] < 0) return false;
        return kMethodTable[t.methods[plane]].kind != kMethodKindComponent || !t.planeTableMissing;
    }

    void RecordFault(const std::string &what) { findings_.push_back({table_, where_, what, ""}); }

    void LoadTables(SetUpTables &t) {
        const int32_t id = record_.commonTableId;
        t.commonStatus = CommonTableLoad(id, record_.databaseName, &params_, &t.common);
        if (t.commonStatus != 0) {
            RecordFault(id == 0 ? "names no common halftone table (id 0), which every set-up needs"
                                : "common halftone table " + std::to_string(id) +
                                      " cannot be loaded: " + inktools::StatusText(t.commonStatus));
        }
        for (int32_t i = 0; i < kHalftonePlanes; ++i) LoadPlane(t, i);
    }

    // Every plane entry is loaded and mapped, used or not.
    void LoadPlane(SetUpTables &t, int32_t i) {
        const HalftonePlaneEntry &entry = record_.planes[i];
        PlaneSetup &setup = t.planes[i];
        setup.bitsPerDot = entry.bitsPerDot;
        setup.levels = entry.levels;
        setup.planeFlags = PlaneFlagsOf(entry, &params_);
        const std::string unused = entry.bitsPerDot == 0 ? " (the plane is unused, but read)" : "";
        t.methods[i] = MethodIndexOfType(entry.halftoneType);
        if (t.methods[i] < 0) {
            RecordFault("plane " + std::to_string(i) + ": halftone type " +
                        std::to_string(entry.halftoneType) + " names no halftoning method" +
                        unused + ": " + inktools::StatusName(ERR_PARAM));
        }
        if (entry.tableId == 0) return;
        const int16_t status =
            PlaneTableLoad(entry.tableId, record_.databaseName, &params_, &setup.planeTable);
        if (status != 0) {
            RecordFault("plane " + std::to_string(i) + " names halftone table " +
                        std::to_string(entry.tableId) + ", which cannot be loaded" + unused + ": " +
                        inktools::StatusText(status));
            t.methods[i] = -1;
            t.planeTableMissing = true;
        }
    }

    MethodInitArgs ArgsOf(const SetUpTables &t, int32_t plane, const MemBlock &common) const {
        return MethodInitArgsOf(plane, t.methods[plane], CommonOf(common), t.planes[plane],
                                static_cast<const uint8_t *>(common.data), nullptr);
    }

    HalftoneCommon CommonOf(const MemBlock &common) const {
        HalftoneCommon c{};
        HalftoneCommonFill(&params_, record_.activePlaneCount, params_.maxWidth, &c);
        c.commonTable = common;
        return c;
    }

    // The plane's method set up with `common` as its common table; the state
    // is closed again at once.
    int32_t RunMethod(SetUpTables &t, int32_t plane, const MemBlock &common) const {
        const MethodDescriptor &method = kMethodTable[t.methods[plane]];
        MemBlock states[kHalftonePlanes]{};
        MemBlock *state = &states[plane];
        int32_t status = ERR_PARAM;
        if (method.kind == kMethodKindPlane && method.init && method.close) {
            MethodInitArgs args = ArgsOf(t, plane, common);
            args.planeStates = states;
            status = method.init(&args, state);
        } else if (method.kind == kMethodKindComponent && method.initComponent && method.close) {
            const HalftoneCommon shared = CommonOf(common);
            status = method.initComponent(plane, &shared, t.planes, state);
        }
        if (!MemBlockIsEmpty(state) && method.close) method.close(state);
        return status;
    }

    // A refused plane is set up again with linear curves: when that passes,
    // the curves are at fault, else the plane (its table or its entry).
    void DiagnosePlane(SetUpTables &t, int32_t plane) {
        const bool commonLoaded = t.commonStatus == 0;
        const int32_t status = commonLoaded ? RunMethod(t, plane, t.common) : ERR_PARAM;
        if (commonLoaded && Accepted(status)) return;
        const int32_t withLinear = RunMethod(t, plane, linearCurves_);
        const bool curvesAtFault = commonLoaded && CurvesAtFault(t, plane, withLinear);
        if (curvesAtFault) CurveFault(t, plane, status);
        const int32_t planeStatus = commonLoaded && !curvesAtFault ? status : withLinear;
        if (!Accepted(planeStatus)) {
            RecordFault(PlaneText(plane, t.methods[plane]) +
                        ": set-up refused: " + inktools::StatusText(planeStatus));
        }
    }

    // Per-plane methods all read their own curve through ToneCurveFind; the
    // paired-plane set-up reads the whole set in its general form.
    bool CurvesAtFault(const SetUpTables &t, int32_t plane, int32_t withLinear) const {
        if (kMethodTable[t.methods[plane]].kind == kMethodKindComponent)
            return Accepted(withLinear);
        int16_t curve[256];
        return ToneCurveFind(static_cast<const uint8_t *>(t.common.data), plane, curve) != 0;
    }

    // One line per faulty curve, however many set-ups read it.
    void CurveFault(const SetUpTables &t, int32_t plane, int32_t status) {
        const int32_t method = t.methods[plane];
        const bool paired = kMethodTable[method].kind == kMethodKindComponent;
        findings_.push_back(
            {"halftone table " + std::to_string(record_.commonTableId),
             paired ? "tone curve set" : "tone curve of plane " + std::to_string(plane),
             "refused: " + inktools::StatusText(status),
             std::string("the ") + kMethodNames[method] + " set-up of plane " +
                 std::to_string(plane) + " in model " + std::to_string(mode_.model) + " " +
                 where_});
    }

    std::string PlaneText(int32_t plane, int32_t method) const {
        const HalftonePlaneEntry &e = record_.planes[plane];
        return "plane " + std::to_string(plane) + " (" + kMethodNames[method] + ", halftone type " +
               std::to_string(e.halftoneType) + ", " + Plural(e.bitsPerDot, "bit") + " per dot, " +
               Plural(e.levels, "level") + ", " +
               (e.tableId != 0 ? "halftone table " + std::to_string(e.tableId) : "no plane table") +
               ")";
    }

    const SelectableMode &mode_;
    DriverParams params_;
    const MemBlock &linearCurves_;
    std::string table_, where_;
    ModeRecord record_{};
    int16_t recordStatus_ = 0;
    std::vector<Finding> findings_;
};

bool FoundIn(const std::vector<Finding> &findings, const Finding &f) {
    return std::find(findings.begin(), findings.end(), f) != findings.end();
}

// Findings of a mode refused at every set of resolutions, told for the set
// with the fewest of them (the first of equals), where the driver most
// likely prints it. A finding not made at every set names the set.
void AddRefusals(const std::vector<std::vector<Finding>> &refusals, FindingLines &lines) {
    size_t told = 0;
    for (size_t r = 1; r < refusals.size(); ++r) {
        if (refusals[r].size() < refusals[told].size()) told = r;
    }
    for (Finding f : refusals[told]) {
        const bool everywhere =
            std::all_of(refusals.begin(), refusals.end(),
                        [&](const std::vector<Finding> &r) { return FoundIn(r, f); });
        if (!everywhere) f.what += std::string(" (") + kResolutions[told].name + ")";
        lines.Add(f);
    }
}

void CheckMode(const ScratchDatabase &db, const SelectableMode &mode, const MemBlock &linearCurves,
               FindingLines &lines) {
    std::vector<std::vector<Finding>> refusals;
    for (const Resolutions &r : kResolutions) {
        ModeCheck check(mode, db.Params(mode, r), linearCurves);
        const int32_t status = check.SetUpStatus();
        if (status >= 0) return;
        refusals.push_back(check.Diagnose(status));
    }
    AddRefusals(refusals, lines);
}

}  // namespace

void CheckHalftoneSetUps(const std::vector<dbw::BlobEntry> &entries, CheckReport &report) {
    // A database without halftone tables is not meant for the halftoning
    // library (a part of a database, or one for the colour library alone).
    const bool hasHalftoneTables =
        std::any_of(entries.begin(), entries.end(),
                    [](const dbw::BlobEntry &e) { return e.type == kBlobTypeHalftone; });
    const std::vector<SelectableMode> modes = SelectableModes(entries);
    if (!hasHalftoneTables || modes.empty()) return;
    const ScratchDatabase db(entries);
    OwnedBlock linearCurves;
    BuildLinearCurveSet(&linearCurves);
    FindingLines lines;
    for (const SelectableMode &mode : modes) CheckMode(db, mode, linearCurves.block, lines);
    lines.Report(report);
}

}  // namespace inkdb
