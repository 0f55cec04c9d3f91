// The XML parser over plain node trees: lax documents, the prolog, the
// messages and their line numbers, external DTD files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "xml_parse_support.h"

namespace xmlparser_test {

namespace {

using xmltest::ParseFixture;

struct TreeCase {
    const char* text;
    const char* tree;
};

class XmlLax : public ParseFixture {
protected:
    // Parses `text` as a whole document, then hands the parser to `check`.
    template <class Check>
    static void expectParsed(const char* text, Check check) {
        VXMLNode* root = new VXMLNode();
        root->kind = kXmlNodeRoot;
        VXMLParser parser(VunString(text), VunString(""), nullptr, nullptr);
        EXPECT_TRUE(parser.parse_xml(root, true));
        check(parser);
        VXMLNode::deleteTree(root);
    }

    // Each text parses without a message into its tree.
    template <size_t N>
    void expectTrees(const TreeCase (&cases)[N]) {
        for (const TreeCase& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_TRUE(parse(c.text)) << errors;
            EXPECT_EQ(tree, c.tree);
            EXPECT_EQ(errors, "");
        }
    }
};

TEST_F(XmlLax, DocumentsWithoutDtdTakeAnyElement) {
    const TreeCase cases[] = {
        {"<a x=\"1\" y='2'><b>t</b><c/></a>", "a{x=1,y=2}(b(\"t\"),c)"},
        {"<a/><b/><c>t</c>", "a(b,c(\"t\"))"},  // later top-level elements join the first
        {"<a>x<b/>y</a>", "a(\"x\",b,\"y\")"},  // mixed content keeps its text
        {"<a> \n </a>", "a(\" \n \")"},         // white space alone is a text
        {"<a>\n <!-- c -->\n <b/> <!-- d --></a>", "a(b)"},
        {"<a>x<!-- c -->y</a>", "a(\"xy\")"},       // a comment in character data is dropped
        {"<a>&amp;&#x26;%x;</a>", "a(\"&&%x;\")"},  // no parameter entity in content
        {"<a:b x:y=\"1\"/>", "a:b{x:y=1}"},         // no namespaces: a plain name
        {"<a>\xC3\xA9t\xC3\xA9 &#233;</a>", "a(\"\xC3\xA9t\xC3\xA9 \xC3\xA9\")"},
        {"<a>'twas\nbrillig</a>", "a(\"'twas\nbrillig\")"},
        {"<a>x</c>y</a>", "a(\"x</c>y\")"},  // an end tag of another element is text
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a/>", "a"},
        {"<!DOCTYPE a><a><b/></a>", "a(b)"},
        {"<!DOCTYPE a PUBLIC \"-//x//EN\" \"http://x/a.dtd\"><a/>", "a"},
    };
    expectTrees(cases);
}

// Extracts of documents installed on a Debian system that were refused,
// each tree as ElementTree reads the document: a D-Bus interface (public
// DTD, internal subset declaring an entity only), a blog feed and a test
// document of processing instructions (before, inside and after the
// element; they were "unexpected token '?'"), and feeds whose subset holds
// only an external parameter entity ("entity values expected").
TEST_F(XmlLax, InstalledDocumentsReadAsElementTreeReadsThem) {
    const TreeCase cases[] = {
        {"<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
         "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\" [\n"
         "  <!ENTITY ERROR_GENERAL \"org.freedesktop.packagekit.Denied\">\n]>\n"
         "<node name=\"/\"><interface name=\"org.freedesktop.PackageKit\">"
         "<error>&ERROR_GENERAL;</error></interface></node>",
         "node{name=/}(interface{name=org.freedesktop.PackageKit}"
         "(error(\"org.freedesktop.packagekit.Denied\")))"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<?xml-stylesheet href=\"http://www.blogger.com/styles/atom.css\" type=\"text/css\"?>\n"
         "<feed><title>t</title></feed>",
         "feed(title(\"t\"))"},
        {"<?pre_r1\n   testing?><?pre_r2 one two?>\n<foo z=\"hello\">\n    <bar/>\n"
         "    Here is a PI: <?inside   \n             more pi testing ?>. Like it?\n  </foo>\n"
         "<?post_root last stuff?>",
         "foo{z=hello}(\"\n    \",bar,\"\n    Here is a PI: . Like it?\n  \")"},
        {"<!DOCTYPE rss [<!ENTITY % HTMLlat1 PUBLIC \"-//W3C//ENTITIES Latin 1 for XHTML//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml-lat1.ent\">]>\n"
         "<rss version=\"2.0\"><channel>t</channel></rss>",
         "rss{version=2.0}(channel(\"t\"))"},
        // pandas' test data in Latin-1: its bytes were passed on as if they
        // were UTF-8 ("Jos\xE9").
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<data>\n  <row>\n    <rank>1</rank>\n"
         "    <malename>Jos\xE9</malename>\n    <femalename>Sof\xED"
         "a</femalename>\n  </row>\n"
         "</data>",
         "data(row(rank(\"1\"),malename(\"Jos\xC3\xA9\"),femalename(\"Sof\xC3\xAD"
         "a\")))"},
        {"<?xml version='1.0' encoding='latin1' standalone='yes'?><a x='\xFF'>\xE9<b/></a>",
         "a{x=\xC3\xBF}(\"\xC3\xA9\",b)"},
        // Another encoding is read while the text stays ASCII, and read
        // into UTF-8 when it does not (the UTF-8 bytes from python's
        // codecs: KOI8-R 0xF0 is U+041F, windows-1251 0xC0 0xE1 U+0410
        // U+0431, windows-1252 0x80 the euro sign).
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>plain</a>", "a(\"plain\")"},
        {"<?xml version=\"1.0\" encoding=\"KOI8-R\"?>\n<a>\xF0</a>", "a(\"\xD0\x9F\")"},
        {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><a t='\xC0\xE1'/>",
         "a{t=\xD0\x90\xD0\xB1}"},
        {"<?xml version=\"1.0\" encoding=\"cp1252\"?><a>\x80</a>", "a(\"\xE2\x82\xAC\")"},
    };
    expectTrees(cases);
}

// A Latin-1 document is held as UTF-8, and so is the copy written back:
// its declaration says so, everything else as written.
TEST_F(XmlLax, Latin1DeclarationIsKeptAsUtf8) {
    const struct {
        const char* text;
        const char* declaration;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
        {"<?xml version='1.0'  encoding = 'l1' standalone='no' ?>\n<a>\xE9</a>",
         "<?xml version='1.0'  encoding = 'UTF-8' standalone='no' ?>"},
        // A text of ASCII alone is the same in either: it keeps its own.
        {"<?xml version=\"1.0\" encoding=\"KOI8-R\"?><a/>",
         "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>"},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?><a>\xC3\xA9</a>",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        expectParsed(c.text, [&](const VXMLParser& parser) {
            EXPECT_STREQ(parser.declarationText().cs(), c.declaration);
        });
    }
}

