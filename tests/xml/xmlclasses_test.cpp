// The XML module: its registration, the XmlDocument instance, the method
// routines of both classes and the document class that holds a DTD.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "arrays/collectionvalues.h"
#include "arrays/sarrayvalues.h"
#include "tests/xml/xml_class_fixture.h"
#include "values/intvalues.h"
#include "values/valuemakers.h"
#include "xml/xmlparser.h"

namespace {

// Runs the XML module's method routines and document classes inside a test shell. Documents come
// from strings or from temporary files, routines are run on a node or document through method(),
// and trees are compared in the text form of asString(), such as {a={b="t"}}. Messages collect in
// `errors` and session output in `out`, so a test clears them before it compares a later result.
// Documents and method results are held by the base fixture until TearDown, which lets the tests
// use raw pointers to them and to their nodes.
class XmlModuleTest : public XmlClassFixture {
protected:
    // GoogleTest also runs this after a failed ASSERT has ended a test early, so the files listed
    // in files_ are removed then too.
    void TearDown() override {
        for (const std::string& path : files_) ::unlink(path.c_str());
        XmlClassFixture::TearDown();
    }
    // Writes `text` to a new file in the temporary folder; its path.
    std::string file(const std::string& text) {
        // mkstemp() replaces the X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char path[] = "/tmp/vun_xml_test_XXXXXX";
        const int fd = ::mkstemp(path);
        EXPECT_GE(fd, 0);
        // Just the unique name is needed; the text is written through a stream below. EXPECT_GE
        // does not end the function, hence the separate test of the descriptor.
        if (fd >= 0) ::close(fd);
        // The stream is a temporary, destroyed at the end of this statement, so the text is
        // flushed and the file closed before the path is handed out for reading.
        std::ofstream(path, std::ios::binary) << text;
        files_.push_back(path);
        return path;
    }
    // A document class holding the declarations of the DTD `dtd`, as the
    // reader of the xml style makes it.
    XmlClassValue* dtdClass(const char* dtd, bool* read = nullptr) {
        // hold() adds a reference that lasts until TearDown, so callers may keep the returned
        // class as a raw pointer.
        auto* cls = static_cast<XmlClassValue*>(vunHooks().makeXmlClass(I));
        hold(cls);
        // Braces are needed here: with parentheses the line would declare a function taking a
        // parameter named `dtd`.
        StringVunIn in{VunString(dtd)};
        VunString error;
        // The class is returned whether or not the read succeeded; a caller that cares passes
        // `read` and tests it.
        const bool ok = cls->fromText(I, in, error, "", false, static_cast<RWStyle>(6), false);
        if (read != nullptr) *read = ok;
        return cls;
    }
    // Clearing `out` first makes the result the text of this one showing, so two showings can be
    // compared.
    std::string shown(Value* cls) {
        out.clear();
        cls->showing(true);
        return out;
    }
    // The ValueRef owns the new value. A call such as text("a").get() inside an argument list is
    // fine, as the temporary lives until the whole expression ends; storing that raw pointer for
    // later use is not.
    ValueRef text(const char* s) { return ValueRef(new StringValue(s)); }
    ValueRef number(int n) { return ValueRef(new IntValue(n)); }
    // Gives the root itself, not a copy. It stays valid because its document is held to the end of
    // the test.
    XmlNodeValue* node(const char* document) { return parsedRoot(document); }

private:
    std::vector<std::string> files_;
};

TEST_F(XmlModuleTest, RegistrationDefinesTheNameAndBothClasses) {
    const std::string modules = shell_->moduleList.cs();
    // With fewer than five characters, size() - 5 would wrap around and substr() would throw;
    // "_XML_" is exactly five long.
    ASSERT_GE(modules.size(), 5u);
    EXPECT_EQ(modules.substr(modules.size() - 5), "_XML_");
    EXPECT_NE(I->objects->atObj("_XML_", false), nullptr);
    ClassValue* nodeClass = classNamed("XmlNode");
    ASSERT_NE(nodeClass, nullptr);
    // The class found by name and the global XmlNodeClass must be one object, as later tests use
    // the global.
    EXPECT_EQ(nodeClass, XmlNodeClass);
    for (const char* name : {"GetName", "GetText", "Children", "ChildrenText", "Insert", "Delete"})
        EXPECT_NE(nodeClass->getMethod(name), nullptr) << name;
    // Built but bound to no name.
    EXPECT_EQ(nodeClass->getMethod("SetText"), nullptr);
    EXPECT_EQ(nodeClass->getMethod("SetName"), nullptr);
    EXPECT_NE(documentClass->getMethod("XmlDocument"), nullptr);
    EXPECT_NE(documentClass->getMethod("Load"), nullptr);
    EXPECT_EQ(documentClass->hasPlurals(), 0);
}

TEST_F(XmlModuleTest, ModuleNameFollowsOthersAfterAComma) {
    // Calls CommandFixture directly, so that the second shell starts without the XML module that
    // this fixture's SetUp registers. Nothing is held yet, so no held value outlives the first
    // shell. documentClass is not looked up again and must not be used below.
    CommandFixture::TearDown();
    EXPECT_EQ(XmlNodeClass, nullptr);  // went with its shell
    CommandFixture::SetUp();
    // A list that already has an entry makes the registration add a comma before its own name.
    shell_->moduleList = "_CLUSTER_";
    ASSERT_TRUE(InitXmlModule(shell_));
    EXPECT_STREQ(shell_->moduleList.cs(), "_CLUSTER_,_XML_");
}

// A document that has read nothing answers each request with an empty or null result instead of
// failing.
TEST_F(XmlModuleTest, DocumentWithoutRoot) {
    XmlClassInstanceValue* document = newDocument();
    EXPECT_EQ(document->size(0, -1), 0);
    EXPECT_EQ(document->asString(nullptr, nullptr), "");
    EXPECT_EQ(document->Name("", false, I), nullptr);
    ValueRef root = text("root");
    EXPECT_EQ(document->At(root.get(), I), nullptr);
    out.clear();
    // Writing still reports success although it puts out no bytes.
    EXPECT_TRUE(document->write(vunout, "", nullptr, nullptr, false, static_cast<RWStyle>(6)));
    EXPECT_EQ(out, "");
    // The constructor without a name keeps it so.
    ValueRef empty = text("");
    // The constructor routine returns the document it ran on, which is how success shows here.
    EXPECT_EQ(method(document, fXmlDocument, {empty.get()}), document);
    EXPECT_EQ(document->root, nullptr);
}

TEST_F(XmlModuleTest, ConstructorAndLoadReadFiles) {
    const std::string path = file("<a x=\"1\"><b>t</b><c/></a>");
    XmlClassInstanceValue* document = newDocument();
    ValueRef name = text(path.c_str());
    EXPECT_EQ(method(document, fXmlDocument, {name.get()}), document);
    EXPECT_EQ(document->size(0, -1), 4);
    // The attribute x does not appear in this form, text stands in quotes, and an element without
    // content ends at its '='.
    EXPECT_EQ(document->asString(nullptr, nullptr), "{a={b=\"t\"}{c=}}");

    // The root answers to "root" and to its own name, nothing else.
    ValueRef byKeyword = ValueRef::adopt(document->At(text("root").get(), I));
    // adopt() takes over the reference that comes with the result of At(), so no second one is
    // counted.
    ValueRef byName = ValueRef::adopt(document->At(text("a").get(), I));
    EXPECT_EQ(byKeyword.get(), document->root);
    EXPECT_EQ(byName.get(), document->root);
    EXPECT_EQ(document->At(text("b").get(), I), nullptr);
    EXPECT_EQ(document->At(number(1).get(), I), nullptr);
    // With a root, Name() gives a string array, where the document without a root gave a null
    // pointer. The unchecked cast below relies on that.
    ValueRef names(document->Name("", false, I));
    EXPECT_EQ(static_cast<SarrayValue*>(names.get())->text(0), "a");

    const std::string other = file("<z/>");
    // Load replaces the tree read before. It returns the untyped empty value, while the
    // constructor routine returns the document.
    EXPECT_EQ(method(document, fXmlDocumentLoad, {text(other.c_str()).get()}), untypedEmpty(I));
    EXPECT_EQ(document->asString(nullptr, nullptr), "{z=}");
    EXPECT_EQ(errors, "");
}

TEST_F(XmlModuleTest, MissingFileFailsWithoutAMessageOfItsOwn) {
    XmlClassInstanceValue* document = newDocument();
    ValueRef name = text("/nonexistent/vun/none.xml");
    // A null pointer is how a routine reports failure; both routines give it here and leave
    // `errors` empty.
    EXPECT_EQ(method(document, fXmlDocument, {name.get()}), nullptr);
    EXPECT_EQ(method(document, fXmlDocumentLoad, {name.get()}), nullptr);
    EXPECT_EQ(errors, "");
}

TEST_F(XmlModuleTest, FailedReadKeepsThePartialTree) {
    // The element a is complete when the parser meets the stray x, so the refusal comes after a
    // usable tree has been built.
    const std::string path = file("<a><b/></a> x");
    XmlClassInstanceValue* document = newDocument();
    EXPECT_EQ(method(document, fXmlDocument, {text(path.c_str()).get()}), nullptr);
    EXPECT_EQ(errors, "XML(line=0): unexpected token 'x'\n");
    // The failed call returned null, yet the root stays in the document. ASSERT guards the access
    // to its name.
    ASSERT_NE(document->root, nullptr);
    EXPECT_EQ(document->root->name, "a");
}

TEST_F(XmlModuleTest, CopyOfADocumentIsDeep) {
    XmlClassInstanceValue* document = parsed("<a><b>t</b></a>");
    ValueRef copy(document->makeCopy());
    auto* other = static_cast<XmlClassInstanceValue*>(copy.get());
    ASSERT_NE(other->root, nullptr);
    EXPECT_NE(other->root, document->root);
    EXPECT_EQ(other->type(), document->type());
    // Renames a node below the root of the copy. If the copy shared its children with the source,
    // the new name would show in both texts.
    other->root->get_child(0)->name = "c";
    EXPECT_EQ(document->asString(nullptr, nullptr), "{a={b=\"t\"}}");
    EXPECT_EQ(other->asString(nullptr, nullptr), "{a={c=\"t\"}}");
}

TEST_F(XmlModuleTest, NameAndTextOfANode) {
    XmlNodeValue* root = node("<a><b>t</b></a>");
    Value* name = method(root, fXmlNodeGetName);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->asString(nullptr, nullptr), "a");
    // The text of b sits in a child node of its own, and GetText on b still gives it.
    Value* value = method(root->get_child(0), fXmlNodeGetText);
    EXPECT_EQ(value->asString(nullptr, nullptr), "t");
    Value* texts = method(root, fXmlNodeGetChildrenText);
    EXPECT_EQ(texts->type(), VTSarray);
    EXPECT_EQ(texts->size(0, -1), 1);
    // The children array itself, not a copy; a null without children.
    Value* children = method(root, fXmlNodeGetChildren);
    EXPECT_EQ(children, root->childrenArray());
    // The first child of b is the text node "t", which has no children. The result is a value of
    // type VTNull and not a null pointer, so it cannot be mistaken for a failed call.
    Value* none = method(root->get_child(0)->get_child(0), fXmlNodeGetChildren);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->type(), VTNull);
    // Arguments where none are taken.
    running("GetName");
    EXPECT_EQ(method(root, fXmlNodeGetName, {number(1).get()}), nullptr);
    EXPECT_NE(errors.find("wrong arguments"), std::string::npos);
}

