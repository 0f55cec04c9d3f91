// The parser building trees of script nodes: a failed try of a content
// model leaves none of its children in the tree, and a deep document read
// into script nodes is freed without a deep stack.
#include <gtest/gtest.h>

#include <string>

#include "tests/xml/xml_class_fixture.h"

namespace {

class XmlScriptTrees : public XmlClassFixture {};

TEST_F(XmlScriptTrees, FailedTriesLeaveNoChildren) {
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"<!DOCTYPE a [<!ELEMENT a ((b, c) | (b, d))><!ELEMENT b EMPTY><!ELEMENT c EMPTY>"
         "<!ELEMENT d EMPTY>]><a><b/><d/></a>",
         "<?xml version=\"1.0\"?>\n<a>\n\t<b/>\n\t<d/>\n</a>\n"},
        {"<!DOCTYPE a [<!ELEMENT a ((b, c)*, b, d)><!ELEMENT b EMPTY><!ELEMENT c EMPTY>"
         "<!ELEMENT d EMPTY>]><a><b/><c/><b/><d/></a>",
         "<?xml version=\"1.0\"?>\n<a>\n\t<b/>\n\t<c/>\n\t<b/>\n\t<d/>\n</a>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        XmlNodeValue* root = parsedRoot(c.text);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(xmlText(root), c.written);
    }
}

TEST_F(XmlScriptTrees, DeepDocumentIsReadAndFreed) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "<a>";
    text += "t";
    for (int i = 0; i < 1000; ++i) text += "</a>";
    XmlNodeValue* root = parsedRoot(text);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->count_elements(), 1001);
}

}  // namespace