// Values as XML reads them. Markup strings were once read with backslash
// escapes ("\1\1" gave "11", "\0\xa" failed, "a\"b" was one value) and no
// reference was ever decoded.
TEST_F(XmlLax, ValuesAreDecodedAsXmlReadsThem) {
    const TreeCase cases[] = {
        {"<m v=\"\\1\\1\" w=\"\\0\\xa\" x='\\'>\\n\\\\</m>",
         "m{v=\\1\\1,w=\\0\\xa,x=\\}(\"\\n\\\\\")"},
        {"<e w=\"a &amp; b\">x &amp; y &lt;z&gt;</e>", "e{w=a & b}(\"x & y <z>\")"},
        {"<e q='&quot;&apos;' r=\"&#65;&#x42;&#x10FFFF;\"/>", "e{q=\"',r=AB\xF4\x8F\xBF\xBF}"},
        {"<e>&#233;&#xe9;&#x1F600;&#60;</e>", "e(\"\xC3\xA9\xC3\xA9\xF0\x9F\x98\x80<\")"},
        // White space of a value reads as blanks, a reference to it stays.
        {"<e v=\"a\tb\nc\r\nd\rf\" w=\"&#9;&#10;&#13;\"/>", "e{v=a b c d f,w=\t\n\r}"},
        {"<e>a\r\nb\rc</e>", "e(\"a\nb\nc\")"},
        // A quote of the other kind is a character of the value.
        {"<e a=\"it's\" b='say \"hi\"'/>", "e{a=it's,b=say \"hi\"}"},
        // CDATA sections are text as they stand.
        {"<e><![CDATA[<a> &amp; ]]]></e>", "e(\"<a> &amp; ]\")"},
        {"<e>x<![CDATA[]]>y<!-- c --><![CDATA[z]]></e>", "e(\"xyz\")"},
        {"<e><![CDATA[ ]]><b/></e>", "e(\" \",b)"},  // a CDATA section is never indentation
        // Mixed content keeps every text, white space between elements too;
        // element-only content drops its indentation.
        {"<p> <b>x</b> <i>y</i>!</p>", "p(\" \",b(\"x\"),\" \",i(\"y\"),\"!\")"},
        {"<p>\n  <b>x</b>\n  <i>y</i>\n</p>", "p(b(\"x\"),i(\"y\"))"},
        {"<p><b/>&#32;<i/></p>", "p(b,\" \",i)"},
        // The white space kept aside until the content shows it is mixed is
        // read like the rest of the text: its line ends normalised, and the
        // blanks on both sides of a comment kept (python's xml.dom.minidom
        // gives these same texts). A document saved with CR LF line ends
        // kept its carriage returns there.
        {"<r>\r\n<a/>x</r>", "r(\"\n\",a,\"x\")"},
        {"<r>\r\n<a/>\r<b/>x</r>", "r(\"\n\",a,\"\n\",b,\"x\")"},
        {"<r><a/> <!-- c --> <b/>x</r>", "r(a,\"  \",b,\"x\")"},
        {"<r><a/>\r\n<!-- c -->\r\n<b/>x</r>", "r(a,\"\n\n\",b,\"x\")"},
        {"<r> \r\n <a/>&#10;</r>", "r(\" \n \",a,\"\n\")"},
        // Non-ASCII names.
        {"<\xC3\xA9t\xC3\xA9 \xC3\xA0=\"1\"/>", "\xC3\xA9t\xC3\xA9{\xC3\xA0=1}"},
    };
    expectTrees(cases);
}

