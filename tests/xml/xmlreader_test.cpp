// The light XML reader: position queries, attribute texts, children, the
// listener walk, the structured form and the dumping listener.
#include "xml/xmlreader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "failed_check_pattern.h"

namespace {

// The length is passed along with the pointer, so a zero byte inside the text does not cut it
// short. The mutated documents at the end contain such bytes.
VunString vs(const std::string& s) { return VunString(s.data(), int(s.size())); }

// A listener that records the names it is given and stops at one of them.
class RecordingListener : public XmlListener {
public:
    // With the default, only an element with an empty name stops the walk.
    explicit RecordingListener(const std::string& stopAt = "") : stopAt_(stopAt) {}
    void onReadStart(const XmlReadEvent& e) override {
        ++starts;
        XmlListener::onReadStart(e);
    }
    // The name is stored before it is compared, so the element that stops the walk is itself the
    // last entry of names. Returning false asks the reader to stop.
    bool onNode(const XmlNodeEvent& e) override {
        names.emplace_back(e.element.name.cs());
        elements.push_back(e.element);
        return names.back() != stopAt_;
    }
    void onReadEnd(const XmlReadEvent& e) override {
        ++ends;
        XmlListener::onReadEnd(e);
    }
    std::vector<std::string> names;
    std::vector<XmlElement> elements;
    int starts = 0;
    int ends = 0;

private:
    std::string stopAt_;
};

}  // namespace

TEST(XmlReaderText, SmallFunctions) {
    // Brackets, the slash and surrounding blanks all go, whichever of them are present: "</ item
    // >" and "<a/" both reduce to the bare name.
    EXPECT_STREQ(pureXmlNodeName(vs("</ item >")).cs(), "item");
    EXPECT_STREQ(pureXmlNodeName(vs("<a/")).cs(), "a");
    EXPECT_STREQ(pureXmlNodeName(vs("\t<b>\n")).cs(), "b");
    struct Row {
        const char* in;
        const char* out;
    };
    // One quote is taken from each end on its own, so the two need not match or both exist. A lone
    // quote leaves an empty text.
    for (const Row& r : {Row{"\"x\"", "x"}, Row{"'x\"", "x"}, Row{"'x", "x"}, Row{"x'", "x"},
                         Row{"x", "x"}, Row{"''", ""}, Row{"'", ""}, Row{"", ""}}) {
        SCOPED_TRACE(r.in);
        EXPECT_STREQ(undressQuotes(vs(r.in)).cs(), r.out);
    }
    // The quotes go first and then a single '#', which is why "##a" keeps its second one.
    EXPECT_STREQ(pureXmlId(vs("\"#id7\"")).cs(), "id7");
    EXPECT_STREQ(pureXmlId(vs("##a")).cs(), "#a");
    // The bound of 10 is exclusive: 9 is still valid and 10 is not. The "no position" value is
    // refused as well.
    XmlElement e(0, 3, 10, vs("a"), XmlAttrMap(), XmlAttrList(), 0);
    EXPECT_TRUE(isValidXmlPos(9, e));
    EXPECT_FALSE(isValidXmlPos(10, e));
    EXPECT_FALSE(isValidXmlPos(kXmlNoPos, e));
}

TEST(XmlReaderText, KeyOrderSignedFirstByteThenUnsigned) {
    EXPECT_TRUE(vs("\x80") < vs("a"));    // first byte signed: -128 < 97
    // Read as signed, \x80 would be -128 and sort before 'a'. Read as unsigned it is 128, above
    // 97, so "aa" comes first.
    EXPECT_TRUE(vs("aa") < vs("a\x80"));  // later bytes unsigned
    EXPECT_TRUE(vs("ab") < vs("abc"));    // shorter first
    EXPECT_FALSE(vs("abc") < vs("abc"));
}

