/*
 * Supplies zeroed memory and a file that may be either a descriptor or a range of bytes in memory.
 * Seeks, reads, size queries and closes test the memory pointer first and use the descriptor only
 * when it is null, so one reader serves both. A disk file goes through DbFileInit, FileOpen, seeks
 * and reads, then FileClose; DbFileInitMemory makes a file ready to read with no open. Allocations
 * come from MemAlloc, and a MemBlock records the pointer to free. The byte-order helpers need no
 * alignment.
 */
#include "platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "inkcommon.h"

// --- Memory ----------------------------------------------------------------

void *MemAlloc(int32_t size) {
    if (size <= 0) return nullptr;  // a zero-length block cannot be locked
    return std::calloc(1, static_cast<size_t>(size));
}

void MemFree(void *pointer) { std::free(pointer); }

void MemBlockClear(MemBlock *block) {
    block->data = nullptr;
    block->reserved = 0;
    block->flags = 0;
}

int16_t MemBlockAlloc(int32_t size, MemBlock *block) {
    // Overwrites the block without freeing it, so it must own nothing on entry. After a failure it
    // is left empty.
    MemBlockClear(block);
    void *data = MemAlloc(size);
    if (!data) return -1;
    block->data = data;
    block->flags = 0;
    return 0;
}

void MemBlockFree(MemBlock *block) {
    MemFree(block->data);
    MemBlockClear(block);
}

void *MemBlockLock(MemBlock *block) { return block->data; }

void MemBlockUnlock(MemBlock *) {}

int16_t MemBlockIsEmpty(const MemBlock *block) {
    return block->data == nullptr && block->reserved == 0 && block->flags == 0 ? 1 : 0;
}

void *ContextAlloc(int32_t size) {
    // The block's own record is stored at its front, so a smaller block could not hold it. The
    // signed cast makes a negative size fail too.
    if (size < static_cast<int32_t>(sizeof(MemBlock))) return nullptr;
    MemBlock owner;
    if (MemBlockAlloc(size, &owner) != 0) return nullptr;
    void *context = MemBlockLock(&owner);
    // The first sizeof(MemBlock) bytes of a context must keep this record until ContextFree, which
    // has no other note of what to free.
    std::memcpy(context, &owner, sizeof owner);
    return context;
}

void ContextFree(void *context) {
    if (!context) return;
    MemBlock owner;
    // Works on a copy because MemBlockFree clears the record after freeing, and the original lies
    // in the freed memory.
    std::memcpy(&owner, context, sizeof owner);  // the block frees itself
    MemBlockUnlock(&owner);
    MemBlockFree(&owner);
}

// --- Files -----------------------------------------------------------------

namespace {

bool IsBareFileName(const char *name, size_t length) {
    if (length == 0) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    // A slash would let the name lead out of the given directory.
    return std::memchr(name, '/', length) == nullptr;
}

// Length of the joined path, or -1 when it does not fit the path buffer.
int32_t JoinedPathLength(const char *directory, size_t nameLength) {
    size_t total = nameLength;
    if (directory) {
        const size_t dirLength = strnlen(directory, kPathBufferSize);
        total += dirLength + 1;
    }
    return total <= kPathBufferSize - 1 ? static_cast<int32_t>(total) : -1;
}

// Builds directory + '/' + name into `path`; false when it does not fit or
// the name is not terminated inside its field.
bool BuildPath(const DbFile *file, char (&path)[kPathBufferSize]) {
    const void *end = std::memchr(file->name, '\0', sizeof file->name);
    if (!end) return false;
    const size_t nameLength = static_cast<const char *>(end) - file->name;
    // Must come before the copies below, as StrCopy and StrAppend check no bounds. With no
    // directory, the cleared buffer is the empty string that the name is appended to.
    if (JoinedPathLength(file->directory, nameLength) < 0) return false;
    std::memset(path, 0, sizeof path);
    if (file->directory) {
        StrCopy(path, file->directory);
        StrAppend(path, "/");  // even after a trailing '/': "//" is harmless
    }
    StrAppend(path, file->name);
    return true;
}

int OpenFlags(int16_t mode) {
    switch (mode) {
        case 0:
            return O_RDONLY;
        case 1:
            return O_RDWR;
        default:
            return -1;
    }
}

// A read of an in-memory file: all `count` bytes from the position, or none.
int16_t MemoryRead(DbFile *file, void *buffer, int32_t count) {
    const int64_t position = file->memoryPosition;
    // A seek may have gone past the end, so the position is tested before the subtraction. With
    // 100 bytes and position 96, a read of 4 succeeds and one of 5 fails, leaving the position at
    // 96.
    if (position > file->memorySize || count > file->memorySize - position) return ERR_FILE;
    if (count > 0) std::memcpy(buffer, file->memory + position, static_cast<size_t>(count));
    file->memoryPosition = position + count;
    return 0;
}

}  // namespace