TEST_F(XmlLax, DoctypeEntitiesAndNormalisedValues) {
    const TreeCase cases[] = {
        {"<!DOCTYPE a [<!ENTITY co \"Smith &amp; Sons\"><!ENTITY c \"&#169; &co;\">"
         "<!ELEMENT a ANY><!ATTLIST a v CDATA #IMPLIED>]><a v=\"[&c;]\">&c;</a>",
         "a{v=[\xC2\xA9 Smith & Sons]}(\"\xC2\xA9 Smith & Sons\")"},
        // A character reference is replaced when the entity is declared, a
        // general reference where the entity is used.
        {"<!DOCTYPE a [<!ENTITY amp2 \"&#38;#38;\"><!ENTITY b \"&#38;amp;\">"
         "<!ELEMENT a (#PCDATA)>]><a>&amp2;|&b;</a>",
         "a=\"&|&\""},
        {"<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a t NMTOKENS #IMPLIED e (x|y) #IMPLIED "
         "c CDATA #IMPLIED>]><a t=\"  p \n q  \" e=\" x \" c=\" p  q \"/>",
         "a{c= p  q ,e=x,t=p q}"},
        // Parameter entities are replaced in the internal subset only.
        {"<!DOCTYPE a [<!ENTITY % m '<!ELEMENT a (#PCDATA)>'> %m;]><a>%m;</a>", "a=\"%m;\""},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><a/>", "a"},
    };
    expectTrees(cases);
}