TEST_F(XmlModuleTest, InsertedCopiesDoNotFollowTheirSource) {
    XmlNodeValue* root = node("<a><b>t</b><c/></a>");
    XmlNodeValue* b = root->get_child(0);
    // Position 0 appends: after the two calls the children are b, c and two copies of b, at
    // indexes 2 and 3.
    EXPECT_EQ(method(root, fXmlNodeInsert, {b, number(0).get()}), untypedEmpty(I));
    EXPECT_EQ(method(root, fXmlNodeInsert, {b, number(0).get()}), untypedEmpty(I));
    EXPECT_EQ(root->childCount(), 4);
    EXPECT_NE(root->get_child(2), b);
    EXPECT_NE(root->get_child(3), root->get_child(2));
    // One change goes to the text below b and one to b's own name, so a copy that shared either
    // level would show it.
    b->get_child(0)->text = "changed";
    b->name = "bb";
    EXPECT_EQ(root->asString(nullptr, nullptr), "{a={bb=\"changed\"}{c=}{b=\"t\"}{b=\"t\"}}");

    // A position other than 0 is the array's insertion position.
    XmlNodeValue* d = node("<d/>");
    // Position 1 puts d behind the first child, at index 1 of get_child().
    EXPECT_EQ(method(root, fXmlNodeInsert, {d, number(1).get()}), untypedEmpty(I));
    EXPECT_EQ(root->get_child(1)->name, "d");
    // Only nodes are inserted.
    running("Insert");
    EXPECT_EQ(method(root, fXmlNodeInsert, {text("x").get(), number(0).get()}), nullptr);
    EXPECT_NE(errors.find("wrong arguments"), std::string::npos);
    // Four children and d make five; the refused string added nothing.
    EXPECT_EQ(root->childCount(), 5);
}