TEST(XmlReaderQueries, ElementEnd) {
    struct Row {
        const char* text;
        const char* name;
        int expected;
    };
    // The result is the index of the '<' of the matching closing tag, as in "<a>x</a>" giving 4.
    // If the tag closes itself or no closing tag follows, it is the index of the start tag's '>',
    // so "<a>x" gives 2. If the tag is not found, it is the last index of the text, here 10 for 11
    // characters. In the last row "<ab" opens a second level, so the "</a>" at 7 only closes that
    // one and the answer is 11.
    for (const Row& r :
         {Row{"<a/>", "a", 3}, Row{"<a>x</a>", "a", 4}, Row{"<a><a></a></a>", "a", 10},
          Row{"<a>x", "a", 2}, Row{"no tag here", "a", 10}, Row{"<?xml v?>", "?xml", 8},
          // "<ab" begins with "<a" and counts as nesting.
          Row{"<a><ab></a></a>", "a", 11}}) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(XmlReader::getElementEnd(vs(r.text), vs(r.name), 0), r.expected);
    }
    // The search begins at 3, but the result still counts from the start of the whole text: "</a>"
    // is at 7.
    EXPECT_EQ(XmlReader::getElementEnd(vs("<r><a>1</a></r>"), vs("a"), 3), 7);
}

TEST(XmlReaderQueries, NodeContent) {
    // Blanks around the content are kept. An unclosed or absent element gives a null string.
    EXPECT_STREQ(XmlReader::getNodeContent(vs("<a> x </a>"), vs("a"), 0).cs(), " x ");
    EXPECT_TRUE(XmlReader::getNodeContent(vs("<a> x "), vs("a"), 0).isNull());
    EXPECT_TRUE(XmlReader::getNodeContent(vs("<b>x</b>"), vs("a"), 0).isNull());
    EXPECT_TRUE(XmlReader::getNodeContent(vs("<a></a>"), vs("a"), 0).isEmpty());
    // A start tag whose '>' lies beyond the closing tag has no content.
    EXPECT_TRUE(XmlReader::getNodeContent(vs("<a</a>"), vs("a"), 0).isNull());
}

TEST(XmlReaderQueries, AttributeText) {
    XmlAttrMap map;
    XmlAttrList list;
    // The closing quote is dropped but the opening one stays in the value, so x holds '1 with its
    // quote. A name without '=' is entered with an empty value. The list keeps the order of the
    // text.
    EXPECT_TRUE(XmlReader::getAttrMap(vs(" x='1' y=2 z"), &map, &list));
    ASSERT_EQ(map.size(), 3);
    EXPECT_STREQ(map.value(vs("x")).cs(), "'1");
    EXPECT_STREQ(map.value(vs("y")).cs(), "2");
    EXPECT_TRUE(map.value(vs("z")).isEmpty());
    ASSERT_EQ(list.size(), 3);
    EXPECT_STREQ(list[0].first.cs(), "x");
    EXPECT_STREQ(list[2].first.cs(), "z");

    XmlAttrMap untouched;
    untouched[vs("k")] = vs("v");
    // False does not mean that the map is empty: the entry put in beforehand is still there. The
    // list pointer may be null.
    EXPECT_FALSE(XmlReader::getAttrMap(vs(""), &untouched, nullptr));  // at once
    EXPECT_EQ(untouched.size(), 1);
    XmlAttrMap empty;
    EXPECT_FALSE(XmlReader::getAttrMap(vs(""), &empty, nullptr));
    // The slash left over from a self-closing tag is not taken for an attribute name.
    EXPECT_FALSE(XmlReader::getAttrMap(vs("/"), &empty, nullptr));

    struct Row {
        const char* text;
        const char* key;
        const char* value;
        int size;
    };
    // Blanks inside quotes belong to the value, and blanks right after '=' are skipped. An
    // unclosed quote takes the rest of the text, so b never becomes a key of its own. For a
    // repeated name the map keeps the later value.
    for (const Row& r : {
             // the blank ends the name: a with an empty value, '1 dropped
             Row{"a = '1'", "a", "", 1},
             Row{"a=\"x y\" /", "a", "\"x y", 1},
             Row{"a='unclosed b=2", "a", "'unclosed b=2", 1},
             Row{"a=1 a=2", "a", "2", 1},
             Row{"a=  v", "a", "v", 1},
         }) {
        SCOPED_TRACE(r.text);
        XmlAttrMap m;
        XmlAttrList l;
        XmlReader::getAttrMap(vs(r.text), &m, &l);
        EXPECT_EQ(m.size(), r.size);
        EXPECT_STREQ(m.value(vs(r.key)).cs(), r.value);
    }
    XmlAttrMap m;
    XmlAttrList l;
    XmlReader::getAttrMap(vs("a=1 a=2"), &m, &l);
    EXPECT_EQ(l.size(), 2);  // repeated names kept in the list
}