TEST_F(XmlLax, LongNamesAreNames) {
    const std::string name(300, 'n');
    EXPECT_TRUE(parse("<" + name + " " + name + "='v'>t</" + name + ">"));
    EXPECT_EQ(tree, name + "{" + name + "=v}(\"t\")");
}

TEST_F(XmlLax, EmptyTextFailsWithoutMessage) {
    for (const char* text : {"", "  \n", "<!-- only -->"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse(text));
        EXPECT_EQ(errors, "");
    }
}

struct MessageCase {
    const char* text;
    const char* messages;
};

class XmlMessages : public ParseFixture {};

TEST_F(XmlMessages, FailuresReportTheirLine) {
    const MessageCase cases[] = {
        {"<a>1</a> x", "XML(line=0): unexpected token 'x'\n"},
        {"<?xml version=\"1.0\" standalon=\"yes\"?><a/>",
         "XML(line=0): '?' expected\nXML(line=0): xml header not found\n"},
        {"<?xml vers=\"1.0\"?><a/>",
         "XML(line=0): 'version' expected\nXML(line=0): xml header not found\n"},
        {"<!DOCTYPE a [<!ELEMENT b ANY>]><a></a>",
         "XML(line=0): DTD does not contain element 'a'\nXML(line=0): DOCTYPE not found\n"},
        {"<!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a id CDATA #REQUIRED>]><a></a>",
         "XML(line=0): #REQUIRED attribute 'id' of element 'a' is missing\n"
         "XML(line=0): unexpected token '>'\n"},
        {"<!DOCTYPE a [<!ELEMENT a ANY>]><a>&y;</a>",
         "XML(line=0): unknown entity 'y'\nXML(line=0): unexpected token '&'\n"},
        {"<!DOCTYPE a [<!ELEMENT a ANY><!ENTITY x \"%y;\">]><a/>",
         "XML(line=0): unknown entity 'y'\nXML(line=0): DOCTYPE not found\n"},
        {"<a>\n</a>\n x", "XML(line=2): unexpected token 'x'\n"},
        {"<!DOCTYPE>", "XML(line=0): document name missing\nXML(line=0): DOCTYPE not found\n"},
        {"<!DOCTYPE a [<!ELEMENT a ANY>] <a/>",
         "XML(line=0): '>' expected\nXML(line=0): DOCTYPE not found\n"},
        {"<!DOCTYPE a [<!ELEMENT a ANY>]><b/>",
         "XML(line=0): unknown element 'b'\nXML(line=0): unexpected token 'b'\n"},
        // Bytes of an encoding not read were passed on as if UTF-8; bytes
        // that are no text of the encoding named.
        {"<?xml version=\"1.0\" encoding=\"no-such-code\"?>\n<a>\xF0</a>",
         "XML(line=0): encoding 'no-such-code' is not supported\n"
         "XML(line=0): xml header not found\n"},
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<a>\xF0</a>",
         "XML(line=0): encoding 'UTF-16' is not supported\nXML(line=0): xml header not found\n"},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<a>\x81</a>",
         "XML(line=0): text not in encoding 'windows-1252'\n"
         "XML(line=0): xml header not found\n"},
        // Line numbers count in the text as written.
        {"<?xml version=\"1.0\" encoding=\"latin1\"?>\n<a>\xE9\n</a> x",
         "XML(line=2): unexpected token 'x'\n"},
        {"<a>t<?pi x</a>",
         "XML(line=0): unterminated processing instruction\nXML(line=0): unexpected token 't'\n"},
        // Once read as a whole document: the open comment or instruction
        // after the element was reported, yet the document was taken.
        {"<a>t</a>\n<?pi x", "XML(line=1): unterminated processing instruction\n"},
        {"<a>t</a>\n<!-- x", "unterminated comment block <!-- ... -->. Started at line 2\n"},
        {"<!DOCTYPE a SYSTEM \"missing.dtd\"><a/>",
         "XML(line=0): can not open file 'missing.dtd'\nXML(line=0): DOCTYPE not found\n"},
        {"<!DOCTYPE a SYSTEM \"http://example.org/a.dtd\"><a/>",
         "XML(line=0): can not open file 'http://example.org/a.dtd'\n"
         "XML(line=0): DOCTYPE not found\n"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(parse(c.text));
        EXPECT_EQ(errors, c.messages);
    }
}

