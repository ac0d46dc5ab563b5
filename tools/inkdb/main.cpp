// inkdb: builds a database file from a JSON description, dumps it back,
// checks it for what the libraries would refuse, and lists print modes.
// dump, check and modes work on the built-in default database when no file
// is named. Exit status: 0 success, 1 a usage error, a fault or a failure.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <string>

#include "commands.h"
#include "default_paths.h"
#include "version_text.h"

namespace {

constexpr int kFailed = 1;

// The named database, or the built-in one; "" (after a message) if there
// is none.
std::string DatabaseToRead(const std::string &given) {
    if (!given.empty()) return given;
    const std::string found = inktools::FindDefaultDatabase();
    if (found.empty()) {
        std::cerr << "inkdb: no database named and no default database at "
                  << inktools::DefaultDatabaseSearchText() << "\n";
        return found;
    }
    // Messages name it without the "bin/.." of the search.
    std::error_code error;
    const std::filesystem::path plain = std::filesystem::weakly_canonical(found, error);
    return error ? found : plain.string();
}

std::string SubcommandList(const CLI::App &app) {
    std::string text = "Subcommands:\n";
    for (const CLI::App *sub : app.get_subcommands([](const CLI::App *) { return true; })) {
        std::string name = sub->get_name();
        name.resize(8, ' ');
        text += "  " + name + sub->get_description() + "\n";
    }
    return text + "Run 'inkdb <subcommand> --help' for its arguments.\n";
}

// A command line that names no subcommand or an unknown one lists them;
// a faulty one for a subcommand points at its help.
int UsageError(const CLI::App &app, const CLI::ParseError &e, int argc, char **argv) {
    const std::vector<CLI::App *> given = app.get_subcommands();
    if (!given.empty()) {
        const std::string name = given.front()->get_name();
        std::cerr << "inkdb " << name << ": " << e.what() << "\nRun 'inkdb " << name
                  << " --help' for its arguments.\n";
        return kFailed;
    }
    if (argc < 2) {
        std::cerr << "inkdb: no subcommand given\n";
    } else if (argv[1][0] != '-') {
        std::cerr << "inkdb: unknown subcommand '" << argv[1] << "'\n";
    } else {
        std::cerr << "inkdb: " << e.what() << "\n";
    }
    std::cerr << SubcommandList(app);
    return kFailed;
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{"Builds, dumps and checks imaging database files."};
    app.require_subcommand(1);
    app.set_version_flag("--version", inktools::VersionText("inkdb"));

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

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // Help and version are the successes among the parser's exits.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
        return UsageError(app, e, argc, argv);
    }
    if (build->parsed()) return inkdb::RunBuild(description, output, std::cout, std::cerr);
    const std::string path = DatabaseToRead(database);
    if (path.empty()) return kFailed;
    if (dump->parsed()) return inkdb::RunDump(path, std::cout, std::cerr);
    if (check->parsed()) return inkdb::RunCheck(path, std::cout, std::cerr);
    return inkdb::RunModes(path, std::cout, std::cerr);
}
