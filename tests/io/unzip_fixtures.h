// The compressed-input fixtures that tests/io/make_unzip_fixtures.py writes
// into the build tree (a CTest fixture); a test program run by hand writes
// them itself when they are missing.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace unziptest {

inline const std::string& fixtureDir() {
    static const std::string dir = [] {
        const std::string d = VUN_UNZIP_FIXTURES;
        struct stat st;
        if (::stat((d + "/content.bz2").c_str(), &st) != 0) {
            const std::string command = std::string("\"") + VUN_PYTHON + "\" \"" +
                                        VUN_UNZIP_FIXTURE_SCRIPT + "\" \"" + d + "\"";
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
        }
        return d;
    }();
    return dir;
}

inline std::string fixturePath(const std::string& name) { return fixtureDir() + "/" + name; }

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string fixture(const std::string& name) {
    const std::string bytes = readFile(fixturePath(name));
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

}  // namespace unziptest