TEST_F(XmlMessages, MalformedValuesAreRefusedWithTheirLine) {
    const MessageCase cases[] = {
        {"<m v=\"a\\\"b\"/>",
         "XML(line=0): white space expected before 'b'\nXML(line=0): unexpected token 'a\\'\n"},
        {"<m v=a/>", "XML(line=0): '\"' expected\nXML(line=0): unexpected token 'a'\n"},
        {"<a>\nfish & chips</a>",
         "XML(line=1): ';' expected\nXML(line=1): unexpected token 'fish'\n"},
        {"<a>x &b c;</a>", "XML(line=0): ';' expected\nXML(line=0): unexpected token 'x'\n"},
        {"<a>&nope;</a>",
         "XML(line=0): unknown entity 'nope'\nXML(line=0): unexpected token '&'\n"},
        {"<a v='&#0;'/>",
         "XML(line=0): invalid character reference '&#0;'\nXML(line=0): unexpected token '&#0;'\n"},
        {"<a>&#xD800;</a>",
         "XML(line=0): invalid character reference '&#xD800;'\n"
         "XML(line=0): unexpected token '&'\n"},
        {"<a>\n\n<![CDATA[x</a>",
         "XML(line=2): unterminated CDATA section\nXML(line=2): unexpected token '<'\n"},
        {"<!DOCTYPE a [<!ENTITY x \"&y;\"><!ENTITY y \"&x;\"><!ELEMENT a (#PCDATA)>]><a>&x;</a>",
         "XML(line=0): entity 'x' nested deeper than 64 levels\n"
         "XML(line=0): unexpected token '&'\n"},
        {"<!DOCTYPE a [<!ELEMENT a (#PCDATA | b)*><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]>"
         "<a>t<c/></a>",
         "XML(line=0): element 'c' is not allowed in 'a'\nXML(line=0): unexpected token '<'\n"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(parse(c.text));
        EXPECT_EQ(errors, c.messages);
    }
}

// A folder of its own, made the current one while the test runs.
class XmlFiles : public ParseFixture {
protected:
    void SetUp() override {
        ParseFixture::SetUp();
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/xmlfiles.XXXXXX";
        dir = mkdtemp(pattern.data());
        previous = std::filesystem::current_path();
        std::filesystem::create_directories(dir / "cwd");
        std::filesystem::create_directories(dir / "doc");
        std::filesystem::current_path(dir / "cwd");
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
        ParseFixture::TearDown();
    }
    void write(const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    std::filesystem::path dir, previous;
};

// A DTD name is the document's to give, so it is taken relative to the
// document's folder alone: a file of that name in the current folder is
// not read instead (it once was, which let any document read any file).
TEST_F(XmlFiles, SystemDtdIsTakenFromTheDocumentsFolder) {
    const std::string doc = "<!DOCTYPE a SYSTEM \"x.dtd\"><a><b/></a>";
    const std::string docName = (dir / "doc" / "d.xml").string();
    write(dir / "doc" / "x.dtd", "<!ELEMENT a (b)><!ELEMENT b EMPTY>");
    write(dir / "cwd" / "x.dtd", "<!ELEMENT a (c)><!ELEMENT c EMPTY>");
    EXPECT_TRUE(parse(doc, docName));
    EXPECT_EQ(tree, "a(b)");
    std::filesystem::remove(dir / "doc" / "x.dtd");
    EXPECT_FALSE(parse(doc, docName));
    EXPECT_EQ(errors, "XML(line=0): can not open file 'x.dtd'\nXML(line=0): DOCTYPE not found\n");
}

// Names that lead out of the document's folder are refused before any
// file is opened, whether or not the file exists; one inside that is not
// a DTD is refused without a word of what it holds.
TEST_F(XmlFiles, DtdNamesStayInTheDocumentsFolderAndAreDtds) {
    const std::string docName = (dir / "doc" / "d.xml").string();
    write(dir / "x.dtd", "<!ELEMENT a ANY>");
    write(dir / "doc" / "pass.txt", "root:x:0:0:secret-word\n");
    write(dir / "doc" / "blank.dtd", " \n");
    std::filesystem::create_symlink(dir / "x.dtd", dir / "doc" / "out.dtd");
    const MessageCase cases[] = {
        {"../x.dtd",
         "XML(line=0): DTD file '../x.dtd' is outside the document's folder "
         "(misc.xml_dtd_any_path allows it)\n"},
        {"sub/../../x.dtd",
         "XML(line=0): DTD file 'sub/../../x.dtd' is outside the "
         "document's folder (misc.xml_dtd_any_path allows it)\n"},
        {"..",
         "XML(line=0): DTD file '..' is outside the document's folder "
         "(misc.xml_dtd_any_path allows it)\n"},
        {"/etc/passwd",
         "XML(line=0): DTD file '/etc/passwd' is outside the document's "
         "folder (misc.xml_dtd_any_path allows it)\n"},
        {"/dev/zero",
         "XML(line=0): DTD file '/dev/zero' is outside the document's folder "
         "(misc.xml_dtd_any_path allows it)\n"},
        {"out.dtd",
         "XML(line=0): DTD file 'out.dtd' is outside the document's folder "
         "(misc.xml_dtd_any_path allows it)\n"},
        {"pass.txt", "XML(line=0): file 'pass.txt' is not a DTD\n"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(parse(std::string("<!DOCTYPE a SYSTEM \"") + c.text + "\"><a/>", docName));
        EXPECT_EQ(errors, std::string(c.messages) + "XML(line=0): DOCTYPE not found\n");
    }
    // An empty DTD is still a DTD.
    EXPECT_TRUE(parse("<!DOCTYPE a SYSTEM \"blank.dtd\" [<!ELEMENT a EMPTY>]><a/>", docName));
}

TEST_F(XmlFiles, ExternalAndInternalDeclarationsCombine) {
    write(dir / "cwd" / "x.dtd", "<!ENTITY who \"world\"><!ELEMENT a (b)>");
    EXPECT_TRUE(parse("<!DOCTYPE a SYSTEM 'x.dtd' [<!ELEMENT b (#PCDATA)>]><a><b>&who;</b></a>"));
    EXPECT_EQ(tree, "a(b=\"world\")");
}

TEST_F(XmlFiles, OnlyRegularFilesOfBoundedSizeAreRead) {
    ASSERT_EQ(mkfifo((dir / "cwd" / "fifo.dtd").c_str(), 0600), 0);
    std::filesystem::resize_file((write(dir / "cwd" / "big.dtd", ""), dir / "cwd" / "big.dtd"),
                                 kXmlMaxFileSize + 1);
    for (const char* name : {"fifo.dtd", "big.dtd", "."}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(parse(std::string("<!DOCTYPE a SYSTEM \"") + name + "\"><a/>"));
        EXPECT_EQ(errors, std::string("XML(line=0): can not open file '") + name +
                              "'\nXML(line=0): DOCTYPE not found\n");
    }
}

TEST_F(XmlMessages, DeepNestingFailsCleanly) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    EXPECT_FALSE(parse(deep));
    EXPECT_EQ(errors.rfind("XML(line=0): elements nested deeper than 1000 levels\n", 0), 0u);
    std::string fine;
    for (int i = 0; i < 1000; ++i) fine += "<a>";
    for (int i = 0; i < 1000; ++i) fine += "</a>";
    EXPECT_TRUE(parse(fine));
    EXPECT_EQ(errors, "");
    // Validated, with a nested model on every level.
    EXPECT_TRUE(parse("<!DOCTYPE a [<!ELEMENT a (a | (b, b?))*><!ELEMENT b EMPTY>]>" + fine));
    EXPECT_EQ(errors, "");
}

}  // namespace

namespace {

// Lax reading (declarations made on the fly) exactly when the document has
// no internal DTD subset, or one beside an external DTD that is not read
// (a public identifier, an external parameter entity).
TEST_F(XmlLax, LaxOnlyWithoutInternalSubset) {
    const struct {
        const char* text;
        bool lax;
    } cases[] = {
        {"<a/>", true},
        {"<!DOCTYPE a><a/>", true},
        {"<!DOCTYPE a [<!ELEMENT a EMPTY>]><a/>", false},
        {"<!DOCTYPE a PUBLIC \"-//x//EN\" \"http://x/a.dtd\" [<!ELEMENT a EMPTY>]><a/>", true},
        {"<!DOCTYPE a [<!ENTITY % p SYSTEM \"p.ent\"><!ELEMENT a EMPTY>]><a/>", true},
        {"<!DOCTYPE a [<!ENTITY g SYSTEM \"g.ent\"><!ELEMENT a EMPTY>]><a/>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        expectParsed(c.text, [&](const VXMLParser& parser) { EXPECT_EQ(parser.lax(), c.lax); });
    }
}

// The attribute names a lax document declares as it meets them: each once,
// in name order, whether met in one element (a long one takes them in at
// its end, in one sort) or spread over several; a name given twice in one
// element is one name, its last value the node's.
TEST_F(XmlLax, AttributeNamesMetOnTheFlyAreDeclaredOnceInOrder) {
    constexpr int kCount = 20000;
    std::string text = "<r><a";
    // 7919 is prime to kCount: every name once, far from name order.
    for (int i = 0; i < kCount; ++i) text += " n" + std::to_string(i * 7919 % kCount) + "='v'";
    text += " n5='again'/><a z='1' n7='2' z='3'/><b n1='4'/></r>";
    VXMLNode* root = new VXMLNode();
    root->kind = kXmlNodeRoot;
    VXMLParser parser(VunString(text.c_str()), VunString(""), nullptr, nullptr);
    ASSERT_TRUE(parser.parse_xml(root, true)) << errors;
    EXPECT_EQ(errors, "");
    const struct {
        const char* element;
        int names;
    } rows[] = {{"a", kCount + 1}, {"b", 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.element);
        VXMLElement* declared = parser.get_element(row.element);
        ASSERT_NE(declared, nullptr);
        ASSERT_NE(declared->attlist, nullptr);
        const XMLAttlist& list = *declared->attlist;
        ASSERT_EQ(list.count, row.names);
        for (int i = 1; i < list.count; ++i)
            ASSERT_LT(std::strcmp(list.item(i - 1)->name.cs(), list.item(i)->name.cs()), 0) << i;
        EXPECT_NE(declared->attlist->find("n1"), nullptr);
    }
    EXPECT_NE(parser.get_element("a")->attlist->find("z"), nullptr);
    EXPECT_EQ(parser.get_element("a")->attlist->find("n20000"), nullptr);
    const VXMLNode* r = root;  // the top element
    ASSERT_EQ(r->children->size, 3);
    EXPECT_EQ(xmltest::dump(r->children->data[1]), "a{n7=2,z=3}");
    EXPECT_EQ(xmltest::dump(r->children->data[2]), "b{n1=4}");
    const VXMLNode* first = r->children->data[0];
    EXPECT_EQ(first->attributes->size(), kCount);
    EXPECT_STREQ((*first->attributes)[VunString("n5")].cs(), "again");
    VXMLNode::deleteTree(root);
}

}  // namespace

}  // namespace xmlparser_test
