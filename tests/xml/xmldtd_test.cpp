// The DTD side of the XML parser: entities, element and attribute-list
// declarations, content-model matching and its limits.
#include <gtest/gtest.h>

#include <string>

#include "xml_parse_support.h"

namespace {

using xmltest::ParseFixture;

// A document whose internal subset is `dtd` and whose element is `body`.
std::string withDtd(const std::string& dtd, const std::string& body) {
    return "<!DOCTYPE a [" + dtd + "]>" + body;
}

// `tree` is in the short form of xmltest::dump: a(b,c) is an element a with two children, a="t" a
// text node named a.
struct ModelCase {
    const char* dtd;
    const char* body;
    const char* tree;  // null: refused
};

// parse() clears `errors` and sets `tree` anew on each call. Tests that build a VXMLParser
// themselves skip that step, so messages from earlier parsers stay in `errors` until the test
// clears them.
class XmlDtd : public ParseFixture {};

TEST_F(XmlDtd, ContentModelsAcceptAndRefuse) {
    // Added to each case, so that b, c and d are known and a refusal comes from the model of a.
    const char* bcd = "<!ELEMENT b EMPTY><!ELEMENT c EMPTY><!ELEMENT d EMPTY>";
    // Blanks and comments between child elements are dropped, while #PCDATA keeps its blanks. In
    // the case with two branches, (b, c) reads b and fails at d; the parser must go back and drop
    // that b, or the tree would be a(b,b,d).
    const ModelCase cases[] = {
        {"<!ELEMENT a (b, c)>", "<a><b/><c/></a>", "a(b,c)"},
        {"<!ELEMENT a (b, c)>", "<a><c/><b/></a>", nullptr},
        {"<!ELEMENT a (b, c)>", "<a><b/></a>", nullptr},
        {"<!ELEMENT a (b | c)*>", "<a><c/><b/><b/><c/></a>", "a(c,b,b,c)"},
        {"<!ELEMENT a (b | c)*>", "<a></a>", "a"},
        {"<!ELEMENT a (b | c)*>", "<a/>", "a"},  // content may be empty: "/>" accepted
        {"<!ELEMENT a (b+, c?)>", "<a><b/><b/></a>", "a(b,b)"},
        {"<!ELEMENT a (b+, c?)>", "<a><c/></a>", nullptr},
        {"<!ELEMENT a (b, c?, d)>", "<a><b/><c/><d/></a>", "a(b,c,d)"},
        {"<!ELEMENT a (b | c | d)>", "<a><d/></a>", "a(d)"},
        {"<!ELEMENT a (b, c, d)>", "<a>\n <b/> <!-- x -->\n <c/><d/>\n</a>", "a(b,c,d)"},
        {"<!ELEMENT a (b)>", "<a><b/></a>", "a(b)"},
        {"<!ELEMENT a EMPTY>", "<a></a>", "a"},
        {"<!ELEMENT a EMPTY>", "<a/>", "a"},
        {"<!ELEMENT a (#PCDATA)>", "<a> t \n</a>", "a=\" t \n\""},
        {"<!ELEMENT a (b, c)>", "<a>text<b/><c/></a>", nullptr},
        // A failed first branch leaves no child behind.
        {"<!ELEMENT a ((b, c) | (b, d))>", "<a><b/><d/></a>", "a(b,d)"},
        // Mixed content turns the element into a text node keeping its name.
        {"<!ELEMENT a (#PCDATA | b)*>", "<a>x y</a>", "a=\"x y\""},
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(std::string(c.dtd) + c.body);
        const bool ok = parse(withDtd(std::string(c.dtd) + bcd, c.body));
        EXPECT_EQ(ok, c.tree != nullptr) << errors;
        // A refused document may leave a partial tree, so the tree is compared just for accepted
        // ones.
        if (c.tree != nullptr) {
            EXPECT_EQ(tree, c.tree);
        }
    }
}

TEST_F(XmlDtd, UndeclaredModelNameTakesTextOnly) {
    // No declaration for b is given here. Text inside it is accepted, but the child element in the
    // second document is refused.
    EXPECT_TRUE(parse(withDtd("<!ELEMENT a (b)>", "<a><b>t</b></a>")));
    EXPECT_EQ(tree, "a(b=\"t\")");
    EXPECT_FALSE(parse(withDtd("<!ELEMENT a (b)>", "<a><b><c/></b></a>")));
}

// Parameter entities are replaced in the DTD, general ones where the
// document uses them; '%' in content is a plain character.
TEST_F(XmlDtd, ParameterReferencesInTheDtdGeneralReferencesInTheDocument) {
    // In the content &x; becomes hello, %x; stays as written and &amp; gives & without being
    // declared, which makes hello%x;& in all.
    EXPECT_TRUE(
        parse(withDtd("<!ENTITY x \"hello\"><!ELEMENT a (#PCDATA)>", "<a>&x;%x;&amp;</a>")));
    EXPECT_EQ(tree, "a=\"hello%x;&\"");
    // Inside the value of y each %x; becomes b, so &y; gives bb. With ANY the text is a child node
    // of a, hence the parentheses in the tree.
    EXPECT_TRUE(parse(withDtd("<!ENTITY % x \"b\"><!ENTITY y \"%x;%x;\"><!ELEMENT a ANY>",
                              "<a>&y; % x 100%;</a>")));
    EXPECT_EQ(tree, "a(\"bb % x 100%;\")");
    EXPECT_FALSE(parse(withDtd("<!ENTITY x \"1\"><!ENTITY x \"2\"><!ELEMENT a ANY>", "<a/>")));
    // rfind() with position 0 tests whether the output starts with this message; others may follow
    // it.
    EXPECT_EQ(errors.rfind("XML(line=0): entity 'x' already exists\n", 0), 0u);
    // An external entity is declared but not read: a reference to it is
    // refused (its declaration once refused the whole document).
    EXPECT_FALSE(parse(withDtd("<!ENTITY x SYSTEM \"f\"><!ELEMENT a ANY>", "<a>&x;</a>")));
    EXPECT_EQ(errors.rfind("XML(line=0): unknown entity 'x'\n", 0), 0u);
    // Both external forms, PUBLIC with two literals and SYSTEM with NDATA, are accepted as long as
    // the document does not refer to them.
    EXPECT_TRUE(
        parse(withDtd("<!ENTITY x PUBLIC \"-//x//EN\" \"f\"><!ENTITY p SYSTEM \"p.gif\" NDATA "
                      "gif><!ELEMENT a ANY>",
                      "<a>t</a>")));
    EXPECT_EQ(tree, "a(\"t\")");
    EXPECT_FALSE(parse(withDtd("<!ENTITY x SYSTEM \"f\" junk><!ELEMENT a ANY>", "<a/>")));
    EXPECT_EQ(errors.rfind("XML(line=0): '>' expected\n", 0), 0u);
}

TEST_F(XmlDtd, EntityExpansionIsBounded) {
    // Each level holds ten copies of the one before: e0 has 10 bytes, e1 100, e6 10,000,000, and
    // e7 would need 100,000,000, which is over the limit of 16,777,216. As %e9; in the content is
    // plain text, the refusal has to come from the declarations.
    std::string dtd = "<!ENTITY e0 \"0123456789\">";
    for (int i = 1; i < 10; ++i) {
        std::string copies;
        for (int k = 0; k < 10; ++k) copies += "%e" + std::to_string(i - 1) + ";";
        dtd += "<!ENTITY e" + std::to_string(i) + " \"" + copies + "\">";
    }
    EXPECT_FALSE(parse(withDtd(dtd + "<!ELEMENT a ANY>", "<a>%e9;</a>")));
    EXPECT_EQ(errors.rfind("XML(line=0): entity expansion exceeds 16777216 bytes\n", 0), 0u);
}

TEST_F(XmlDtd, AttributeDeclarations) {
    // Of the five attributes just r has to be written; i is optional, and e, f and d have a value
    // in the DTD.
    const std::string dtd =
        "<!ELEMENT a ANY><!ATTLIST a r CDATA #REQUIRED i ID #IMPLIED e (x|y) 'x' "
        "f CDATA #FIXED \"k\" d NMTOKEN 'v'>";
    EXPECT_TRUE(parse(withDtd(dtd, "<a r='1'/>")));
    // The values declared for e, f and d are not added to the tree; it holds what the document
    // wrote.
    EXPECT_EQ(tree, "a{r=1}");
    // Values are never checked against their type or fixed value.
    EXPECT_TRUE(parse(withDtd(dtd, "<a r='1' e='z' f='other' i='1 2'></a>")));
    // Attributes come out in name order, not in the order of the tag.
    EXPECT_EQ(tree, "a{e=z,f=other,i=1 2,r=1}");
    EXPECT_FALSE(parse(withDtd(dtd, "<a i='1'/>")));
    EXPECT_EQ(errors.rfind("XML(line=0): #REQUIRED attribute 'r' of element 'a' is missing\n", 0),
              0u);
    // Once a has an attribute list, a name that is not in it is refused, even with r present.
    EXPECT_FALSE(parse(withDtd(dtd, "<a r='1' q='2'/>")));
    EXPECT_EQ(errors.rfind("XML(line=0): element 'a' has not attribute 'q'\n", 0), 0u);
    // The last definition without a default must be present.
    EXPECT_FALSE(parse(withDtd("<!ELEMENT a ANY><!ATTLIST a z CDATA>", "<a/>")));
    EXPECT_EQ(errors.rfind("XML(line=0): #REQUIRED attribute 'z' of element 'a' is missing\n", 0),
              0u);
}

TEST_F(XmlDtd, FixedAttributeStoredAsKindThree) {
    // Reads bare declarations without a document. The element looked up below is used while the
    // parser still exists.
    VXMLParser parser(VunString("<!ELEMENT a ANY><!ATTLIST a f CDATA #FIXED 'k' g CDATA #IMPLIED>"),
                      VunString(""), nullptr, nullptr);
    ASSERT_TRUE(parser.parse_dtd(true));
    VXMLElement* a = parser.get_element("a");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->attlist, nullptr);
    ASSERT_NE(a->attlist->find("f"), nullptr);
    EXPECT_EQ(a->attlist->find("f")->defaultKind, kAttFixed);
    ASSERT_NE(a->attlist->find("g"), nullptr);
    EXPECT_EQ(a->attlist->find("g")->defaultKind, kAttImplied);
}

