// A file in memory the fuzz targets write their input to, so the readers
// that open files by name see it without a disk in the way: an anonymous
// memory file, named through /proc/self/fd, one per process.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "container_writer.h"

class ScratchFile {
  public:
    ScratchFile() : fd_(memfd_create("inkfuzz", MFD_CLOEXEC)) {
        if (fd_ < 0) std::abort();
        name_ = std::to_string(fd_);
    }
    ~ScratchFile() { close(fd_); }
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    // Replaces the whole content; every open of the name reads from the start.
    void Write(const uint8_t *data, size_t size) const {
        if (ftruncate(fd_, 0) != 0) std::abort();
        size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) std::abort();
            done += static_cast<size_t>(n);
        }
    }
    void Write(const dbw::Bytes &bytes) const { Write(bytes.data(), bytes.size()); }

    // A bare file name (the descriptor's number) in the directory of the
    // process's descriptors, as DriverParams names a database.
    static const char *Directory() { return "/proc/self/fd"; }
    const char *Name() const { return name_.c_str(); }
    std::string Path() const { return std::string(Directory()) + "/" + name_; }

  private:
    int fd_;
    std::string name_;
};

// Reads every byte so that uninitialised or out-of-bounds data shows.
inline void TouchBytes(const void *data, size_t size) {
    const auto *bytes = static_cast<const uint8_t *>(data);
    volatile uint8_t sink = 0;
    for (size_t i = 0; i < size; ++i) sink = sink ^ bytes[i];
    (void)sink;
}