TEST(XmlReaderQueriesDeathTest, NullAttributeMapIsAFailedCheck) {
    // Unlike the list, the map is required. The statement runs in a child process, so the failed
    // check does not end the test run.
    EXPECT_DEATH(XmlReader::getAttrMap(vs("a=1"), nullptr, nullptr),
                 failedCheck("(attrs)", "getAttrMap"));
}

TEST(XmlReaderQueries, ChildrenOfOneLevel) {
    const VunString text = vs("<r><a/><b x='1'>t</b><a>u</a></r>");
    const int close = text.index(4, "</r>");
    GVector<XmlElement> list;
    VunMap<VunString, XmlElement> map;
    // The range starts at the parent's own tag, which is not reported. Only what lies between it
    // and the parent's closing tag is listed.
    XmlReader::getChildren(text, 0, close, &list, &map, true);
    ASSERT_EQ(list.size(), 3);
    EXPECT_STREQ(list[0].name.cs(), "a");
    EXPECT_STREQ(list[1].name.cs(), "b");
    EXPECT_STREQ(list[2].name.cs(), "a");
    // The flags combine 1 for attributes and 2 for content: "<a/>" has 0, "<a>u</a>" has 2, and b
    // with both has 3.
    EXPECT_EQ(list[0].flags, 0);
    // A self-closing element has no separate closing tag, so both positions fall together.
    EXPECT_EQ(list[0].end, list[0].tagEnd);
    EXPECT_EQ(list[1].flags, 3);
    EXPECT_STREQ(list[1].attributes.value(vs("x")).cs(), "'1");
    ASSERT_EQ(map.size(), 2);
    // The map holds one entry per name and the last element wins: this is the second a, which
    // starts at 21 and has content. The list keeps both.
    EXPECT_EQ(map.value(vs("a")).flags, 2);
    EXPECT_EQ(map.value(vs("a")).start, 21u);
    EXPECT_EQ(map.value(vs("b")).flags, 3);

    // Without attributes the name still stops at the blank.
    GVector<XmlElement> plain;
    EXPECT_EQ(XmlReader::getChildren(text, 0, close, &plain, false), 3);
    EXPECT_STREQ(plain[1].name.cs(), "b");
    // When attributes are not asked for, their flag stays unset even though the tag has one, so
    // the same b gives 2 here and 3 above.
    EXPECT_EQ(plain[1].flags, 2);

    // A "?xml" tag is skipped; nothing is cleared first.
    GVector<XmlElement> more = plain;
    // The returned number is the size of the whole list: three elements carried over plus d makes
    // 4.
    EXPECT_EQ(XmlReader::getChildren(vs("<r><?xml v?><d/></r>"), 0, 16, &more, false), 4);
    EXPECT_STREQ(more[3].name.cs(), "d");
}

TEST(XmlReaderQueries, Containment) {
    const VunString text = vs("<r><a/><b x='1'>t</b><a>u</a></r>");
    EXPECT_TRUE(XmlReader::containsNode(text, vs("r"), vs("b"), 0));
    EXPECT_FALSE(XmlReader::containsNode(text, vs("r"), vs("c"), 0));
    EXPECT_FALSE(XmlReader::containsNode(vs("<r/>"), vs("r"), vs("a"), 0));
    EXPECT_FALSE(XmlReader::containsNode(vs("<r"), vs("r"), vs("a"), 0));
    // Only the first level counts.
    EXPECT_FALSE(XmlReader::containsNode(vs("<r><a><b/></a></r>"), vs("r"), vs("b"), 0));
}

