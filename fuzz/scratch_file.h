// A file the fuzz targets write their input to, so the readers that open
// files by name see it: one per process, in a fresh temporary directory.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "container_writer.h"

class ScratchFile {
  public:
    ScratchFile() {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/inkfuzz-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data())) std::abort();
        directory_ = buffer.data();
    }
    ~ScratchFile() {
        std::remove(Path().c_str());
        rmdir(directory_.c_str());
    }
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    void Write(const uint8_t *data, size_t size) const {
        FILE *f = std::fopen(Path().c_str(), "wb");
        if (!f) std::abort();
        if (size && std::fwrite(data, 1, size, f) != size) std::abort();
        std::fclose(f);
    }
    void Write(const dbw::Bytes &bytes) const { Write(bytes.data(), bytes.size()); }

    const char *Directory() const { return directory_.c_str(); }
    static const char *Name() { return "fuzz.db"; }
    std::string Path() const { return directory_ + "/" + Name(); }

  private:
    std::string directory_;
};

// Reads every byte so that uninitialised or out-of-bounds data shows.
inline void TouchBytes(const void *data, size_t size) {
    const auto *bytes = static_cast<const uint8_t *>(data);
    volatile uint8_t sink = 0;
    for (size_t i = 0; i < size; ++i) sink = sink ^ bytes[i];
    (void)sink;
}