int16_t DbFileInit(DbFile *file, const char *nameField, size_t nameFieldSize,
                   const char *directory) {
    std::memset(file->name, 0, sizeof file->name);
    file->handle = kInvalidFileHandle;
    // Only the pointer is kept, so the directory text must last until FileOpen.
    file->directory = directory;
    file->memory = nullptr;
    file->memorySize = 0;
    file->memoryPosition = 0;
    if (!nameField) return ERR_FILE;
    const void *end = std::memchr(nameField, '\0', nameFieldSize);
    if (!end) return ERR_FILE;
    const size_t length = static_cast<const char *>(end) - nameField;
    if (length >= sizeof file->name || !IsBareFileName(nameField, length)) return ERR_FILE;
    if (JoinedPathLength(directory, length) < 0) return ERR_FILE;
    std::memcpy(file->name, nameField, length);
    return 0;
}

void DbFileInitMemory(DbFile *file, const uint8_t *bytes, int64_t size) {
    std::memset(file, 0, sizeof *file);
    file->handle = kInvalidFileHandle;
    file->memory = bytes;
    // The bytes are borrowed and never freed here. Null bytes leave a file with neither memory nor
    // descriptor, from which no byte can be read.
    file->memorySize = bytes && size > 0 ? size : 0;
}

int16_t FileOpen(DbFile *file, int16_t mode) {
    const int flags = OpenFlags(mode);
    if (flags < 0) return ERR_FILE;  // no system call, handle left as it was
    char path[kPathBufferSize];
    if (!BuildPath(file, path)) {
        file->handle = kInvalidFileHandle;
        return ERR_FILE;
    }
    // Opened without blocking, so that a FIFO without a writer, or a device
    // that waits for a carrier, cannot hold the call up before the file's
    // type is seen; no terminal becomes the process's controlling one.
    int handle;
    do {
        handle = open(path, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (handle < 0 && errno == EINTR);
    // Set before the checks so that each failure below leaves no handle behind.
    file->handle = kInvalidFileHandle;
    if (handle < 0) return ERR_FILE;
    // Only regular files: a directory, a FIFO, a device or a socket would
    // fail later or block. Reads of a regular file then block as usual.
    struct stat info;
    const int status = fcntl(handle, F_GETFL);
    if (fstat(handle, &info) != 0 || !S_ISREG(info.st_mode) || status < 0 ||
        fcntl(handle, F_SETFL, status & ~O_NONBLOCK) != 0) {
        // The descriptor is not yet stored in the file record, so FileClose could not release it.
        close(handle);
        return ERR_FILE;
    }
    file->handle = handle;
    return 0;
}

int16_t FileSeek(DbFile *file, int32_t offset) {
    if (offset < 0) return ERR_FILE;
    if (file->memory) {
        file->memoryPosition = offset;  // like lseek, past the end is allowed
        return 0;
    }
    return lseek(file->handle, offset, SEEK_SET) == static_cast<off_t>(offset) ? 0 : ERR_FILE;
}

int16_t FileSkip(DbFile *file, int64_t count) {
    if (count < 0) return ERR_FILE;
    if (file->memory) {
        if (count > INT64_MAX - file->memoryPosition) return ERR_FILE;
        file->memoryPosition += count;
        return 0;
    }
    if (count > static_cast<int64_t>(std::numeric_limits<off_t>::max())) return ERR_FILE;
    return lseek(file->handle, static_cast<off_t>(count), SEEK_CUR) < 0 ? ERR_FILE : 0;
}

int16_t FileRead(DbFile *file, void *buffer, int32_t count) {
    if (count < 0) return ERR_FILE;
    if (file->memory) return MemoryRead(file, buffer, count);
    auto *out = static_cast<uint8_t *>(buffer);
    size_t remaining = static_cast<size_t>(count);
    while (remaining > 0) {
        // One read may deliver less than asked: 16 bytes may arrive as 10 and then 6. If the end
        // comes first, the buffer is partly filled and the position has moved, unlike a refused
        // memory read.
        const ssize_t got = read(file->handle, out, remaining);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return ERR_FILE;  // error, or the end of the file came first
        out += got;
        remaining -= static_cast<size_t>(got);
    }
    return 0;
}

int16_t FileSize(DbFile *file, int64_t *size) {
    if (file->memory) {
        *size = file->memorySize;
        return 0;
    }
    struct stat info;
    if (fstat(file->handle, &info) != 0 || info.st_size < 0) return ERR_FILE;
    *size = static_cast<int64_t>(info.st_size);
    return 0;
}

int16_t FileClose(DbFile *file) {
    if (file->memory) {
        file->memory = nullptr;
        file->memorySize = 0;
        return 0;
    }
    const int result = file->handle >= 0 ? close(file->handle) : -1;
    // Forgotten even when close fails, so that a second FileClose cannot close a descriptor number
    // since reused. A good close answers 1, where the other file calls answer 0 for success.
    file->handle = kInvalidFileHandle;
    return result == 0 ? 1 : 0;
}

// --- Text and byte order ---------------------------------------------------

char *StrCopy(char *destination, const char *source) { return std::strcpy(destination, source); }

int16_t StrAppend(char *destination, const char *source) {
    std::strcat(destination, source);
    return 0;
}

int16_t HostIsBigEndian() {
    const uint16_t probe = 0x1234;
    uint8_t bytes[2];
    std::memcpy(bytes, &probe, sizeof bytes);
    // Only a big-endian host stores 0x12 first; a little-endian one gives 0x3412 here.
    return ((bytes[0] << 8) | bytes[1]) == 0x1234 ? 1 : 0;
}

void SwapBytes(void *buffer, int32_t length, int16_t unit) {
    if (unit != 2 && unit != 4) return;
    auto *bytes = static_cast<uint8_t *>(buffer);
    // Bytes after the last whole group stay as they are: length 10 with unit 4 swaps two groups
    // and leaves 2 bytes.
    const int32_t groups = length > 0 ? length / unit : 0;
    for (int32_t g = 0; g < groups; ++g) {
        uint8_t *group = bytes + static_cast<size_t>(g) * static_cast<size_t>(unit);
        for (int16_t i = 0; i < unit / 2; ++i) {
            const uint8_t t = group[i];
            group[i] = group[unit - 1 - i];
            group[unit - 1 - i] = t;
        }
    }
}

uint16_t FileToHost16(const void *p, int16_t bigEndianHost) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    if (bigEndianHost) SwapBytes(&v, sizeof v, 2);
    return v;
}

uint32_t FileToHost32(const void *p, int16_t bigEndianHost) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    // File bytes 78 56 34 12 mean 0x12345678. A big-endian host loads them as 0x78563412, and the
    // swap restores the value.
    if (bigEndianHost) SwapBytes(&v, sizeof v, 4);
    return v;
}