TEST(XmlReaderWalk, ReportsElementsInDocumentOrder) {
    XmlReader reader(vs("<r><a/><b>t</b></r>"));
    RecordingListener listener;
    reader.setListener(&listener);
    // An empty name reports every element, and kXmlNoPos sets no upper limit. True means that the
    // walk was not stopped.
    EXPECT_TRUE(reader.traverse(vs(""), 0, kXmlNoPos));
    EXPECT_EQ(listener.names, (std::vector<std::string>{"r", "a", "b"}));
    EXPECT_EQ(listener.starts, 1);
    EXPECT_EQ(listener.ends, 1);
    // The end of r is the index of its closing tag, 15, not the index after it.
    EXPECT_EQ(listener.elements[0].end, 15u);
    EXPECT_EQ(listener.elements[0].flags, 2);
    EXPECT_EQ(listener.elements[1].flags, 0);

    RecordingListener stopper("a");
    reader.setListener(&stopper);
    // The listener's false ends the walk and becomes its result. b is never reported, yet
    // onReadEnd still comes exactly once.
    EXPECT_FALSE(reader.traverse(vs(""), 0, kXmlNoPos));
    EXPECT_EQ(stopper.names, (std::vector<std::string>{"r", "a"}));
    EXPECT_EQ(stopper.ends, 1);
}

TEST(XmlReaderWalk, NamesRangesCommentsAndMissingBrackets) {
    struct Row {
        const char* text;
        const char* name;
        unsigned long to;
        bool result;
        std::vector<std::string> names;
    };
    // The upper limit is exclusive: in the second row "<b/>" starts at 7 and is left out. An
    // unclosed comment hides everything after it, and a tag without '>' is not reported. Neither
    // makes the walk fail, since false is kept for a stop or a refusal.
    for (const Row& r : std::vector<Row>{
             {"<r><a/><b/><a x='1'>t</a></r>", "a", kXmlNoPos, true, {"a", "a"}},
             {"<r><a/><b/><a>t</a></r>", "", 7, true, {"r", "a"}},
             {"<!-- <c/> --><a/>", "", kXmlNoPos, true, {"a"}},
             {"<r><!-- never closed <a/>", "", kXmlNoPos, true, {"r"}},
             {"<r><a", "", kXmlNoPos, true, {"r"}},
             {"", "", kXmlNoPos, true, {}},
             // an element right after a short closing tag is still reported
             {"<r><a>1</a><b/></r>", "", kXmlNoPos, true, {"r", "a", "b"}},
         }) {
        SCOPED_TRACE(r.text);
        XmlReader reader(vs(r.text));
        RecordingListener listener;
        reader.setListener(&listener);
        EXPECT_EQ(reader.traverse(vs(r.name), 0, r.to), r.result);
        EXPECT_EQ(listener.names, r.names);
    }
    // Without a listener the walk just answers.
    XmlReader quiet(vs("<a><b/></a>"));
    EXPECT_TRUE(quiet.traverse(vs(""), 0, kXmlNoPos));
}

TEST(XmlReaderWalk, AttributesOfReportedElements) {
    XmlReader reader(vs("<a k='v' n=2>x</a>"));
    RecordingListener listener;
    reader.setListener(&listener);
    ASSERT_TRUE(reader.traverse(vs("a"), 0, kXmlNoPos));
    ASSERT_EQ(listener.elements.size(), 1u);
    const XmlElement& e = listener.elements[0];
    EXPECT_EQ(e.flags, 3);
    EXPECT_STREQ(e.attributes.value(vs("n")).cs(), "2");
    EXPECT_EQ(e.attributeList.size(), 2);
}

