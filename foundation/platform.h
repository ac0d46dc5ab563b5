// Platform layer: zero-filled memory blocks, exact-length file reads and
// byte-order helpers. The only code of either library that calls the OS.
#pragma once

#include <cstddef>
#include <cstdint>

// Owner record of one block of zero-filled memory. All fields zero = empty.
struct MemBlock {
    void *data;
    uint32_t reserved;
    uint16_t flags;
};

void *MemAlloc(int32_t size);                          // null for size <= 0 or exhaustion
void MemFree(void *pointer);                           // null ignored
int16_t MemBlockAlloc(int32_t size, MemBlock *block);  // 0, or -1 with block empty
void MemBlockFree(MemBlock *block);                    // harmless on an empty block
void *MemBlockLock(MemBlock *block);
void MemBlockUnlock(MemBlock *block);
int16_t MemBlockIsEmpty(const MemBlock *block);
void MemBlockClear(MemBlock *block);  // sets the record empty without freeing

// A context begins with the MemBlock that owns it.
void *ContextAlloc(int32_t size);
void ContextFree(void *context);

constexpr int kInvalidFileHandle = -1;
constexpr int kFileNameField = 32;
constexpr int kPathBufferSize = 288;  // directory, separator, name, terminator

// An open file of the database, or database bytes already in memory.
struct DbFile {
    char name[kFileNameField];
    int handle;
    const char *directory;  // owned by the caller; null = current directory
    const uint8_t *memory;  // owned by the caller; null = a file on disk
    int64_t memorySize;
    int64_t memoryPosition;
};

// Fills a DbFile from a name field of nameFieldSize bytes and a directory.
// ERR_FILE when the name is not a bare file name terminated inside the field
// (empty, ".", "..", or containing a separator), or when directory, '/' and
// name together pass 287 characters; nothing is opened.
int16_t DbFileInit(DbFile *file, const char *nameField, size_t nameFieldSize,
                   const char *directory);

// A DbFile that reads `size` bytes at `bytes` (kept by the caller) through
// FileSeek, FileRead and FileSize, as an opened file reads; no name, nothing
// to open, and FileClose only forgets the bytes.
void DbFileInitMemory(DbFile *file, const uint8_t *bytes, int64_t size);

int16_t FileOpen(DbFile *file, int16_t mode);  // 0 read, 1 read/write
int16_t FileSeek(DbFile *file, int32_t offset);
// Moves the position `count` bytes on (0 or more; past the end is allowed,
// as for FileSeek, and the next read then fails). 0 or ERR_FILE.
int16_t FileSkip(DbFile *file, int64_t count);
int16_t FileRead(DbFile *file, void *buffer, int32_t count);  // exact count or ERR_FILE
int16_t FileSize(DbFile *file, int64_t *size);                // 0 or ERR_FILE
int16_t FileClose(DbFile *file);  // 1 when the system closed the file, else 0

char *StrCopy(char *destination, const char *source);
int16_t StrAppend(char *destination, const char *source);
int16_t HostIsBigEndian();
void SwapBytes(void *buffer, int32_t length, int16_t unit);

// A little-endian number of the database at any alignment, in host order:
// loaded as stored and swapped when `bigEndianHost` (HostIsBigEndian()) is 1.
uint16_t FileToHost16(const void *p, int16_t bigEndianHost);
uint32_t FileToHost32(const void *p, int16_t bigEndianHost);
