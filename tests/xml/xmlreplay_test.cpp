// Mutated copies of the XML fixtures (cut at every length, bytes flipped)
// read as documents and as DTD texts: a refusal or a tree, never a crash,
// a hang or a leak.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "mutation_replay.h"
#include "xml_parse_support.h"
#include "whole_file.h"

namespace {

// The bytes of `in` as a string.
VunString bytesOf(IBinStream& in, long length) {
    std::string bytes(static_cast<size_t>(length), '\0');
    in.sgetn(bytes.data(), length);
    return VunString(bytes.data(), static_cast<int>(bytes.size()));
}

class XmlReplay : public xmltest::ParseFixture {};

TEST_F(XmlReplay, MutatedFixturesAreReadOrRefused) {
    int fixtures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VUN_XML_FIXTURES)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".xml" && entry.path().extension() != ".dtd") continue;
        SCOPED_TRACE(name);
        ++fixtures;
        const std::string good = readWhole(entry.path());
        replayMutations(VunString(good.data(), static_cast<int>(good.size())),
                        [&](IBinStream& in, long length) {
                            const VunString text = bytesOf(in, length);
                            parse(text.cs(), entry.path().string());
                            VXMLParser dtd(text, VunString(""), nullptr, nullptr);
                            if (dtd.parse_dtd(true)) {
                                XMLElements* elements = dtd.elements();
                                parse(text.cs(), "", elements, dtd.entities());
                            }
                        });
    }
    EXPECT_GT(fixtures, 10);
}

}  // namespace
