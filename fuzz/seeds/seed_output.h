// Writes the seed inputs of one fuzz target into the folder given on the
// command line, one file per seed.
#pragma once

#include <cstdio>
#include <string>

#include "container_writer.h"

class SeedOutput {
  public:
    SeedOutput(int argc, char **argv) : directory_(argc > 1 ? argv[1] : "") {}
    bool Usable() const { return !directory_.empty(); }

    void Add(const std::string &name, const dbw::Bytes &bytes) {
        const std::string path = directory_ + "/" + name;
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f || (bytes.size() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            failed_ = true;
        }
        if (f) std::fclose(f);
    }
    int Status() const { return failed_ ? 1 : 0; }

  private:
    std::string directory_;
    bool failed_ = false;
};
