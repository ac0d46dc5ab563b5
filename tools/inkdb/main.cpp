// inkdb: builds a database file from a JSON description, dumps it back,
// checks it for what the libraries would refuse, and lists print modes.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

#include "commands.h"

int main(int argc, char **argv) {
    CLI::App app{"Builds, dumps and checks imaging database files."};
    app.require_subcommand(1);

    std::string description, output, database;
    CLI::App *build = app.add_subcommand("build", "Build a database from a JSON description");
    build->add_option("description", description, "JSON description")->required();
    build->add_option("-o,--output", output, "Database file to write")->required();

    CLI::App *dump = app.add_subcommand("dump", "Print a database as its JSON description");
    dump->add_option("database", database, "Database file")->required();
    CLI::App *check = app.add_subcommand(
        "check", "List every fault the libraries would refuse; exit status 1 when there is any");
    check->add_option("database", database, "Database file")->required();
    CLI::App *modes = app.add_subcommand("modes", "List the print modes of each model");
    modes->add_option("database", database, "Database file")->required();

    CLI11_PARSE(app, argc, argv);
    if (build->parsed()) return inkdb::RunBuild(description, output, std::cerr);
    if (dump->parsed()) return inkdb::RunDump(database, std::cout, std::cerr);
    if (check->parsed()) return inkdb::RunCheck(database, std::cout, std::cerr);
    return inkdb::RunModes(database, std::cout, std::cerr);
}
