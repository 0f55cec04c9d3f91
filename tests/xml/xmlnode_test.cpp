// Node values of parsed documents: the xml-style writer and the compact
// form, indexing by position and name, comparison, copies, the loop
// protocol and the tree helpers.
#include <gtest/gtest.h>

#include <string>

#include "arrays/collectionvalues.h"
#include "arrays/sarrayvalues.h"
#include "tests/xml/xml_class_fixture.h"
#include "values/intvalues.h"
#include "values/valuemakers.h"

namespace {

class XmlNodeTest : public XmlClassFixture {
protected:
    // The texts of a string array value.
    static std::string joined(Value* array) {
        auto* texts = static_cast<SarrayValue*>(array);
        std::string out;
        for (int i = 0; i < texts->size(0, -1); ++i) {
            if (i > 0) out += ",";
            out += texts->text(i).cs();
        }
        return out;
    }
    std::string attributeText(XmlNodeValue* node, const char* name) {
        Value* list = node->attlist();
        if (list == nullptr) return "<none>";
        Value* item = list->at(name);
        if (item == nullptr) return "<none>";
        std::string text = item->asString(nullptr, nullptr).cs();
        item->release();
        return text;
    }
};

// The writer once wrote "<b>\n\t</b>" for an empty element, indented text
// ("<b>\n\t\tt\t</b>", which reads back as other text) and wrote '&' and
// '<' unescaped.
TEST_F(XmlNodeTest, WriterIndentsElementOnlyContentAndKeepsText) {
    struct Case {
        const char* document;
        const char* written;
    } cases[] = {
        {"<a x=\"1\" y=\"2\"><b/></a>",
         "<?xml version=\"1.0\"?>\n<a x=\"1\" y=\"2\">\n\t<b/>\n</a>\n"},
        {"<a><b>t</b></a>", "<?xml version=\"1.0\"?>\n<a>\n\t<b>t</b>\n</a>\n"},
        {"<a>\n  <b> t \n</b>\n</a>", "<?xml version=\"1.0\"?>\n<a>\n\t<b> t \n</b>\n</a>\n"},
        // Mixed content is written as it stands, white space and all.
        {"<p>x <b>y</b> <i>z</i></p>", "<?xml version=\"1.0\"?>\n<p>x <b>y</b> <i>z</i></p>\n"},
        {"<p><b>y</b>\n <c><d/></c>!</p>",
         "<?xml version=\"1.0\"?>\n<p><b>y</b>\n <c><d/></c>!</p>\n"},
        // Decoded markup characters are escaped again.
        {"<a x='1&amp;2' y='&lt;'/>", "<?xml version=\"1.0\"?>\n<a x=\"1&amp;2\" y=\"&lt;\"/>\n"},
        {"<a>&lt;b&gt; &amp; <![CDATA[<c>]]>&#13;</a>",
         "<?xml version=\"1.0\"?>\n<a>&lt;b&gt; &amp; &lt;c&gt;&#13;</a>\n"},
        {"<a v='&#9;&#10;&#13;'/>", "<?xml version=\"1.0\"?>\n<a v=\"&#9;&#10;&#13;\"/>\n"},
        // A value holding '"' is quoted with apostrophes, one holding both
        // kinds of quote writes its '"' as a reference.
        {"<a x='say \"hi\"'/>", "<?xml version=\"1.0\"?>\n<a x='say \"hi\"'/>\n"},
        {"<a x=\"it's\" y='say \"it&apos;s\"'/>",
         "<?xml version=\"1.0\"?>\n<a x=\"it's\" y=\"say &quot;it's&quot;\"/>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        XmlNodeValue* root = parsedRoot(c.document);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(xmlText(root), c.written);
    }
}

TEST_F(XmlNodeTest, ValueWithBothQuoteKindsKeepsDoubleQuotes) {
    XmlNodeValue* root = parsedRoot("<a/>");
    root->addAttribute(VunString("x"), VunString("a\"b'c"));
    EXPECT_EQ(xmlText(root), "<?xml version=\"1.0\"?>\n<a x=\"a&quot;b'c\"/>\n");
}

TEST_F(XmlNodeTest, TextOnlyElementKeepsItsTagsOnOneLine) {
    XmlNodeValue* root = parsedRoot(
        "<!DOCTYPE a [<!ELEMENT a (b)><!ELEMENT b (#PCDATA)><!ATTLIST b k CDATA #IMPLIED>]>"
        "<a><b k=\"v\">t</b></a>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(xmlText(root), "<?xml version=\"1.0\"?>\n<a>\n\t<b k=\"v\">t</b>\n</a>\n");
    // The compact form shows only the text of such an element.
    EXPECT_EQ(root->asString(nullptr, nullptr), "{a=\"t\"}");
}

TEST_F(XmlNodeTest, CompactFormShowsElementsAndTexts) {
    struct Case {
        const char* document;
        const char* compact;
    } cases[] = {
        {"<a><b>t</b></a>", "{a={b=\"t\"}}"},
        {"<a x=\"1\"/>", "{a=}"},
        {"<a><b/><c>u</c></a>", "{a={b=}{c=\"u\"}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        XmlNodeValue* root = parsedRoot(c.document);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->asString(nullptr, nullptr), c.compact);
    }
}

TEST_F(XmlNodeTest, WriteUsesTheStyle) {
    XmlNodeValue* root = parsedRoot("<a><b>t</b></a>");
    ASSERT_NE(root, nullptr);
    out.clear();
    EXPECT_TRUE(root->write(vunout, "", nullptr, nullptr, false, static_cast<RWStyle>(2)));
    EXPECT_EQ(out, "{a={b=\"t\"}}");
    out.clear();
    EXPECT_TRUE(root->write(vunout, "", nullptr, nullptr, false, static_cast<RWStyle>(6)));
    EXPECT_EQ(out, "<?xml version=\"1.0\"?>\n<a>\n\t<b>t</b>\n</a>\n");
}

// A document written back keeps its XML declaration and its DOCTYPE with
// the internal subset as read (both were once lost, so the copy no longer
// validated); its copies keep them too.
TEST_F(XmlNodeTest, DocumentWrittenBackKeepsDeclarationAndDoctype) {
    const std::string prolog =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
        "<!DOCTYPE l [\n  <!ELEMENT l (e+)>\n  <!ELEMENT e EMPTY>\n"
        "  <!ATTLIST e v CDATA #REQUIRED> <!-- kept -->\n]>";
    bool ok = false;
    XmlClassInstanceValue* document = parsed(
        "<!-- before -->\n" + prolog + "\n<l>\n  <e v=\"&amp;\"/>\n  <e\n v='2'></e>\n</l>", &ok);
    ASSERT_TRUE(ok) << errors;
    const std::string written = prolog + "\n<l>\n\t<e v=\"&amp;\"/>\n\t<e v=\"2\"/>\n</l>\n";
    ValueRef copy(document->makeCopy());
    for (Value* d : {static_cast<Value*>(document), copy.get()}) {
        out.clear();
        EXPECT_TRUE(d->write(vunout, "", nullptr, nullptr, false, static_cast<RWStyle>(6)));
        EXPECT_EQ(out, written);
    }
    // A document without either gets the plain declaration line.
    document = parsed("<a>t</a>", &ok);
    out.clear();
    EXPECT_TRUE(document->write(vunout, "", nullptr, nullptr, false, static_cast<RWStyle>(6)));
    EXPECT_EQ(out, "<?xml version=\"1.0\"?>\n<a>t</a>\n");
}

TEST_F(XmlNodeTest, IndexingByPositionNameAndKeyword) {
    XmlNodeValue* root = parsedRoot("<a x=\"1\"><b>t</b><c/><b>u</b></a>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->size(0, -1), 3);

    ValueRef first = ValueRef::adopt(root->at(1, I));
    ASSERT_TRUE(first);
    EXPECT_EQ(XmlNodeValue::fromValue(first.get())->name, "b");
    ValueRef named = ValueRef::adopt(root->at("b"));  // the first of that name
    EXPECT_EQ(named.get(), first.get());
    ValueRef missing = ValueRef::adopt(root->at("zz"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->type(), VTNull);

    ValueRef key(new StringValue("attlist"));
    ValueRef attributes = ValueRef::adopt(root->At(key.get(), I));
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes.get(), root->attlist());
    ValueRef childrenKey(new StringValue("children"));
    ValueRef children = ValueRef::adopt(root->At(childrenKey.get(), I));
    EXPECT_EQ(children.get(), root->childrenArray());
    ValueRef position(new IntValue(3));
    ValueRef third = ValueRef::adopt(root->At(position.get(), I));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->asString(nullptr, nullptr), "{b=\"u\"}");

    // A childless node answers "children" with a null, a position with failure.
    XmlNodeValue* c = root->get_child(1);
    ValueRef none = ValueRef::adopt(c->At(childrenKey.get(), I));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->type(), VTNull);
    EXPECT_EQ(c->at(1, I), nullptr);
    EXPECT_EQ(c->At(2, nullptr, I), nullptr);
}

TEST_F(XmlNodeTest, AssigningChildren) {
    XmlNodeValue* root = parsedRoot("<a><b/><c/></a>");
    ASSERT_NE(root, nullptr);
    XmlNodeValue* d = parsedRoot("<d/>");
    EXPECT_TRUE(root->set_at(2, d));
    EXPECT_EQ(root->asString(nullptr, nullptr), "{a={b=}{d=}}");
    EXPECT_FALSE(root->set_at(3, d));
    EXPECT_EQ(errors, "index 3 out of range [1:2]\n");
    errors.clear();
    ValueRef text(new StringValue("x"));
    EXPECT_FALSE(root->set_at(1, text.get()));  // not a node: no message
    EXPECT_FALSE(root->set_at("b", d));
    EXPECT_EQ(errors, "");
    EXPECT_EQ(root->asString(nullptr, nullptr), "{a={b=}{d=}}");
}

TEST_F(XmlNodeTest, EqComparesChildCountsOnly) {
    XmlNodeValue* a = parsedRoot("<a x=\"1\"><b/><c>t</c></a>");
    XmlNodeValue* z = parsedRoot("<z><y/><y/></z>");
    XmlNodeValue* one = parsedRoot("<a><b/></a>");
    EXPECT_EQ(a->eq(z), sharedLogical(true));
    EXPECT_EQ(a->eq(one), sharedLogical(false));
    ValueRef text(new StringValue("a"));
    EXPECT_EQ(a->eq(text.get()), sharedLogical(false));
    XmlNodeValue* empty1 = parsedRoot("<p/>");
    XmlNodeValue* empty2 = parsedRoot("<q></q>");
    EXPECT_EQ(empty1->eq(empty2), sharedLogical(true));
}

TEST_F(XmlNodeTest, NamesOfChildrenFilteredByWildcard) {
    XmlNodeValue* root = parsedRoot("<a><b1/><c/><b2/><bx>t</bx></a>");
    ASSERT_NE(root, nullptr);
    ValueRef all(root->Name("", false, I));
    EXPECT_EQ(joined(all.get()), "b1,c,b2,bx");
    ValueRef some(root->Name("b*", false, I));
    EXPECT_EQ(joined(some.get()), "b1,b2,bx");
    ValueRef none(root->Name("z?", false, I));
    EXPECT_EQ(joined(none.get()), "");
    // A text child has the empty name: listed only without a pattern.
    XmlNodeValue* bx = root->get_child(3);
    ValueRef texts(bx->Name("", false, I));
    EXPECT_EQ(joined(texts.get()), "");
    EXPECT_EQ(static_cast<SarrayValue*>(texts.get())->size(0, -1), 1);
    ValueRef filtered(bx->Name("*", false, I));
    EXPECT_EQ(static_cast<SarrayValue*>(filtered.get())->size(0, -1), 1);
}

TEST_F(XmlNodeTest, CopiesAreDeepAndIndependent) {
    XmlNodeValue* root = parsedRoot("<a x=\"1\"><b k=\"v\">t</b></a>");
    ASSERT_NE(root, nullptr);
    ValueRef copy(root->makeCopy());
    auto* node = XmlNodeValue::fromValue(copy.get());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->asString(nullptr, nullptr), "{a={b=\"t\"}}");
    EXPECT_EQ(xmlText(node), xmlText(root));

    // The attribute list of the copy changes alone.
    node->addAttribute(VunString("y"), VunString("2"));
    ValueRef changed(new StringValue("9"));
    node->attlist()->set_at("x", changed.get());
    EXPECT_EQ(attributeText(root, "x"), "1");
    EXPECT_EQ(attributeText(root, "y"), "<none>");
    EXPECT_EQ(attributeText(node, "x"), "9");
    // So does its subtree.
    node->get_child(0)->get_child(0)->text = "u";
    EXPECT_EQ(root->asString(nullptr, nullptr), "{a={b=\"t\"}}");
    EXPECT_NE(node->get_child(0), root->get_child(0));
}

TEST_F(XmlNodeTest, CopyOfANonElementIsATextNode) {
    XmlNodeValue* root = parsedRoot("<a>t</a>");
    XmlNodeValue* text = root->get_child(0);
    ValueRef copy(text->makeCopy());
    auto* node = XmlNodeValue::fromValue(copy.get());
    EXPECT_EQ(node->kind, kXmlNodeText);
    EXPECT_EQ(node->text, "t");
    ValueRef fresh(XmlNodeValue::newRoot());
    ValueRef copied(fresh->makeCopy());
    EXPECT_EQ(XmlNodeValue::fromValue(copied.get())->kind, kXmlNodeText);
}

TEST_F(XmlNodeTest, LoopOverChildren) {
    XmlNodeValue* root = parsedRoot("<a><b/><c/></a>");
    ASSERT_NE(root, nullptr);
    std::string names;
    for (ValueRef item = ValueRef::adopt(root->getFirstItem(I)); item;
         item = ValueRef::adopt(root->getNextItem(I))) {
        names += XmlNodeValue::fromValue(item.get())->name.cs();
        names += std::to_string(root->getCurrentIndex());
    }
    EXPECT_EQ(names, "b0c1");
    root->upLevel();
    EXPECT_EQ(root->iterationDepth(), 0);

    // A childless node: the loop does not run and leaves no level behind.
    XmlNodeValue* b = root->get_child(0);
    EXPECT_EQ(b->getFirstItem(I), nullptr);
    EXPECT_EQ(b->iterationDepth(), 0);
    EXPECT_EQ(b->getCurrentIndex(), 0);
    EXPECT_EQ(b->getNextItem(I), nullptr);
}

TEST_F(XmlNodeTest, NestedLoopsOverOneNodeKeepTheirOwnPlacesPastTenLevels) {
    XmlNodeValue* root = parsedRoot("<a><b/><c/><d/></a>");
    ASSERT_NE(root, nullptr);
    constexpr int kLevels = 25;
    for (int level = 0; level < kLevels; ++level) {
        ValueRef item = ValueRef::adopt(root->getFirstItem(I));
        ASSERT_TRUE(item) << level;
        // Each level steps a different number of times.
        for (int step = 0; step < level % 3; ++step) ValueRef::adopt(root->getNextItem(I));
    }
    EXPECT_EQ(root->iterationDepth(), kLevels);
    for (int level = kLevels - 1; level >= 0; --level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(root->getCurrentIndex(), level % 3);
        ValueRef current = ValueRef::adopt(root->getCurrentItem(I));
        ASSERT_TRUE(current);
        EXPECT_EQ(XmlNodeValue::fromValue(current.get()), root->get_child(level % 3));
        root->upLevel();
    }
    EXPECT_EQ(root->iterationDepth(), 0);
    root->upLevel();  // one too many changes nothing
    EXPECT_EQ(root->iterationDepth(), 0);
}

TEST_F(XmlNodeTest, TextsOfTheTree) {
    XmlNodeValue* root = parsedRoot("<a><b>t</b><c><d>u</d><e/><f>v</f></c></a>");
    ASSERT_NE(root, nullptr);
    ValueRef texts(root->asSarrayValue(I));
    EXPECT_EQ(joined(texts.get()), "t,u,v");
    EXPECT_EQ(root->count_elements(), 9);  // every node, the texts and the root included

    // The text of a node: its own, else its one child's, else "".
    struct Case {
        XmlNodeValue* node;
        const char* text;
    } cases[] = {
        {root->get_child(0), "t"},
        {root->get_child(0)->get_child(0), "t"},
        {root->get_child(1), ""},
        {root->get_child("c")->get_child("e"), ""},
    };
    for (const Case& c : cases) {
        ValueRef value(c.node->asStringValue(I));
        EXPECT_EQ(value->asString(nullptr, nullptr), c.text);
    }
}

TEST_F(XmlNodeTest, SetTextFollowsTheSingleChildChain) {
    XmlNodeValue* root = parsedRoot("<a><b><c>t</c></b><d>u</d></a>");
    ASSERT_NE(root, nullptr);
    root->get_child(0)->setStringValue(VunString("new"));
    root->setStringValue(VunString("none"));  // two children: stops at once
    EXPECT_EQ(root->asString(nullptr, nullptr), "{a={b={c=\"new\"}}{d=\"u\"}}");
}

TEST_F(XmlNodeTest, InsertTakesOnlyNodes) {
    XmlNodeValue* root = parsedRoot("<a/>");
    XmlNodeValue* b = parsedRoot("<b/>");
    EXPECT_EQ(root->Insert(b, "ignored", 7, false), 1);
    ValueRef text(new StringValue("x"));
    EXPECT_EQ(root->Insert(text.get(), nullptr, -1, false), 0);
    EXPECT_EQ(root->asString(nullptr, nullptr), "{a={b=}}");
    ValueRef count(root->nof(nullptr));
    EXPECT_EQ(count->asString(nullptr, nullptr), "1");
}

TEST_F(XmlNodeTest, AttributesInInsertionOrder) {
    XmlNodeValue* root = parsedRoot("<a/>");
    EXPECT_FALSE(root->hasAttribute(VunString("z")));
    root->addAttribute(VunString("z"), VunString("1"));
    root->addAttribute(VunString("b"), VunString("2"));
    EXPECT_TRUE(root->hasAttribute(VunString("z")));
    EXPECT_TRUE(root->hasAttribute(VunString("b")));
    EXPECT_FALSE(root->hasAttribute(VunString("c")));
    EXPECT_EQ(xmlText(root), "<?xml version=\"1.0\"?>\n<a z=\"1\" b=\"2\"/>\n");
}

// A node given very many attributes keeps them in order with the names the
// list gives (a name given twice numbered), and adding them costs linear
// time: each used to be sought among all those before it, 5 * 10^9 name
// comparisons for 100,000.
TEST_F(XmlNodeTest, ManyAttributesAreAddedInLinearTime) {
    XmlNodeValue* root = parsedRoot("<a/>");
    const int count = 100000;
    root->addAttribute(VunString("k"), VunString("first"));
    for (int i = 0; i < count; ++i)
        root->addAttribute(VunString(("n" + std::to_string(i)).c_str()), VunString("v"));
    root->addAttribute(VunString("k"), VunString("again"));
    EXPECT_EQ(root->attlist()->size(0, -1), count + 2);
    EXPECT_EQ(attributeText(root, "k"), "first");
    EXPECT_EQ(attributeText(root, "k1"), "again");
    EXPECT_EQ(attributeText(root, "n99999"), "v");
    EXPECT_TRUE(root->hasAttribute(VunString("n5")));
}

// A parsed node makes its attribute list only when asked; the list, and
// what the writer writes before and after, are those of a list made at once.
TEST_F(XmlNodeTest, AttributeListMadeLateReadsAsOneMadeAtOnce) {
    struct Case {
        const char* document;
        const char* attributes;  // name=value in list order
        const char* startTag;
    } cases[] = {
        {"<a x=\"1\" y='say \"hi\"'/>", "x=1,y=say \"hi\"", "<a x=\"1\" y='say \"hi\"'/>"},
        // A name given twice is numbered as the list numbers it.
        {"<a k=\"v\" k=\"w\" k=\"u\"/>", "k=v,k1=w,k2=u", "<a k=\"v\" k1=\"w\" k2=\"u\"/>"},
        {"<a/>", "", "<a/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        for (const bool early : {true, false}) {
            SCOPED_TRACE(early ? "list made first" : "written first");
            XmlNodeValue* root = parsedRoot(c.document);
            ASSERT_NE(root, nullptr);
            if (early) (void)root->attlist();
            const std::string expected =
                std::string("<?xml version=\"1.0\"?>\n") + c.startTag + "\n";
            EXPECT_EQ(xmlText(root), expected);
            std::string attributes;
            Value* list = root->attlist();
            const int n = list != nullptr ? list->size(0, -1) : 0;
            for (int i = 0; i < n; ++i) {
                if (i > 0) attributes += ",";
                attributes +=
                    std::string(list->nameAt(i)) + "=" + attributeText(root, list->nameAt(i));
            }
            EXPECT_EQ(attributes, c.attributes);
            EXPECT_EQ(xmlText(root), expected);
            EXPECT_EQ(root->hasAttribute(VunString("k")), std::string(c.attributes)[0] == 'k');
        }
    }
}

// The children stay in the node's own list until a script asks for the
// array; every change reads the same in both forms, and the array made late
// holds the very nodes of the list.
TEST_F(XmlNodeTest, ChildrenReadTheSameBeforeAndAfterTheArrayIsMade) {
    for (const bool made : {false, true}) {
        SCOPED_TRACE(made ? "array made" : "own list");
        XmlNodeValue* root = parsedRoot("<a><b/><c>t</c><d/></a>");
        ASSERT_NE(root, nullptr);
        XmlNodeValue* second = root->get_child(1);
        if (made) {
            ASSERT_NE(root->childrenArray(), nullptr);
        }
        EXPECT_EQ(root->childCount(), 3);
        ValueRef last = ValueRef::adopt(root->at(3, nullptr));
        EXPECT_EQ(XmlNodeValue::fromValue(last.get())->name, "d");
        EXPECT_EQ(root->at(4, nullptr), nullptr);
        ValueRef copy(root->makeCopy());
        EXPECT_EQ(copy->asString(nullptr, nullptr), "{a={b=}{c=\"t\"}{d=}}");
        root->deleteChild(0);
        EXPECT_EQ(root->asString(nullptr, nullptr), "{a={c=\"t\"}{d=}}");
        ValueRef e(XmlNodeValue::fromValue(copy.get())->get_child(0)->makeCopy());
        EXPECT_TRUE(root->insertChild(e.get(), 1));
        EXPECT_TRUE(root->insertChild(e->makeCopy(), -1));
        EXPECT_EQ(root->asString(nullptr, nullptr), "{a={c=\"t\"}{b=}{d=}{b=}}");
        root->cutChildren(2);
        EXPECT_EQ(root->asString(nullptr, nullptr), "{a={c=\"t\"}{b=}}");
        ArrayValue* children = root->childrenArray();
        ASSERT_NE(children, nullptr);
        EXPECT_EQ(children->size(0, -1), 2);
        ValueRef first = ValueRef::adopt(children->at(1, nullptr));
        EXPECT_EQ(first.get(), second);
        // The copy made before the changes kept its own children.
        EXPECT_EQ(copy->asString(nullptr, nullptr), "{a={b=}{c=\"t\"}{d=}}");
    }
    // A node that never had a child has no array; one whose children all
    // went keeps an empty one.
    XmlNodeValue* root = parsedRoot("<a><b/></a>");
    EXPECT_EQ(root->get_child(0)->childrenArray(), nullptr);
    root->deleteChild(0);
    ASSERT_NE(root->childrenArray(), nullptr);
    EXPECT_EQ(root->childrenArray()->size(0, -1), 0);
}

TEST_F(XmlNodeTest, FailedTryCutsItsChildren) {
    XmlNodeValue* root = parsedRoot("<a/>");
    for (const char* name : {"b", "c", "d"}) root->addChild(root->newInstance(VunString(name)));
    root->cutChildren(1);
    EXPECT_EQ(root->childCount(), 1);
    root->cutChildren(5);
    EXPECT_EQ(root->childCount(), 1);
    VXMLNode* loose = root->newInstance(VunString("e"));
    loose->dispose();  // never placed: freed
}

TEST(XmlPlainNode, KeepsChildrenAndAttributes) {
    auto* root = new VXMLNode(VunString("a"));
    VXMLNode* b = root->newInstance(VunString("b"));
    EXPECT_EQ(b->kind, kXmlNodeNone);
    EXPECT_TRUE(b->text.isNull());
    EXPECT_TRUE(root->addChild(b));
    root->addChild(root->newInstance(VunString("c")));
    root->addAttribute(VunString("x"), VunString("1"));
    root->addAttribute(VunString("x"), VunString("2"));  // replaces
    EXPECT_TRUE(root->hasAttribute(VunString("x")));
    EXPECT_FALSE(root->hasAttribute(VunString("y")));
    EXPECT_EQ(root->attributes->value(VunString("x")), "2");
    EXPECT_EQ(root->childCount(), 2);
    root->cutChildren(1);
    EXPECT_EQ(root->childCount(), 1);
    VXMLNode::deleteTree(root);
}

}  // namespace
