// Each selectable print mode is set up with WC4Init on a copy of the
// database, once for each correction choice that reads tables of its own
// (0, 2 and 3; choice 1 reads what 0 reads) and, where the correction table
// keeps position lists by gamma, once for each gamma that selects a list.
// The set-ups are for ink output: RGB output reads the ink table as four
// inks, which a one-ink mode need not have.
#include "color_setup_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "color_table_faults.h"
#include "container.h"
#include "formats/color_table_format.h"
#include "inkcolor.h"
#include "mode_section.h"
#include "print_mode.h"
#include "scratch_database.h"
#include "status_text.h"

namespace inkdb {

namespace {

constexpr int16_t kChoices[] = {0, 2, 3};
// The gammas that select a position list of their own, in list order.
constexpr int16_t kListGammas[] = {32, 10, 14, 18, 22};
constexpr int16_t kPlainGamma = 14;
constexpr int32_t kPlainGammaList = 2;  // what every other gamma reads
constexpr uint32_t kHasExtendedRecord = 1u << 17;
constexpr int32_t kCorrectionChannels = 3;

std::string Counted(int64_t n, const char *unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

// --- What a set-up reads -------------------------------------------------------

struct SetUp {
    int16_t choice;
    int16_t gamma;
};

struct ModeFacts {
    ModeRecord record;
    bool version0;  // its one correction id serves choice 3 too
    bool hasExtendedRecord;
};

enum class TableRole { kCorrection, kInk, kExtendedRecord };

// One table a set-up reads, and how it reads it.
struct TableRead {
    TableRole role;
    uint16_t id;
    std::string subject;  // "correction table 1501 (correctionTable2, ...)"
    int32_t channels = 0;
    int32_t list = 0;          // the position list of a format-2 correction table
    bool defaultGrid = false;  // format 1 read on the default grid
};

int32_t ListOfGamma(int16_t gamma) {
    for (int32_t list = 0; list < static_cast<int32_t>(std::size(kListGammas)); ++list) {
        if (kListGammas[list] == gamma) return list;
    }
    return kPlainGammaList;
}

// Choice 3 without an extended record keeps to the first list.
int32_t CorrectionList(const ModeFacts &m, const SetUp &s) {
    return s.choice == 3 && !m.hasExtendedRecord ? 0 : ListOfGamma(s.gamma);
}

int16_t CorrectionId(const ModeRecord &r, int16_t choice) {
    const int32_t id = choice == 2   ? r.correctionTable2
                       : choice == 3 ? r.correctionTable3
                                     : r.correctionTable;
    return static_cast<int16_t>(id);  // the loader takes ids as 16 bits
}

const char *CorrectionField(const ModeFacts &m, int16_t choice) {
    if (choice == 2) return "correctionTable2";
    return choice == 3 && !m.version0 ? "correctionTable3" : "correctionTable";
}

std::string ChoiceText(int16_t choice) {
    return choice == 0 ? "" : "read for correctionChoice " + std::to_string(choice);
}

// Three inks are separated from a four-ink grid.
int32_t InkChannels(const ModeRecord &r) {
    const int32_t inks = r.activePlaneCount & 0xFF;
    return inks == 3 ? 4 : inks;
}

// The field that names a table, with its value when the loader reads it as
// another id: "correctionTable -1" names table 65535.
std::string FieldText(const char *field, int16_t value, uint16_t id) {
    return value == id ? field : field + (" " + std::to_string(value));
}

std::vector<TableRead> ReadsOf(const ModeFacts &m, const SetUp &s) {
    std::vector<TableRead> reads;
    const int16_t correction = CorrectionId(m.record, s.choice);
    if (correction != 0) {
        const auto id = static_cast<uint16_t>(correction);
        const std::string choice = ChoiceText(s.choice);
        TableRead r{TableRole::kCorrection, id,
                    "correction table " + std::to_string(id) + " (" +
                        FieldText(CorrectionField(m, s.choice), correction, id) +
                        (choice.empty() ? "" : ", " + choice) + ")"};
        r.channels = kCorrectionChannels;
        r.list = CorrectionList(m, s);
        r.defaultGrid = s.choice == 3;
        reads.push_back(r);
    }
    if ((m.record.activePlaneCount & 0xFF) != 1) {  // one ink prints from the curves alone
        const auto ink = static_cast<int16_t>(m.record.inkTable);
        const auto id = static_cast<uint16_t>(ink);
        TableRead r{TableRole::kInk, id,
                    "ink table " + std::to_string(id) + " (" + FieldText("inkTable", ink, id) +
                        ", " + Counted(InkChannels(m.record), "ink") + ")"};
        r.channels = InkChannels(m.record);
        reads.push_back(r);
    }
    if (m.hasExtendedRecord) {
        const int offset = s.choice == 2 ? 1 : s.choice == 3 ? 2 : 0;
        const auto id = static_cast<uint16_t>(kExtendedRecordId + offset);
        const std::string choice = ChoiceText(s.choice);
        reads.push_back({TableRole::kExtendedRecord, id,
                         "extended record " + std::to_string(id) +
                             (choice.empty() ? "" : " (" + choice + ")")});
    }
    return reads;
}

bool NamesColorTables(const ModeFacts &m) {
    const ModeRecord &r = m.record;
    return r.correctionTable != 0 || r.correctionTable2 != 0 || r.correctionTable3 != 0 ||
           r.inkTable != 0 || m.hasExtendedRecord;
}

// --- Why the loader refuses a table ---------------------------------------------

const dbw::Bytes *ColorTable(const std::vector<dbw::BlobEntry> &entries, uint16_t id) {
    for (const dbw::BlobEntry &e : entries) {
        if (e.type == kBlobTypeColor && e.id == id) return &e.data;  // the first is found
    }
    return nullptr;
}

bool IsHeaded(const dbw::Bytes &b) {
    return b.size() >= static_cast<size_t>(kColorTableHeadMarkSize) &&
           std::memcmp(b.data(), kColorTableHeadMark, kColorTableHeadMarkSize) == 0;
}

bool KeepsListsByGamma(const dbw::Bytes *b) {
    return b && IsHeaded(*b) && b->size() > static_cast<size_t>(kColorTableFormatOffset) &&
           (*b)[kColorTableFormatOffset] == kColorTableFormatVariants;
}

// Where the grid of a table lies, as the loader parses it.
struct GridForm {
    size_t nodeData = 0;
    int32_t nodes = kDefaultGridNodes;
    const uint8_t *positions = nullptr;  // null: the default grid
    bool listedByGamma = false;
    bool ownPositionsSetAside = false;  // format 1 read on the default grid
};

std::string TooManyPositions(int32_t n) {
    return Counted(n, "node position") + ", more than the " + std::to_string(kColorTableMaxNodes) +
           " a grid takes";
}

std::string ListedForm(const dbw::Bytes &b, const TableRead &read, GridForm *form) {
    if (b.size() <= static_cast<size_t>(kColorTableCountOffset)) {
        return "format 1 ends before its node count";
    }
    const int32_t n = b[kColorTableCountOffset];
    if (n > kColorTableMaxNodes) return TooManyPositions(n);
    if (b.size() < static_cast<size_t>(kColorTableListedPositionsOffset + n)) {
        return "format 1 ends inside its " + Counted(n, "node position");
    }
    form->nodeData = static_cast<size_t>(kColorTableListedPositionsOffset + n);
    form->ownPositionsSetAside = n != 0 && read.defaultGrid;
    if (n != 0 && !read.defaultGrid) {
        form->nodes = n;
        form->positions = b.data() + kColorTableListedPositionsOffset;
    }
    return "";
}

// The gammas whose list a table of `lists` lists lacks: "gamma 18 and 22
// select lists 3 and 4".
std::string MissingLists(int32_t lists) {
    std::vector<std::string> gammas, wanted;
    for (int16_t gamma : kListGammas) {
        if (ListOfGamma(gamma) < lists) continue;
        gammas.push_back(std::to_string(gamma));
        wanted.push_back(std::to_string(ListOfGamma(gamma)));
    }
    auto join = [](const std::vector<std::string> &items) {
        std::string text;
        for (size_t i = 0; i < items.size(); ++i) {
            text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
        }
        return text;
    };
    const bool one = gammas.size() == 1;
    return "gamma " + join(gammas) + (one ? " selects list " : " select lists ") + join(wanted);
}

std::string ListsByGammaForm(const dbw::Bytes &b, const TableRead &read, GridForm *form) {
    if (read.role != TableRole::kCorrection) {
        return "a format-2 table (position lists by gamma), which only correction tables may be";
    }
    constexpr auto kLists = static_cast<size_t>(kColorTableVariantListsOffset);
    if (b.size() < kLists) return "format 2 ends inside its header";
    const int32_t n = b[kColorTableCountOffset];
    const int32_t lists = b[kColorTableVariantCountOffset];
    if (n > kColorTableMaxNodes) return TooManyPositions(n);
    if (read.list >= lists) {
        const std::string has = "has " + Counted(lists, "position list");
        return read.list == 0 ? has + ", and correctionChoice 3 reads list 0"
                              : has + ", but " + MissingLists(lists);
    }
    const size_t listBytes = static_cast<size_t>(lists) * static_cast<size_t>(n);
    if (b.size() < kLists + listBytes) {
        return "format 2 ends inside its " + Counted(lists, "position list");
    }
    form->nodeData = kLists + listBytes;
    form->listedByGamma = true;
    if (n != 0) {
        form->nodes = n;
        form->positions = b.data() + kLists + static_cast<size_t>(read.list * n);
    }
    return "";
}

std::string FormFault(const dbw::Bytes &b, const TableRead &read, GridForm *form) {
    if (!IsHeaded(b)) return "";
    if (b.size() <= static_cast<size_t>(kColorTableFormatOffset)) {
        return "the head mark is not followed by a format byte";
    }
    const int32_t format = b[kColorTableFormatOffset];
    if (format == kColorTableFormatDefault) {
        form->nodeData = static_cast<size_t>(kColorTableFormatOffset + 1);
        return "";
    }
    if (format == kColorTableFormatListed) return ListedForm(b, read, form);
    if (format == kColorTableFormatVariants) return ListsByGammaForm(b, read, form);
    return "format " + std::to_string(format) + " is not 0, 1 or 2";
}

std::string GridFault(const dbw::Bytes &b, const TableRead &read) {
    GridForm form;
    const std::string formFault = FormFault(b, read, &form);
    if (!formFault.empty()) return formFault;
    const int64_t cube = int64_t{form.nodes} * form.nodes * form.nodes;
    const int64_t needed = cube * read.channels;
    const auto held = static_cast<int64_t>(b.size() - form.nodeData);
    if (held < needed) {
        const std::string nodes = std::to_string(form.nodes) + " nodes per axis";
        const std::string grid = form.ownPositionsSetAside
                                     ? " on the default grid of " + nodes +
                                           " (correctionChoice 3 sets the table's positions aside)"
                                     : " on " + nodes;
        const std::string readFor = ", and it is read for " + std::to_string(read.channels);
        if (held % cube == 0)
            return "holds node data for " + Counted(held / cube, "channel") + grid + readFor;
        return "holds " + Counted(held, "byte") + " of node data, fewer than the " +
               std::to_string(needed) + " of " + Counted(read.channels, "channel") + grid;
    }
    if (read.channels == 0) return "the mode has no active plane, so its ink grid has no channel";
    if (!form.positions) return "";
    const std::string positions = PositionFault(form.positions, static_cast<size_t>(form.nodes));
    if (positions.empty() || !form.listedByGamma) return positions;
    return "position list " + std::to_string(read.list) + ": " + positions;
}

// Why the loader refuses `read`, or "" when it takes it.
std::string ReadFault(const std::vector<dbw::BlobEntry> &entries, const TableRead &read) {
    const dbw::Bytes *blob = ColorTable(entries, read.id);
    if (!blob) return "not in the database";
    return read.role == TableRole::kExtendedRecord ? ExtendedRecordFault(*blob)
                                                   : GridFault(*blob, read);
}

// --- One print mode --------------------------------------------------------------

std::string SetUpText(const SetUp &s, bool byGamma) {
    std::string text = s.choice == 0 ? "" : " with correctionChoice " + std::to_string(s.choice);
    return byGamma ? text + " at gamma " + std::to_string(s.gamma) : text;
}

int16_t SetUpStatus(DriverParams params, const SetUp &s) {
    params.colorAdjust = s.choice == 0 ? 0 : 1;  // the choice counts only with adjustments on
    params.correctionChoice = s.choice;
    params.gamma = s.gamma;
    ColorContext *context = nullptr;
    const int16_t status = WC4Init(&context, &params);
    WC4Close(context);
    return status;
}

class ModeColorCheck {
  public:
    ModeColorCheck(const std::vector<dbw::BlobEntry> &entries, const ScratchDatabase &db,
                   const SelectableMode &mode)
        : entries_(entries),
          params_(db.Params(mode)),
          table_(PrintModeTableName(mode.model)),
          where_(SelectableModeText(mode)) {}

    // Without colour tables in the database, only a mode that names one is
    // meant for the colour library: the rest belong to a database for the
    // halftoning library alone, or to a part of one.
    void Run(bool hasColorTables, CheckReport &report) {
        ModeFacts m{};
        if (ModeRecordRead(&params_, &m.record) != 0) return;  // the print-mode check tells why
        m.version0 = ModeTableVersion(&params_) == 0;
        m.hasExtendedRecord = (m.record.formatFlags & kHasExtendedRecord) != 0;
        if (!hasColorTables && !NamesColorTables(m)) return;
        for (int16_t choice : kChoices) {
            const int16_t correction = CorrectionId(m.record, choice);
            const bool byGamma =
                correction != 0 &&
                KeepsListsByGamma(ColorTable(entries_, static_cast<uint16_t>(correction)));
            if (!byGamma) {
                RunSetUp(m, {choice, kPlainGamma}, false);
                continue;
            }
            for (int16_t gamma : kListGammas) RunSetUp(m, {choice, gamma}, true);
        }
        for (const std::string &line : lines_) report.Add(table_, where_, line);
    }

  private:
    void RunSetUp(const ModeFacts &m, const SetUp &s, bool byGamma) {
        const int16_t status = SetUpStatus(params_, s);
        if (status >= 0) return;
        const std::string outcome =
            ": WC4Init refuses the mode with " + inktools::StatusName(status);
        bool explained = false;
        for (const TableRead &read : ReadsOf(m, s)) {
            const std::string fault = ReadFault(entries_, read);
            if (fault.empty()) continue;
            AddLine(read.subject + ": " + fault + outcome);
            explained = true;
        }
        if (!explained)
            AddLine("WC4Init refuses it" + SetUpText(s, byGamma) + ": " +
                    inktools::StatusText(status));
    }

    // One line per fault, however many set-ups meet it.
    void AddLine(const std::string &line) {
        if (told_.insert(line).second) lines_.push_back(line);
    }

    const std::vector<dbw::BlobEntry> &entries_;
    DriverParams params_;
    std::string table_, where_;
    std::vector<std::string> lines_;
    std::set<std::string> told_;
};

}  // namespace

void CheckColorSetUps(const std::vector<dbw::BlobEntry> &entries, CheckReport &report) {
    const std::vector<SelectableMode> modes = SelectableModes(entries);
    if (modes.empty()) return;
    const bool hasColorTables =
        std::any_of(entries.begin(), entries.end(),
                    [](const dbw::BlobEntry &e) { return e.type == kBlobTypeColor; });
    const ScratchDatabase db(entries);
    for (const SelectableMode &mode : modes) {
        ModeColorCheck(entries, db, mode).Run(hasColorTables, report);
    }
}

}  // namespace inkdb
