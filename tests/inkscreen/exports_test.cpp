// The shared library exports the twelve HT2 entry points and nothing else,
// and each of them resolves when the library is loaded.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <set>
#include <string>

namespace {

const std::set<std::string> kExports = {
    "HT2Open",
    "HT2Init",
    "HT2InitComponent",
    "HT2Close",
    "HT2GetBinParm",
    "HT2Binary",
    "HT2BinaryComponent",
    "HT2GetHSDitherMatrixSize",
    "HT2GetHSDitherMatrix",
    "HT2GetDitherMatrixSize",
    "HT2GetDitherMatrix",
    "HT2GetDitherMatrixThresholdArray",
};

// Tests run from <build>/bin; the libraries are built into <build>/lib.
std::string LibraryPath() {
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    std::string path(exe, static_cast<size_t>(n));
    path.erase(path.rfind('/'));
    return path + "/../lib/libinkscreen.so";
}

// Names of the defined dynamic symbols, without version suffixes; the
// version node itself (an absolute symbol) is not an export.
std::set<std::string> DefinedSymbols(const std::string &library) {
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only '" + library + "' 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        char address[64], type[8], name[400];
        if (std::sscanf(line, "%63s %7s %399s", address, type, name) != 3) continue;
        if (std::string(type) == "A") continue;
        std::string symbol(name);
        symbol = symbol.substr(0, symbol.find('@'));
        names.insert(symbol);
    }
    pclose(pipe);
    return names;
}

TEST(SharedLibrary, ExportsExactlyTheHalftoneEntryPoints) {
    const std::string library = LibraryPath();
    ASSERT_EQ(access(library.c_str(), R_OK), 0)
        << library << " is missing: build the inkscreen target";
    EXPECT_EQ(DefinedSymbols(library), kExports);

    void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    for (const std::string &name : kExports)
        EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << name;
    dlclose(handle);
}

}  // namespace