TEST_F(XmlModuleTest, InsertMakesTheChildrenOfAChildlessNode) {
    // The element has no content, so the routine has to create the children array before it can
    // add the copy.
    XmlNodeValue* leaf = node("<a/>");
    XmlNodeValue* b = node("<b/>");
    EXPECT_EQ(method(leaf, fXmlNodeInsert, {b, number(0).get()}), untypedEmpty(I));
    EXPECT_EQ(leaf->asString(nullptr, nullptr), "{a={b=}}");
}

TEST_F(XmlModuleTest, DeleteChecksThePosition) {
    XmlNodeValue* root = node("<a><b/><c/><d/></a>");
    // Positions count from 1, unlike the indexes of get_child(). With three children, 0 and 4 lie
    // just outside the range, and -1 is refused too, not counted from the end.
    struct Case {
        int position;
        const char* message;
    } refused[] = {
        {0, "index 0 out of range [1:3]\n"},
        {4, "index 4 out of range [1:3]\n"},
        {-1, "index -1 out of range [1:3]\n"},
    };
    for (const Case& c : refused) {
        errors.clear();
        EXPECT_EQ(method(root, fXmlNodeDelete, {number(c.position).get()}), nullptr);
        EXPECT_EQ(errors, c.message);
        EXPECT_EQ(root->childCount(), 3);
    }
    // Position 2 is c, the child at index 1, so b and d remain.
    EXPECT_EQ(method(root, fXmlNodeDelete, {number(2).get()}), untypedEmpty(I));
    EXPECT_EQ(root->asString(nullptr, nullptr), "{a={b=}{d=}}");
    errors.clear();
    XmlNodeValue* leaf = root->get_child(0);
    // Without children the range is [1:0], which holds no position, so even 1 is refused.
    EXPECT_EQ(method(leaf, fXmlNodeDelete, {number(1).get()}), nullptr);
    EXPECT_EQ(errors, "index 1 out of range [1:0]\n");
}

