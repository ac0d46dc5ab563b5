// The shared library exports the C interface and nothing else.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// The set is compared as a whole, so a change to the library's exports needs the same change here,
// whether a name is added or removed. Order does not matter.
const std::set<std::string> kExports = {
    "WC4Init",
    "WC4Reset",
    "WC4Close",
    "WC4InitColorConversion",
    "WC4GetSearchData",
    "WC4GetSearchDataC",
    "WC4GetProfileName",
    "WC4GetProfileNameC",
    "WC4BitmapColorConversion",
    "WC4LineColorConversion",
    "WC4PixelColorConversion",
    "WC4BitmapColorCorrection",
    "WC4PixelColorCorrection",
    "WC4OnDotBlack",
};

// Tests run from <build>/bin; the library is built into <build>/lib.
std::string LibraryPath() {
    char self[4096];
    // readlink does not terminate the string, so the path is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    std::string path(self, static_cast<size_t>(n));
    // The first cut removes the program's name and the second the bin directory: <build>/bin/test
    // leads to <build>/lib/libinkcolor.so.
    path = path.substr(0, path.rfind('/'));
    return path.substr(0, path.rfind('/')) + "/lib/libinkcolor.so";
}

std::set<std::string> DefinedDynamicSymbols(const std::string &library) {
    std::set<std::string> names;
    FILE *pipe = popen(("nm -D --defined-only '" + library + "'").c_str(), "r");
    if (!pipe) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        char type = 0;
        char name[1000];
        // Skips the address and keeps the type letter and the name; lines without these fields are
        // passed over.
        if (std::sscanf(line, "%*s %c %999s", &type, name) != 2) continue;
        if (type == 'A') continue;  // the version node of the export map
        std::string symbol(name);
        // Cuts a version suffix, which starts at '@'. A name without one is kept whole, as find
        // then returns npos.
        names.insert(symbol.substr(0, symbol.find('@')));
    }
    pclose(pipe);
    return names;
}

TEST(Exports, OnlyTheInterfaceIsVisible) {
    const std::string library = LibraryPath();
    // Checked first, because nm on an unreadable file would merely yield an empty set and a
    // misleading comparison.
    ASSERT_EQ(access(library.c_str(), R_OK), 0) << library;
    EXPECT_EQ(DefinedDynamicSymbols(library), kExports);
}

TEST(Exports, EveryExportResolves) {
    void *handle = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves the library's function references at load time, so an unresolved one fails
    // here.
    ASSERT_NE(handle, nullptr) << dlerror();
    for (const std::string &name : kExports)
        EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << name;
    // An internal operation stays hidden, mangled or not.
    EXPECT_EQ(dlsym(handle, "_Z8MemAlloci"), nullptr);
    EXPECT_EQ(dlsym(handle, "_Z15ColorFormatFindi"), nullptr);
    dlclose(handle);
}

}  // namespace
