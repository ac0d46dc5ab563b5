// Seeds for fuzz_container: databases from the writer, each followed by the
// three option bytes that request one of its blobs.
#include "container.h"

#include <cstdio>

#include "container_writer.h"
#include "mode_table_writer.h"
#include "seed_output.h"

namespace {

// Takes the file by value, so one built database can serve several requests. The id goes low byte
// first: 1003 (0x03EB) is appended as EB 03 after the selector.
dbw::Bytes WithRequest(dbw::Bytes file, uint8_t typeSelector, uint16_t id) {
    file.push_back(typeSelector);
    dbw::PutLe16(file, id);
    return file;
}

// The modes type with id 1003 is added twice, first as a real table and last as a single byte, so
// the database holds a duplicate key.
dbw::DatabaseWriter Mixed() {
    dbw::DatabaseWriter writer;
    dbw::ModeTableRecipe modes;
    modes.records.resize(2);
    modes.records[1].key.modeSelect1 = 1;
    writer.Add(kBlobTypeModes, 1003, dbw::WriteModeTable(modes));
    writer.Add(kBlobTypeColor, 1500, dbw::Bytes(64, 0x5A));
    writer.Add(kBlobTypeHalftone, 1, dbw::Bytes{1, 2, 3, 4, 5, 6, 7});
    writer.Add(kBlobTypeModes, 1003, dbw::Bytes{9});
    return writer;
}

}  // namespace

int main(int argc, char **argv) {
    SeedOutput out(argc, argv);
    if (!out.Usable()) {
        std::fprintf(stderr, "usage: seed_container DIRECTORY\n");
        return 2;
    }
    const dbw::Bytes mixed = Mixed().Build();
    out.Add("modes", WithRequest(mixed, 0, 1003));
    out.Add("colour", WithRequest(mixed, 1, 1500));
    out.Add("halftone", WithRequest(mixed, 2, 1));
    // No blob in Mixed has id 4, so this lookup has nothing to find.
    out.Add("missing", WithRequest(mixed, 0, 4));
    out.Add("empty", WithRequest(dbw::DatabaseWriter().Build(), 0, 1000));
    dbw::Bytes shortBlob = mixed;
    // The cut is made before WithRequest appends its bytes, so the request stays whole and only
    // the database ends three bytes early.
    shortBlob.resize(shortBlob.size() - 3);
    out.Add("short-blob", WithRequest(shortBlob, 2, 1));
    return out.Status();
}