TEST_F(XmlModuleTest, UnboundSettersChangeTextAndName) {
    XmlNodeValue* root = node("<a><b>t</b></a>");
    // Called on the root a, the new text lands in b, where the old one was: {b="t"} becomes
    // {b="u"} and the tree keeps its shape.
    EXPECT_EQ(method(root, fXmlNodeSetText, {text("u").get()}), untypedEmpty(I));
    EXPECT_EQ(method(root, fXmlNodeSetName, {text("z").get()}), untypedEmpty(I));
    EXPECT_EQ(root->asString(nullptr, nullptr), "{z={b=\"u\"}}");
    // A name has to be a string; a number makes the routine fail with null.
    EXPECT_EQ(method(root, fXmlNodeSetName, {number(1).get()}), nullptr);
}

TEST_F(XmlModuleTest, ClassShowsItsDeclaredElements) {
    // The showing of a class without a DTD is the baseline that the list of elements is appended
    // to.
    Value* plain = hold(static_cast<Value*>(vunHooks().makeXmlClass(I)));
    const std::string alone = shown(plain);
    bool read = false;
    // b is declared before a on purpose: the list comes out in name order, not in the order of
    // declaration.
    XmlClassValue* declared = dtdClass("<!ELEMENT b ANY><!ELEMENT a (b)>", &read);
    ASSERT_TRUE(read) << errors;
    const std::string withDtd = shown(declared);
    EXPECT_EQ(withDtd, alone + "Elements:\n\ta\n\tb\n");
    // A class without DTD shows the class alone.
    EXPECT_EQ(alone.find("Elements:"), std::string::npos);
    EXPECT_EQ(shown(documentClass).find("Elements:"), std::string::npos);
}