struct MessageCase {
    const char* dtd;
    const char* message;
};

TEST_F(XmlDtd, DeclarationMessages) {
    const MessageCase cases[] = {
        {"<!ELEMENT a (b>", "XML(line=0): ')' expected\n"},
        {"<!ELEMENT a (#CDATA)>", "XML(line=0): unknown token 'CDATA' after '#'\n"},
        {"<!ELEMENT a ANY<", "XML(line=0): '>' expected\n"},
        {"<!ATTLIST z x CDATA #IMPLIED>", "XML(line=0): element 'z' does not exist\n"},
        {"<!ELEMENT a ANY><!ATTLIST a x STRING #IMPLIED>",
         "XML(line=0): unknown type 'STRING' of attribute 'x'\n"},
        {"<!ELEMENT a ANY><!ATTLIST a x CDATA #OPTIONAL>",
         "XML(line=0): wrong attribute default value 'OPTIONAL'\n"},
        {"<!ELEMENT a ANY><!ATTLIST a x (p|q", "XML(line=0): ')' expected\n"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.dtd);
        VXMLParser parser(VunString(c.dtd), VunString(""), nullptr, nullptr);
        // These parsers do not go through parse(), so the messages of the case before have to be
        // cleared here.
        errors.clear();
        EXPECT_FALSE(parser.parse_dtd(true));
        // Compares the whole output, so each faulty declaration must give exactly one message.
        EXPECT_EQ(errors, c.message);
    }
}