namespace {

// Expects a single top-level entry and returns its value. These checks do not abort, so a missing
// key yields a default variant and the caller's own check fails next.
VunVariant structured(const std::string& text, const char* key) {
    const VunVariantMap m = XmlReader::getStructuredXml(vs(text), false);
    EXPECT_EQ(m.size(), 1) << text;
    EXPECT_TRUE(m.contains(VunString(key))) << text;
    return m.value(VunString(key), VunVariant());
}

}  // namespace

TEST(XmlReaderStructured, DocumentForms) {
    // Text without any element still gives one entry, with an empty key and a null value.
    EXPECT_EQ(structured("", "").type(), vvNull);
    EXPECT_EQ(structured("plain text", "").type(), vvNull);

    VunVariant a = structured("<a x='1'/>", "a");
    ASSERT_EQ(a.type(), vvMap);
    EXPECT_EQ(a.atMap().size(), 1);
    // The attribute's quotes are removed here and its text becomes a number, unlike the raw values
    // from getAttrMap.
    EXPECT_EQ(a.atMap().value(vs("x"), VunVariant()).atInt(), 1);

    a = structured("<a x='1'>t</a>", "a");
    ASSERT_EQ(a.type(), vvMap);
    // When an element has attributes, its text moves under the key "$" beside them.
    EXPECT_STREQ(a.atMap().value(vs("$"), VunVariant()).atString().cs(), "t");
    EXPECT_EQ(a.atMap().value(vs("x"), VunVariant()).atInt(), 1);

    // Content beside attributes is kept as text, never guessed.
    a = structured("<a x='1'>12</a>", "a");
    EXPECT_EQ(a.atMap().value(vs("$"), VunVariant()).type(), vvString);

    a = structured("<a><b>1</b><b>2</b></a>", "a");
    ASSERT_EQ(a.type(), vvMap);
    // Children of the same name are gathered into one vector in document order. A name that occurs
    // once holds its value directly.
    const VunVariant b = a.atMap().value(vs("b"), VunVariant());
    ASSERT_EQ(b.type(), vvVVector);
    ASSERT_EQ(b.atVVector().size(), 2);
    EXPECT_EQ(b.atVVector()[0].atInt(), 1);
    EXPECT_EQ(b.atVVector()[1].atInt(), 2);

    // An element with only text becomes that value itself, typed by how the text reads: string,
    // integer or real. Markup inside CDATA stays plain text. Comments and the declaration add no
    // key, which the helper's size check confirms.
    EXPECT_STREQ(structured("<a>abc</a>", "a").atString().cs(), "abc");
    EXPECT_EQ(structured("<a>12</a>", "a").atInt(), 12);
    EXPECT_EQ(structured("<a>1.5</a>", "a").type(), vvReal);
    EXPECT_STREQ(structured("<a><![CDATA[<x>]]></a>", "a").atString().cs(), "<x>");
    EXPECT_EQ(structured("<!-- c --><a>1</a>", "a").atInt(), 1);
    EXPECT_EQ(structured("<?xml version='1.0'?><a>1</a>", "a").atInt(), 1);
    EXPECT_EQ(structured("<a></a>", "a").type(), vvNull);
    // A byte above 127 first keeps the text a String.
    EXPECT_EQ(structured("<a>\xC3\xA9"
                         "1</a>",
                         "a")
                  .type(),
              vvString);
}

