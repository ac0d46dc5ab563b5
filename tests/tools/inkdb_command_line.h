// Runs the built inkdb for the tests of its command line: its exit status,
// and what it wrote to stdout and stderr, in a temporary directory.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "container_writer.h"
#include "temp_database.h"

// Runs the tool through the shell and keeps its output as files in a temporary directory that
// belongs to one fixture object. `Run` redirects both streams to fixed names, so `Out` and `Err`
// give the output of the latest run and must be read before the next one. The two write helpers
// note the file names, and the destructor removes these files, the fixed outputs and the folder.
class InkdbCommandLine : public ::testing::Test {
  protected:
    InkdbCommandLine() : dir_(dbw::Bytes{}, "unused") {}
    ~InkdbCommandLine() override {
        // This body runs before `dir_` is destroyed, so the directory is emptied first. Removing a
        // name that was not created just fails, and the result is ignored.
        for (const std::string &name : written_) std::remove(PathOf(name).c_str());
        for (const char *name : {"out.db", "out.txt", "err.txt"}) std::remove(PathOf(name).c_str());
        rmdir(PathOf("folder").c_str());
    }

    std::string PathOf(const std::string &name) const { return dir_.Directory() + "/" + name; }
    void Write(const std::string &name, const std::string &text) {
        written_.push_back(name);
        std::ofstream(PathOf(name)) << text;
    }
    void WriteBytes(const std::string &name, const dbw::Bytes &bytes) {
        written_.push_back(name);
        std::ofstream(PathOf(name), std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<long>(bytes.size()));
    }
    std::string MakeFolder() const {
        mkdir(PathOf("folder").c_str(), 0700);
        return PathOf("folder");
    }
    // Exit status of inkdb with `arguments`; stdout goes to Out(), stderr
    // to Err().
    int Run(const std::string &arguments) const {
        const std::string command = std::string(INK_TOOL_RUNNER INKDB_PATH) + " " + arguments +
                                    " > " + PathOf("out.txt") + " 2> " + PathOf("err.txt");
        const int status = std::system(command.c_str());
        // A shell that did not exit normally gives -1, which matches neither 0 nor 1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Read(const std::string &name) const {
        std::ifstream in(PathOf(name));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string Out() const { return Read("out.txt"); }
    std::string Err() const { return Read("err.txt"); }

  private:
    testdb::TempDatabase dir_;
    std::vector<std::string> written_;
};