TEST_F(XmlDtd, RecursiveModelsEndAndAreFreed) {
    // The model of l names l again, so reading, matching and freeing it must each come to an end.
    // The optional l? stops the matching when the inner l holds just an i.
    const std::string dtd = "<!ELEMENT a (l)><!ELEMENT l (i, l?)><!ELEMENT i (#PCDATA)>";
    EXPECT_TRUE(parse(withDtd(dtd, "<a><l><i>1</i><l><i>2</i></l></l></a>")));
    EXPECT_EQ(tree, "a(l(i=\"1\",l(i=\"2\")))");
    EXPECT_TRUE(parse(withDtd("<!ELEMENT a (a?)>", "<a><a><a/></a></a>")));
    EXPECT_EQ(tree, "a(a(a))");
}

TEST_F(XmlDtd, RepetitionThatReadsNothingStops) {
    // x* can match nothing, so the outer repetition could go round forever without reading on. It
    // has to stop, after which b is refused as content of r.
    EXPECT_FALSE(parse(
        withDtd("<!ELEMENT a (r)><!ELEMENT r (x*)*><!ELEMENT b EMPTY>", "<a><r><b/></r></a>")));
    // Here the repeated part b? matches nothing in front of c, which is declared but not allowed
    // in a.
    EXPECT_FALSE(
        parse(withDtd("<!ELEMENT a ((b?)+)><!ELEMENT b EMPTY><!ELEMENT c EMPTY>", "<a><c/></a>")));
}