TEST(XmlReaderStructured, ChildrenAndAttributesOfOneName) {
    // The text after the children is dropped.
    VunVariant a = structured("<a x='1'><b>2</b><b>3</b>t</a>", "a");
    ASSERT_EQ(a.type(), vvMap);
    const VunVariantMap& m = a.atMap();
    // Only x and b are present. With children in the element, no "$" entry is made for the
    // trailing t.
    EXPECT_EQ(m.size(), 2);
    EXPECT_EQ(m.value(vs("x"), VunVariant()).atInt(), 1);
    EXPECT_EQ(m.value(vs("b"), VunVariant()).atVVector().size(), 2);

    // Children first, then the attribute's value.
    a = structured("<a b='9'><b>1</b></a>", "a");
    // The attribute and the child share the key b, so their values end up in one vector instead of
    // one replacing the other.
    const VunVariant b = a.atMap().value(vs("b"), VunVariant());
    ASSERT_EQ(b.type(), vvVVector);
    ASSERT_EQ(b.atVVector().size(), 2);
    EXPECT_EQ(b.atVVector()[0].atInt(), 1);
    EXPECT_EQ(b.atVVector()[1].atInt(), 9);

    // Several top-level elements.
    const VunVariantMap top = XmlReader::getStructuredXml(vs("<p>1</p><q>x</q>"), true);
    EXPECT_EQ(top.size(), 2);
}

// A depth of exactly kXmlMaxDepth is still accepted, both by the structured form and by the walk.
TEST(XmlReaderStructured, NestingLimit) {
    std::string ok;
    for (int i = 0; i < kXmlMaxDepth; ++i) ok += "<a>";
    ok += "7";
    for (int i = 0; i < kXmlMaxDepth; ++i) ok += "</a>";
    VunVariant v = structured(ok, "a");
    // The helper has already removed the outermost level, so one step fewer than the depth reaches
    // the 7.
    for (int depth = 1; depth < kXmlMaxDepth; ++depth) {
        ASSERT_EQ(v.type(), vvMap) << depth;
        v = v.atMap().value(vs("a"), VunVariant());
    }
    EXPECT_EQ(v.atInt(), 7);
    XmlReader whole(vs(ok));
    EXPECT_TRUE(whole.traverse(vs(""), 0, kXmlNoPos));
}

TEST(XmlReaderStructured, DeepDocumentsAreRefused) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    for (int i = 0; i < 100000; ++i) deep += "</a>";
    const VunVariantMap refused = XmlReader::getStructuredXml(vs(deep), false);
    // A refusal gives a wholly empty map, which tells it apart from text without elements, where
    // one empty key is present.
    EXPECT_TRUE(refused.isEmpty());
    XmlReader reader(vs(deep));
    RecordingListener listener;
    reader.setListener(&listener);
    // False can therefore also mean that the document is too deep. The refusal comes before any
    // element is reported, but onReadEnd is still called.
    EXPECT_FALSE(reader.traverse(vs(""), 0, kXmlNoPos));
    EXPECT_TRUE(listener.names.empty());
    EXPECT_EQ(listener.ends, 1);
}

TEST(XmlReaderStructured, ParseTreePositions) {
    XParser parser(vs("<r><a k=\"v\">x</a><b/></r>"));
    ASSERT_TRUE(parser.parse());
    // The root is a holder without a tag of its own; the document's top-level elements are its
    // children.
    const XParser::Node* r = parser.root()->children.at(0);
    EXPECT_STREQ(r->name.cs(), "r");
    ASSERT_EQ(r->children.size(), 2u);
    const XParser::Node* a = r->children[0];
    EXPECT_STREQ(a->name.cs(), "a");
    // The positions of a are the '<' of its start tag at 3, that tag's '>' at 11 and the '<' of
    // its closing tag at 13.
    EXPECT_EQ(a->startPos, 3);
    EXPECT_EQ(a->startEndPos, 11);
    EXPECT_EQ(a->closePos, 13);
    EXPECT_STREQ(a->content.cs(), "x");
    EXPECT_STREQ(a->attributes.value(vs("k")).cs(), "\"v");
    EXPECT_STREQ(r->children[1]->name.cs(), "b");
    EXPECT_EQ(r->closePos, 21);
    // A second parse starts afresh.
    ASSERT_TRUE(parser.parse());
    EXPECT_EQ(parser.root()->children.size(), 1u);
}

