// The inkdb command line: usage errors list the subcommands, the version
// is the libraries', and a file that cannot be used is told once, in words.
#include "inkdb_command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "inkcommon.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Runs the real binary and pins its exit status and wording: status 1 with a message on stderr for
// failures, status 0 with text on stdout for help and version. The tests set up their input files
// through the fixture, call `Run`, then compare `Out` and `Err` before the next run overwrites
// them. Faults with files go through `ExpectToldOnce`, which accepts a single line only.
TEST_F(InkdbCommandLine, UsageErrorsListTheSubcommandsAndExitWithOne) {
    const struct {
        const char *arguments;
        const char *first;
    } cases[] = {
        {"", "inkdb: no subcommand given\n"},
        {"frobnicate", "inkdb: unknown subcommand 'frobnicate'\n"},
        {"--frobnicate", "inkdb: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(Run(c.arguments), 1);
        EXPECT_THAT(Err(), StartsWith(c.first));
        // The newline and two spaces tie the name to the start of a line in the list, so a mention
        // of it within the error text does not count.
        for (const char *sub : {"\n  build ", "\n  dump ", "\n  check ", "\n  modes "}) {
            EXPECT_THAT(Err(), HasSubstr(sub));
        }
    }
    // The file in.json does not exist here, so the missing option has to be reported rather than
    // the missing input.
    EXPECT_EQ(Run("build " + PathOf("in.json")), 1);
    EXPECT_THAT(Err(), StartsWith("inkdb build: --output is required\n"));
    EXPECT_EQ(Run("--help"), 0);
    EXPECT_THAT(Out(), HasSubstr("check"));
}

TEST_F(InkdbCommandLine, VersionIsTheLibraryVersion) {
    EXPECT_EQ(Run("--version"), 0);
    EXPECT_EQ(Out(), "inkdb " + std::to_string(INK_VERSION_MAJOR) + "." +
                         std::to_string(INK_VERSION_MINOR) + "." +
                         std::to_string(INK_VERSION_PATCH) + "\n");
}

// One line naming the file and why, without the text of the library calls
// beneath.
void ExpectToldOnce(const std::string &err, const std::string &start) {
    EXPECT_THAT(err, StartsWith(start));
    // The first newline must also be the last character, so a second line fails. On empty text
    // both sides are `npos` and agree; the prefix check above is what catches that case.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    for (const char *inner : {"filesystem error", "basic_", "exception", "underflow"}) {
        EXPECT_THAT(err, Not(HasSubstr(inner)));
    }
}

TEST_F(InkdbCommandLine, AFileThatCannotBeUsedIsToldOnceInWords) {
    const std::string folder = MakeFolder();
    Write("text.db", "# not a database, but a page of text long enough for a header\n");
    const struct {
        std::string path, reason;
    } files[] = {
        {folder, "is a directory"},
        {PathOf("absent.db"), "no such file"},
        {PathOf("text.db"), "not a database: no container header"},
    };
    for (const char *command : {"dump", "check", "modes"}) {
        for (const auto &f : files) {
            SCOPED_TRACE(std::string(command) + " " + f.path);
            EXPECT_EQ(Run(std::string(command) + " " + f.path), 1);
            // Nothing may reach stdout before the fault is found.
            EXPECT_EQ(Out(), "");
            ExpectToldOnce(Err(),
                           "inkdb " + std::string(command) + ": " + f.path + ": " + f.reason);
        }
    }

    // This input is sound, so the folder given as output is the only fault in the third build
    // below.
    Write("in.json", R"({"colorTables": [{"id": 1, "formula": "identity"}]})");
    Write("bad.json", "{ not json");
    const struct {
        std::string arguments, start;
    } builds[] = {
        {folder + " -o " + PathOf("out.db"), "inkdb build: " + folder + ": is a directory"},
        {PathOf("absent.json") + " -o " + PathOf("out.db"),
         "inkdb build: " + PathOf("absent.json") + ": no such file"},
        {PathOf("in.json") + " -o " + folder, "inkdb build: " + folder + ": is a directory"},
        {PathOf("bad.json") + " -o " + PathOf("out.db"),
         "inkdb build: " + PathOf("bad.json") + ": not JSON: parse error at line 1"},
    };
    for (const auto &b : builds) {
        SCOPED_TRACE(b.arguments);
        EXPECT_EQ(Run("build " + b.arguments), 1);
        EXPECT_EQ(Out(), "");
        ExpectToldOnce(Err(), b.start);
    }
}

}  // namespace
