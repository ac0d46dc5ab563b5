// Seeds for fuzz_print_mode: tables of each version from the writer, each
// followed by the nine option bytes (two keys and the flag byte).
#include <cstdio>

#include "container_writer.h"
#include "mode_table_writer.h"
#include "seed_output.h"

namespace {

// The three record keys differ only in their first field, i, so each key finds its own record.
// Four planes are filled in; the first has 256 where the others have 1.
dbw::ModeTableRecipe Table(uint32_t version, uint32_t flags) {
    dbw::ModeTableRecipe t;
    t.version = version;
    t.formatFlags = flags;
    t.records.resize(3);
    for (int i = 0; i < 3; ++i) {
        dbw::ModeRecordRecipe &r = t.records[i];
        r.key = {i, 256, 1, 2, 1, 1};
        r.correctionTable = 100 + i;
        r.inkTable = -1;
        for (int p = 0; p < 4; ++p) r.planes[p] = {1, 2, 1, 10 + p, p == 0 ? 256 : 1, p};
    }
    return t;
}

// The key is written twice because the target reads two keys, giving 4 + 4 + 1 = 9 bytes.
dbw::Bytes WithOptions(dbw::Bytes table, uint32_t key, uint8_t flags) {
    dbw::PutLe32(table, key);
    dbw::PutLe32(table, key);
    table.push_back(flags);
    return table;
}

}  // namespace

int main(int argc, char **argv) {
    SeedOutput out(argc, argv);
    if (!out.Usable()) {
        std::fprintf(stderr, "usage: seed_print_mode DIRECTORY\n");
        return 2;
    }
    const uint32_t versions[] = {0, 1, 2};
    for (uint32_t v : versions) {
        const dbw::ModeTableRecipe t = Table(v, 0x000F0000);
        const dbw::Bytes table = dbw::WriteModeTable(t);
        // Version 2 packs its keys differently from 0 and 1. The key is the second record's, so a
        // match must get past the first.
        const uint32_t key =
            v == 2 ? dbw::ExtendedModeKey(t.records[1].key) : dbw::BasicModeKey(t.records[1].key);
        const std::string name = "version" + std::to_string(v);
        out.Add(name, WithOptions(table, key, 0));
        // The zero key is a placeholder: flag 1 makes the target take both keys from table bytes
        // 12 to 15.
        out.Add(name + "-first", WithOptions(table, 0, 1));
        out.Add(name + "-file", WithOptions(table, key, 2));
    }
    dbw::ModeTableRecipe padded = Table(1, 0);
    padded.strideWords = 90;
    // Flags 3 combine the first-record key with the read through a database file.
    out.Add("padded", WithOptions(dbw::WriteModeTable(padded), 0, 3));
    return out.Status();
}