TEST(XmlReaderListener, DumpFile) {
    // It has to be a writable array, because mkstemp replaces the X characters in place.
    char path[] = "/tmp/vun_xmldump_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Only the unique name is needed; the listener opens the file itself by path.
    close(fd);
    {
        // The dumper and the reader live only in this block, so both are gone before the file is
        // read back.
        class Dumper : public XmlListener {
        public:
            using XmlListener::XmlListener;
            bool onNode(const XmlNodeEvent& e) override {
                dumpAppend(e);
                return true;
            }
        } dumper(vs(path), true);
        XmlReader reader(vs("<n a='1'>x</n><m/>"));
        reader.setListener(&dumper);
        EXPECT_TRUE(reader.traverse(vs(""), 0, kXmlNoPos));
        EXPECT_TRUE(dumper.good());
    }
    // Binary mode keeps the "\r\n" line ends as written, so they can be compared exactly.
    std::ifstream in(path, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "name: n HasAttr[...] HasContent\r\nname: m\r\n");
    // The file must be gone before the next part, which takes its absence as proof that a
    // switched-off listener creates nothing.
    std::remove(path);

    // Off, nothing is opened; an unwritable path shows in the good flag.
    class Quiet : public XmlListener {
    public:
        using XmlListener::XmlListener;
        bool onNode(const XmlNodeEvent&) override { return true; }
    };
    Quiet off(vs(path), false);
    off.onReadStart(XmlReadEvent(nullptr));
    off.onReadEnd(XmlReadEvent(nullptr));
    EXPECT_NE(access(path, F_OK), 0);
    Quiet bad(vs("/nonexistent-dir/x"), true);
    // The directory does not exist, so opening fails. The end event must still be accepted after
    // that.
    bad.onReadStart(XmlReadEvent(nullptr));
    EXPECT_FALSE(bad.good());
    bad.onReadEnd(XmlReadEvent(nullptr));
}

// Damaged documents give answers, never a crash.
TEST(XmlReaderReplay, MutatedDocuments) {
    const std::vector<std::string> seeds = {
        "<?xml version='1.0'?><r a=\"1\" b='x'><c>12</c><c>t</c><!-- n --><d><![CDATA[<z>]]></d>"
        "<e/></r>",
        "<a x='1' y=2 z><b>3</b>tail</a><q/>",
    };
    // The fixed seed repeats the same documents on each run. Adding or reordering calls to gen
    // changes all later ones.
    std::mt19937 gen(20261218);
    // Sends one document through the walk, the structured form and the position queries. The names
    // r and c occur in the first seed but not in the second, so absent names are tried too.
    auto exercise = [](const std::string& doc) {
        const VunString text = vs(doc);
        XmlReader reader(text);
        RecordingListener listener;
        reader.setListener(&listener);
        reader.traverse(vs(""), 0, kXmlNoPos);
        reader.traverse(vs("c"), 0, kXmlNoPos);
        XmlReader::getStructuredXml(text, false);
        GVector<XmlElement> list;
        XmlReader::getChildren(text, 0, kXmlNoPos, &list, true);
        XmlReader::containsNode(text, vs("r"), vs("c"), 0);
        XmlReader::getElementEnd(text, vs("r"), 0);
        XmlReader::getNodeContent(text, vs("c"), 0);
    };
    for (const std::string& seed : seeds) {
        // Cuts the document at every length, from empty to complete, so it also ends inside tags,
        // quotes, the comment and the CDATA part.
        for (size_t len = 0; len <= seed.size(); ++len) exercise(seed.substr(0, len));
        // The explicit count of 14 is needed: without it the string would end at the zero byte and
        // lose the last two characters.
        const std::string specials("<>/!?-[]'\"= \0\x80", 14);
        for (int round = 0; round < 500; ++round) {
            std::string s = seed;
            // One to four bytes are overwritten and the length stays the same. About half come
            // from the markup characters, the others can be any byte.
            const int flips = 1 + int(gen() % 4);
            for (int f = 0; f < flips; ++f) {
                const char c = (gen() % 2) ? specials[gen() % specials.size()] : char(gen());
                s[gen() % s.size()] = c;
            }
            exercise(s);
        }
    }
}
