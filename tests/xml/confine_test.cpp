// A confined process writes no XML dump file outside its folder; inside it
// the dump is written as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/confined_child.h"
#include "xml/xmlreader.h"

namespace {

class DumpingListener : public XmlListener {
public:
    using XmlListener::XmlListener;
    bool onNode(const XmlNodeEvent&) override { return true; }
};

// Starts and ends one read of a listener that dumps to `path`.
void dumpOnce(const std::string& path) {
    DumpingListener listener(VunString(path.c_str()), true);
    const XmlReadEvent event(nullptr);
    listener.onReadStart(event);
    listener.onReadEnd(event);
}

}  // namespace

TEST(ConfinedXml, DumpFilesAreWrittenOnlyInside) {
    for (const bool confined : {false, true}) {
        SCOPED_TRACE(confined ? "confined" : "unconfined");
        ConfineFolders folders;
        const std::string outside = folders.out("dump.txt");
        expectInConfinedChild(
            folders.inside(),
            [&] {
                dumpOnce(outside);
                dumpOnce("dump.txt");
                return std::filesystem::exists("dump.txt");
            },
            confined);
        EXPECT_EQ(folders.outsideUntouched(), confined);
    }
}
