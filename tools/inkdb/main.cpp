// inkdb: builds a database file from a JSON description, dumps it back,
// checks it for what the libraries would refuse, and lists print modes.
// dump, check and modes work on the built-in default database when no file
// is named.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

#include "commands.h"
#include "default_paths.h"

namespace {

// The named database, or the built-in one; "" (after a message) if there
// is none.
std::string DatabaseToRead(const std::string &given) {
    if (!given.empty()) return given;
    const std::string found = inktools::FindDefaultDatabase();
    if (found.empty()) {
        std::cerr << "inkdb: no database named and no default database at "
                  << inktools::DefaultDatabaseSearchText() << "\n";
    }
    return found;
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{"Builds, dumps and checks imaging database files."};
    app.require_subcommand(1);

    std::string description, output, database;
    const std::string databaseHelp = "Database file (default: the built-in default.db)";
    CLI::App *build = app.add_subcommand("build", "Build a database from a JSON description");
    build->add_option("description", description, "JSON description")->required();
    build->add_option("-o,--output", output, "Database file to write")->required();

    CLI::App *dump = app.add_subcommand("dump", "Print a database as its JSON description");
    dump->add_option("database", database, databaseHelp);
    CLI::App *check = app.add_subcommand(
        "check", "List every fault the libraries would refuse; exit status 1 when there is any");
    check->add_option("database", database, databaseHelp);
    CLI::App *modes = app.add_subcommand("modes", "List the print modes of each model");
    modes->add_option("database", database, databaseHelp);

    CLI11_PARSE(app, argc, argv);
    if (build->parsed()) return inkdb::RunBuild(description, output, std::cerr);
    const std::string path = DatabaseToRead(database);
    if (path.empty()) return 1;
    if (dump->parsed()) return inkdb::RunDump(path, std::cout, std::cerr);
    if (check->parsed()) return inkdb::RunCheck(path, std::cout, std::cerr);
    return inkdb::RunModes(path, std::cout, std::cerr);
}
