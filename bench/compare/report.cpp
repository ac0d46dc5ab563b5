/*
 * Builds the text of the results: figures become strings first, then cells of a table, and Print
 * lays them out once the rows are in, since a column's width depends on its widest cell. Targets
 * keeps a separate running tally, which grows with every Mark call, so a target should be marked
 * once.
 */
#include "report.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace compare {

namespace {

bool LooksNumeric(const std::string &cell) {
    // Only the first character counts, so "1.25 x" is aligned right, while "<= 1.2 s" and "-" stay
    // left like text.
    return !cell.empty() && (std::isdigit(static_cast<unsigned char>(cell[0])) || cell == "n/a");
}

}  // namespace

Table::Table(std::vector<std::string> headers) { rows_.push_back(std::move(headers)); }

void Table::Row(std::vector<std::string> cells) {
    // A short row is filled up with empty cells and a long one cut to the header count, so Print
    // can index every row by column.
    cells.resize(rows_[0].size());
    rows_.push_back(std::move(cells));
}

void Table::Print() const {
    std::vector<size_t> widths(rows_[0].size(), 0);
    for (const auto &row : rows_) {
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    for (size_t r = 0; r < rows_.size(); ++r) {
        std::string line;
        for (size_t c = 0; c < widths.size(); ++c) {
            const std::string &cell = rows_[r][c];
            const std::string pad(widths[c] - cell.size(), ' ');
            line += (c ? "  " : "") + (r > 0 && LooksNumeric(cell) ? pad + cell : cell + pad);
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::printf("%s\n", line.c_str());
    }
    std::printf("\n");
}

std::string Targets::Mark(bool met) {
    ++total_;
    met_ += met;
    return met ? "met" : "not met";
}

void Targets::PrintSummary() const { std::printf("Targets met: %d of %d\n", met_, total_); }

std::string Fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Percent(double share) { return Fixed(100 * share, 1) + " %"; }

std::string Ratio(double value) { return Fixed(value, 2) + " x"; }

}  // namespace compare