TEST_F(XmlDtd, ClassDeclarationsValidateADocumentBody) {
    VXMLParser dtd(VunString("<!ELEMENT a (b*)><!ELEMENT b (#PCDATA)>"), VunString(""), nullptr,
                   nullptr);
    ASSERT_TRUE(dtd.parse_dtd(true));
    // Takes both tables out of the parser, so the test owns them and deletes them at its end.
    // parse() uses them twice, which requires that a parse does not free them.
    XMLElements* elements = dtd.takeElements();
    XMLEntities* entities = dtd.takeEntities();
    // With a table given, parse() does not ask for a header or DOCTYPE to be read, so the text is
    // the bare element.
    EXPECT_TRUE(parse("<a><b>1</b><b>2</b></a>", "", elements, entities));
    EXPECT_EQ(tree, "a(b=\"1\",b=\"2\")");
    EXPECT_FALSE(parse("<a><c/></a>", "", elements, entities));
    EXPECT_EQ(errors.rfind("XML(line=0): unknown element 'c'\n", 0), 0u);
    delete elements;
    delete entities;
}

TEST_F(XmlDtd, DeepModelsFailCleanly) {
    std::string open, close;
    // The comma operator makes both strings grow in each round, giving 100,000 matching pairs.
    for (int i = 0; i < 100000; ++i) open += "(", close += ")";
    VXMLParser deep(VunString(("<!ELEMENT a " + open + "b" + close + ">").c_str()), VunString(""),
                    nullptr, nullptr);
    // The limit of 1000 levels must end the descent with a message before the nesting can use up
    // the call stack.
    EXPECT_FALSE(deep.parse_dtd(true));
    EXPECT_EQ(errors.rfind("XML(line=0): elements nested deeper than 1000 levels\n", 0), 0u);
    std::string list = "b0";
    // The second half is wide, not deep: 30,000 names side by side are far more than 1000 and must
    // still be accepted, since they add no nesting.
    for (int i = 1; i < 30000; ++i) list += ", b" + std::to_string(i);
    std::string body;
    for (int i = 0; i < 30000; ++i) body += "<b" + std::to_string(i) + "/>";
    std::string dtd = "<!ELEMENT a (" + list + ")>";
    for (int i = 0; i < 30000; ++i) dtd += "<!ELEMENT b" + std::to_string(i) + " EMPTY>";
    // Prints at most 200 characters of the messages, as a failure here could produce a great many.
    EXPECT_TRUE(parse(withDtd(dtd, "<a>" + body + "</a>"))) << errors.substr(0, 200);
}

}  // namespace
