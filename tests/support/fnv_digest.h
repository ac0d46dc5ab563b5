// FNV-1a over bytes: the digest the tests pin outputs with, so that a
// changed table or a host that computes otherwise shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct FnvDigest {
    uint64_t value = 0xCBF29CE484222325u;
    void Add(const uint8_t *bytes, size_t size) {
        for (size_t i = 0; i < size; ++i) value = (value ^ bytes[i]) * 0x100000001B3u;
    }
    void Add(const std::vector<uint8_t> &bytes) { Add(bytes.data(), bytes.size()); }
};

inline uint64_t FnvDigestOf(const std::vector<uint8_t> &bytes) {
    FnvDigest digest;
    digest.Add(bytes);
    return digest.value;
}
