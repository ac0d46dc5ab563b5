// Each selectable print mode is set up with HT2Init, or with HT2InitComponent
// when a plane uses the paired-plane method, on a copy of the database in a
// scratch directory. The database does not say at which resolutions the
// driver prints a mode, so a mode counts as refused only when it fails both
// at equal resolutions and in doubled-width output. A refused mode is then
// taken apart plane by plane with the library's own loaders and method
// set-ups, so that each line names the table, plane or record at fault.
#include "halftone_setup_check.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "container.h"
#include "halftone_fault_words.h"
#include "halftone_tables.h"
#include "inkscreen_tooling.h"
#include "mode_section.h"
#include "print_mode.h"
#include "scratch_database.h"
#include "status_text.h"

namespace inkdb {

namespace {

constexpr int16_t kCheckWidth = 64;
// The screen mode under which the set-up hands dither matrices out.
constexpr int16_t kMatrixExportScreenMode = 256;

struct Resolutions {
    const char *name;
    int16_t inputX, inputY, outputX, outputY;
};

constexpr Resolutions kResolutions[] = {
    {"at equal resolutions", 600, 600, 600, 600},
    {"in doubled-width output", 600, 600, 1200, 600},
};

constexpr int32_t kPlanes = 8;

std::string Plural(int32_t n, const char *unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

// The parameters of a driver that prints `mode` at `r`.
DriverParams ParamsAt(const ScratchDatabase &db, const SelectableMode &mode, const Resolutions &r) {
    DriverParams p = db.Params(mode);
    p.inputResolutionX = r.inputX;
    p.inputResolutionY = r.inputY;
    p.outputResolutionX = r.outputX;
    p.outputResolutionY = r.outputY;
    p.bandMode = 1;
    p.maxWidth = kCheckWidth;
    return p;
}

// Linear curves for all eight planes, good for every reader: the stand-in
// that tells a fault of the curves from a fault of the plane.
dbw::Bytes LinearCurveSet() {
    std::vector<std::pair<int32_t, dbw::ToneCurve>> curves;
    for (int32_t p = 0; p < kPlanes; ++p) curves.emplace_back(p, dbw::LinearToneCurve());
    return dbw::ToneCurveSetNode(curves).Serialize();
}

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

// The library's fault records of one set-up, told as findings.
class ModeCheck final : public FaultSink {
  public:
    ModeCheck(const std::vector<dbw::BlobEntry> &entries, const SelectableMode &mode,
              const DriverParams &params, bool doubledWidth)
        : entries_(entries),
          mode_(mode),
          params_(params),
          doubledWidth_(doubledWidth),
          table_(PrintModeTableName(mode.model)),
          where_(SelectableModeText(mode)) {
        if (ModeRecordRead(&params_, &record_) != 0) std::memset(&record_, 0, sizeof record_);
    }

    // The set-up's status; its findings when refused.
    int32_t Run(const HalftoneCheckOptions &options) {
        return HalftoneSetUpCheck(&params_, options, *this);
    }
    const std::vector<Finding> &Findings() const { return findings_; }

    void Report(const FaultReport &fault) override {
        const std::string plane = "plane " + std::to_string(fault.plane);
        const std::string unused = fault.values[1] != 0 ? " (the plane is unused, but read)" : "";
        switch (fault.rule) {
            case FaultRule::kModeRecordUnreadable:
                return RecordFault("cannot be read: " + inktools::StatusText(fault.status));
            case FaultRule::kCommonTableUnloadable:
                return RecordFault(
                    fault.tableId == 0
                        ? "names no common halftone table (id 0), which every set-up needs"
                        : "common halftone table " + std::to_string(fault.tableId) +
                              " cannot be loaded: " + inktools::StatusText(fault.status));
            case FaultRule::kPlaneTypeUnmapped:
                return RecordFault(plane + ": halftone type " + std::to_string(fault.values[0]) +
                                   " names no halftoning method" + unused + ": " +
                                   inktools::StatusName(fault.status));
            case FaultRule::kPlaneTableUnloadable:
                return RecordFault(
                    plane + " names halftone table " + std::to_string(fault.tableId) +
                    ", which cannot be loaded" +
                    (fault.values[0] != 0 ? " (the plane is unused, but read)" : "") + ": " +
                    inktools::StatusText(fault.status));
            case FaultRule::kToneCurveRefused:
                return CurveFault(fault);
            case FaultRule::kPlaneSetUpRefused:
                return RecordFault(
                    PlaneText(fault.plane, static_cast<int32_t>(fault.values[0])) +
                    ": set-up refused: " +
                    PlaneRefusal(fault.plane, static_cast<int32_t>(fault.values[0])) + ": " +
                    inktools::StatusText(fault.status));
            case FaultRule::kDoubledWidthDepthShort:
                return RecordFault(
                    PlaneText(fault.plane, static_cast<int32_t>(fault.values[0])) +
                    ": set-up refused: doubled-width output writes two sub-dots, 2 bits, for "
                    "each pixel, and the entry's " +
                    Plural(static_cast<int32_t>(fault.values[1]), "bit") +
                    " per dot would not hold them: " + inktools::StatusText(fault.status));
            default:
                return RecordFault(
                    std::string(fault.values[0] != 0 ? "HT2InitComponent" : "HT2Init") +
                    " refused: " + inktools::StatusText(fault.status));
        }
    }

  private:
    void RecordFault(const std::string &what) { findings_.push_back({table_, where_, what, ""}); }

    // One line per faulty curve, however many set-ups read it.
    void CurveFault(const FaultReport &fault) {
        const auto method = static_cast<int32_t>(fault.values[0]);
        const std::string plane = std::to_string(fault.plane);
        findings_.push_back(
            {"halftone table " + std::to_string(fault.tableId),
             MethodSeesAllPlanes(method) ? "tone curve set" : "tone curve of plane " + plane,
             CurveRefusalText(FindHalftoneTable(entries_, fault.tableId), method, fault.plane) +
                 ": " + inktools::StatusText(fault.status),
             std::string("the ") + MethodName(method) + " set-up of plane " + plane + " in model " +
                 std::to_string(mode_.model) + " " + where_});
    }

    std::string PlaneText(int32_t plane, int32_t method) const {
        const HalftonePlaneEntry &e = record_.planes[plane];
        return "plane " + std::to_string(plane) + " (" + MethodName(method) + ", halftone type " +
               std::to_string(e.halftoneType) + ", " + Plural(e.bitsPerDot, "bit") + " per dot, " +
               Plural(e.levels, "level") + ", " +
               (e.tableId != 0 ? "halftone table " + std::to_string(e.tableId) : "no plane table") +
               ")";
    }

    std::string PlaneRefusal(int32_t plane, int32_t method) const {
        const HalftonePlaneEntry &e = record_.planes[plane];
        const dbw::Bytes *table = e.tableId != 0 ? FindHalftoneTable(entries_, e.tableId) : nullptr;
        const bool exports = params_.screenMode == kMatrixExportScreenMode;
        return PlaneRefusalText({e, method, table, doubledWidth_, exports});
    }

    const std::vector<dbw::BlobEntry> &entries_;
    const SelectableMode &mode_;
    DriverParams params_;
    bool doubledWidth_;
    std::string table_, where_;
    ModeRecord record_{};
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

void CheckMode(const std::vector<dbw::BlobEntry> &entries, const ScratchDatabase &db,
               const SelectableMode &mode, const HalftoneCheckOptions &options,
               FindingLines &lines) {
    std::vector<std::vector<Finding>> refusals;
    for (const Resolutions &r : kResolutions) {
        ModeCheck check(entries, mode, ParamsAt(db, mode, r), r.outputX != r.inputX);
        if (check.Run(options) >= 0) return;
        refusals.push_back(check.Findings());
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
    const dbw::Bytes linearCurves = LinearCurveSet();
    const HalftoneCheckOptions options{linearCurves.data(),
                                       static_cast<uint32_t>(linearCurves.size())};
    FindingLines lines;
    for (const SelectableMode &mode : modes) CheckMode(entries, db, mode, options, lines);
    lines.Report(report);
}

}  // namespace inkdb