TEST_F(XmlModuleTest, FailedDtdKeepsWhatTheClassHad) {
    bool read = false;
    XmlClassValue* cls = dtdClass("<!ELEMENT a (b)><!ELEMENT b EMPTY>", &read);
    ASSERT_TRUE(read);
    XMLElements* before = cls->elements;
    // The content model breaks off after its opening parenthesis, so this second read must fail.
    StringVunIn in{VunString("<!ELEMENT c (")};
    VunString error;
    EXPECT_FALSE(cls->fromText(I, in, error, "", false, static_cast<RWStyle>(6), false));
    // The class must still point to the very same table, so a new one may take its place just when
    // a read succeeds.
    EXPECT_EQ(cls->elements, before);
}

TEST_F(XmlModuleTest, DocumentsOfADtdClassAreValidatedAgainstIt) {
    bool read = false;
    XmlClassValue* cls = dtdClass(
        "<!ELEMENT a (b, c)><!ELEMENT b (#PCDATA)><!ELEMENT c EMPTY>"
        "<!ATTLIST a id CDATA #REQUIRED>",
        &read);
    ASSERT_TRUE(read) << errors;
    bool ok = false;
    // Since b is declared as #PCDATA it becomes a text node, and its text shows as that of a, "t",
    // not as {b="t"}.
    XmlClassInstanceValue* good = parsed("<a id=\"1\"><b>t</b><c/></a>", &ok, cls);
    EXPECT_TRUE(ok) << errors;
    EXPECT_EQ(good->asString(nullptr, nullptr), "{a=\"t\"{c=}}");
    // The first document swaps b and c, the second lacks the required id. A null message means
    // that the refusal alone is checked.
    struct Case {
        const char* document;
        const char* message;
    } refused[] = {
        {"<a id=\"1\"><c/><b>t</b></a>", nullptr},
        {"<a><b>t</b><c/></a>",
         "XML(line=0): #REQUIRED attribute 'id' of element 'a' is missing\n"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.document);
        errors.clear();
        parsed(c.document, &ok, cls);
        EXPECT_FALSE(ok);
        if (c.message != nullptr) {
            // Compares the start of the output, so further messages may follow the expected one.
            EXPECT_EQ(errors.substr(0, std::strlen(c.message)), c.message);
        }
    }
    // The class's declarations are shared, not taken, by each parse.
    EXPECT_NE(cls->elements, nullptr);
    EXPECT_NE(cls->elements->find("a"), nullptr);
}

TEST_F(XmlModuleTest, ClassOfClassesMakesADocumentClassForTheXmlStyleOnly) {
    ClassValue* classes = shell_->classes[VTClass];
    // The shell may have no class for VTClass yet, so one is made with the shell's own class
    // table.
    if (classes == nullptr) classes = new ClassValue("class", "", VTClass, shell_->classes);
    ValueRef xml(classes->makeInstance(I, 0, 6));
    ASSERT_TRUE(xml);
    auto* made = dynamic_cast<XmlClassValue*>(xml.get());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->name.isEmpty());
    EXPECT_EQ(made->elements, nullptr);
    EXPECT_EQ(made->getMethod("Load"), nullptr);  // no methods of its own
    // Another style gives a null pointer and no class.
    EXPECT_EQ(classes->makeInstance(I, 0, 2), nullptr);
}

TEST_F(XmlModuleTest, SubclassesKeepTheirKind) {
    UserClassValue* sub = documentClass->make_new_subclass(VunString("MyDoc"), shell_->classes);
    ASSERT_NE(sub, nullptr);
    ValueRef instance(sub->makeInstance(I, 0, 0));
    EXPECT_NE(dynamic_cast<XmlClassInstanceValue*>(instance.get()), nullptr);
    // The subclass finds the same method object as its parent, not a copy of it.
    EXPECT_EQ(sub->getMethod("Load"), documentClass->getMethod("Load"));
    UserClassValue* nodeSub = XmlNodeClass->make_new_subclass(VunString("MyNode"), shell_->classes);
    ASSERT_NE(nodeSub, nullptr);
    ValueRef made(nodeSub->makeInstance(I, 0, 0));
    ASSERT_NE(XmlNodeValue::fromValue(made.get()), nullptr);
    // The instance has the type code of XmlNodeClass although it was made by the subclass.
    EXPECT_EQ(made->type(), XmlNodeClass->typeCode);
}

}  // namespace
