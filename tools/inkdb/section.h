// A table kind of the database tool. Each kind keeps its own source file
// defining one Section; sections.cpp lists them all.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "container_writer.h"

namespace inkdb {

// A description that cannot be built; the message names where and why.
class DescriptionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What `inkdb check` found: faults, one line each, which make the check
// fail, and warnings, which do not.
class CheckReport {
  public:
    // Adds "<table>: <where>: <what>", e.g. table "print modes of model 3",
    // where "record 2", what "stride of 40 words is shorter than ...".
    void Add(const std::string &table, const std::string &where, const std::string &what);
    // Adds a warning of the same form.
    void Warn(const std::string &table, const std::string &where, const std::string &what);
    const std::vector<std::string> &Lines() const { return lines_; }
    const std::vector<std::string> &Warnings() const { return warnings_; }
    // True when there is no fault (warnings aside).
    bool Empty() const { return lines_.empty(); }

  private:
    static std::string Line(const std::string &table, const std::string &where,
                            const std::string &what);

    std::vector<std::string> lines_;
    std::vector<std::string> warnings_;
};

struct Section {
    // Top-level key of the description; its value belongs to this section.
    const char *key;
    // Adds the blobs described by `value`; throws DescriptionError.
    void (*build)(const nlohmann::json &value, dbw::DatabaseWriter &writer);
    // The description of this kind's blobs among `entries` (every blob of
    // the database); null when there are none.
    nlohmann::json (*dump)(const std::vector<dbw::BlobEntry> &entries);
    // Adds a line for every blob of this kind that the libraries would refuse.
    void (*check)(const std::vector<dbw::BlobEntry> &entries, CheckReport &report);
};

// Every table kind, in the order a database is built.
const std::vector<Section> &Sections();

}  // namespace inkdb
