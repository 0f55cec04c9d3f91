// The script classes XmlNode and XmlDocument: their class values, the
// document instance that holds one parsed tree, and the method routines.
#include "xml/vunxml.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include "arrays/collectionvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/hooks.h"
#include "base/memlimits.h"
#include "base/vunmessages.h"
#include "values/callframe.h"
#include "values/functionvalues.h"
#include "values/nullvalues.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/vunobjects.h"
#include "xml/xmlparser.h"

namespace {

// The object on which a method runs (the top of the interpreter's
// this-stack), seen through a variable; null when none.
Value* methodObject(Interpreter* I) {
    const VunHooks& hooks = vunHooks();
    Value* object =
        hooks.methodObject != nullptr ? static_cast<Value*>(hooks.methodObject(I)) : nullptr;
    return object != nullptr ? object->getValue(I) : nullptr;
}

XmlNodeValue* methodNode(Interpreter* I) { return XmlNodeValue::fromValue(methodObject(I)); }

XmlClassInstanceValue* methodDocument(Interpreter* I) {
    Value* object = methodObject(I);
    return object != nullptr && object->hasFlag(kFlagClassInstance)
               ? dynamic_cast<XmlClassInstanceValue*>(object)
               : nullptr;
}

// One method: a built-in with one overload, filed under `name`; `changes`
// says what it changes in place (`BuildFunctionValue::changes`).
void addBuiltinMethod(UserClassValue* cls, const char* name, BuiltinHandler handler,
                      const char* templateText, ClassValue** classTable, unsigned changes = 0) {
    auto* method = BuildFunctionValue::withLiteralTemplate("", handler, templateText, classTable);
    method->changes = changes;
    cls->addMethod(method, name, 0, false, false);
}

// A class made for a subclass, or null (and nothing kept) when the class
// table had no free code for it.
template <class Class>
UserClassValue* registeredOrNull(Class* cls) {
    if (cls->registered()) return cls;
    dropTemporary(cls);
    return nullptr;
}

// Reports a document larger than `limit` bytes, naming the setting when
// the limit is its cap; false.
bool tooLarge(const VunString& name, long limit) {
    if (xmlSizeCap() > 0)
        return vun_wrer("XML file '%s' is larger than %ld bytes (misc.xml_max_size)\n", name.cs(),
                        limit);
    return vun_wrer("XML file '%s' is larger than %ld bytes\n", name.cs(), limit);
}

// The whole rest of the input `in` into `text`, and the input's name;
// false (reported) when more is left than xmlMaxFileSize(). Without a cap
// the text is bounded by the memory check of a block of its size.
bool readInput(VunIn& in, VunString& text, VunString& name) {
    const VunHooks& hooks = vunHooks();
    name = hooks.inputPath != nullptr ? hooks.inputPath(&in) : VunString("");
    const long limit = xmlMaxFileSize();
    const int64_t left = hooks.inputLeft != nullptr ? hooks.inputLeft(&in) : 0;
    if (left > limit) return tooLarge(name, limit);
    needBlock(left, 1);
    if (hooks.readRestOfInput != nullptr) hooks.readRestOfInput(&in, text);
    return true;
}

// The size of the file at `path`, 0 when unknown.
int64_t fileBytes(const char* path) {
    struct stat info;
    return ::stat(path, &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : 0;
}

// Reads the named file (standard input for "stdin"; decompressed when
// compressed) into `document`. A file that cannot be opened reads as an
// empty text, which the parse refuses without a message of its own; one
// that is no regular file, or larger than xmlMaxFileSize(), is refused
// with the reason.
bool readDocumentFile(XmlClassInstanceValue* document, const VunString& fileName) {
    VunString text("");
    const VunHooks& hooks = vunHooks();
    if (hooks.readNamedInput == nullptr) return document->parseText(text, fileName.cs());
    const long limit = xmlMaxFileSize();
    needBlock(std::min<int64_t>(fileBytes(fileName.cs()), limit), 1);
    switch (hooks.readNamedInput(fileName.cs(), true, limit, text)) {
    case NamedInput::NotRegular:
        vun_wrer("XML file '%s' is not a regular file\n", fileName.cs());
        return false;
    case NamedInput::TooLarge: return tooLarge(fileName, limit);
    default: return document->parseText(text, fileName.cs());
    }
}

}  // namespace

// ---- XmlNode -------------------------------------------------------------------

XmlNodeClassValue::XmlNodeClassValue(const VunString& className, UserClassValue* parent,
                                     ClassValue** classTable, bool withMethods)
    : UserClassValue(className, parent, classTable, 0, kOrdinaryFlags) {
    // A dotted name on a node is a child's name, looked up when it runs.
    compileMembers = 0;
    if (!withMethods) return;
    addBuiltinMethod(this, "GetName", fXmlNodeGetName, "", classTable);
    addBuiltinMethod(this, "GetText", fXmlNodeGetText, "", classTable);
    addBuiltinMethod(this, "Children", fXmlNodeGetChildren, "", classTable);
    addBuiltinMethod(this, "ChildrenText", fXmlNodeGetChildrenText, "", classTable);
    addBuiltinMethod(this, "Insert", fXmlNodeInsert, "_node [i_pos=0]", classTable);
    addBuiltinMethod(this, "Delete", fXmlNodeDelete, "i_pos", classTable);
}

XmlNodeClassValue::~XmlNodeClassValue() {
    // Nodes made after the shell that owned the class went must not find a
    // freed class.
    if (XmlNodeClass == this) XmlNodeClass = nullptr;
}

Value* XmlNodeClassValue::makeInstance(Interpreter*, int, int) { return new XmlNodeValue(); }

UserClassValue* XmlNodeClassValue::make_new_subclass(const VunString& className,
                                                     ClassValue** classTable) {
    return registeredOrNull(new XmlNodeClassValue(className, this, classTable, false));
}

// ---- XmlDocument -------------------------------------------------------------------

XmlClassValue::XmlClassValue(const VunString& className, UserClassValue* parent,
                             ClassValue** classTable, bool withMethods)
    : UserClassValue(className, parent, classTable, 0, kOrdinaryFlags) {
    // A dotted name on a document is the root's name, looked up when it runs.
    compileMembers = 0;
    if (!withMethods) return;
    addBuiltinMethod(this, className.cs(), fXmlDocument, "[s_fname='']", classTable);
    // A document is a value: reading another file into one that a second
    // name shares leaves that name with the old document.
    addBuiltinMethod(this, "Load", fXmlDocumentLoad, "s_fname", classTable,
                     BuildFunctionValue::kChangesObject);
}

XmlClassValue::~XmlClassValue() {
    delete elements;
    delete entities;
}

bool XmlClassValue::fromText(Interpreter*, VunIn& in, VunString&, const char*, bool, RWStyle,
                             bool) {
    VunString text("");
    VunString inputName;
    if (!readInput(in, text, inputName)) return false;
    VXMLParser parser(text, inputName, nullptr, nullptr);
    if (!parser.parse_dtd(true)) return false;
    delete elements;
    delete entities;
    elements = parser.takeElements();
    entities = parser.takeEntities();
    return true;
}

void XmlClassValue::showing(bool withHeader) {
    UserClassValue::showing(withHeader);
    if (elements == nullptr) return;
    VunString lines("Elements:\n");
    for (int i = 0; i < elements->count; ++i) {
        lines.append('\t');
        lines += elements->item(i)->name;
        lines.append('\n');
    }
    vunOutWrite(lines.cs(), static_cast<size_t>(lines.length()));
}

int XmlClassValue::hasPlurals() { return 0; }

Value* XmlClassValue::makeInstance(Interpreter*, int, int) {
    return new XmlClassInstanceValue(this);
}

UserClassValue* XmlClassValue::make_new_subclass(const VunString& className,
                                                 ClassValue** classTable) {
    return registeredOrNull(new XmlClassValue(className, this, classTable, false));
}

// ---- the document instance -------------------------------------------------------

XmlClassInstanceValue::XmlClassInstanceValue(XmlClassValue* cls)
    : ClassInstanceValue(cls, kOrdinaryFlags) {}

XmlClassInstanceValue::~XmlClassInstanceValue() {
    if (root != nullptr) root->release();
}

Value* XmlClassInstanceValue::makeCopy() {
    auto* copy = new XmlClassInstanceValue(static_cast<XmlClassValue*>(userClass));
    if (root != nullptr) {
        copy->root = static_cast<XmlNodeValue*>(root->makeCopy());
        copy->root->addRef();
    }
    copy->declaration = declaration;
    copy->doctype = doctype;
    return copy;
}

int XmlClassInstanceValue::size(int, int) { return root != nullptr ? root->count_elements() : 0; }

Value* XmlClassInstanceValue::At(Value* index, Interpreter*) {
    if (root == nullptr || index == nullptr || index->type() != VTString) return nullptr;
    const VunString& key = static_cast<StringValue*>(index)->text();
    if (!(key == root->name) && !(key == "root")) return nullptr;
    root->addRef();
    return root;
}

Value* XmlClassInstanceValue::Name(const char*, bool, Interpreter*) {
    if (root == nullptr) return nullptr;
    return new SarrayValue(1, root->name.cs());
}

VunString XmlClassInstanceValue::asString(const char* format, const char* format2) {
    return root != nullptr ? root->asString(format, format2) : VunString("");
}

bool XmlClassInstanceValue::write(VunOut& out, const char* writeName, const char* format,
                                  const char* format2, bool header, RWStyle style) {
    if (root == nullptr) return true;
    // The xml style writes the document's own declaration and DOCTYPE back.
    if (static_cast<int>(style) == kXmlWriteStyle)
        return writeXmlDocument(out, root, declaration, doctype);
    root->write(out, writeName, format, format2, header, style);
    return true;
}

bool XmlClassInstanceValue::fromText(Interpreter*, VunIn& in, VunString&, const char*, bool,
                                     RWStyle, bool) {
    VunString text("");
    VunString inputName;
    if (!readInput(in, text, inputName)) return false;
    return parseText(text, inputName.cs());
}

bool XmlClassInstanceValue::parseText(const VunString& text, const char* textName) {
    if (root != nullptr) root->release();
    root = XmlNodeValue::newRoot();
    root->addRef();
    // The class's declarations, when it holds a DTD, validate the body;
    // otherwise the document brings its own.
    auto* cls = dynamic_cast<XmlClassValue*>(userClass);
    XMLElements* elements = cls != nullptr ? cls->elements : nullptr;
    XMLEntities* entities = cls != nullptr ? cls->entities : nullptr;
    VXMLParser parser(text, VunString(textName), elements, entities);
    const bool ok = parser.parse_xml(root, elements == nullptr);
    declaration = parser.declarationText();
    doctype = parser.doctypeText();
    return ok;
}

// ---- the method routines ------------------------------------------------------------

Value* fXmlDocument(int n, Value** arguments, Interpreter* I) {
    VunString fileName("");
    XmlClassInstanceValue* document = methodDocument(I);
    if (document == nullptr || !gefuar(0, arguments, n, I, "s", &fileName)) return wrarer("");
    if (fileName.isEmpty()) return document;
    return readDocumentFile(document, fileName) ? document : nullptr;
}

Value* fXmlDocumentLoad(int n, Value** arguments, Interpreter* I) {
    VunString fileName("");
    XmlClassInstanceValue* document = methodDocument(I);
    if (document == nullptr || !gefuar(0, arguments, n, I, "s", &fileName)) return wrarer("");
    return readDocumentFile(document, fileName) ? untypedEmpty(I) : nullptr;
}

Value* fXmlNodeGetName(int n, Value** arguments, Interpreter* I) {
    XmlNodeValue* node = methodNode(I);
    if (node == nullptr || !gefuar(0, arguments, n, I, "")) return wrarer("");
    return new StringValue(node->name.isNull() ? VunString("") : node->name);
}

Value* fXmlNodeGetText(int n, Value** arguments, Interpreter* I) {
    XmlNodeValue* node = methodNode(I);
    if (node == nullptr || !gefuar(0, arguments, n, I, "")) return wrarer("");
    return node->asStringValue(I);
}

Value* fXmlNodeGetChildren(int n, Value** arguments, Interpreter* I) {
    XmlNodeValue* node = methodNode(I);
    if (node == nullptr || !gefuar(0, arguments, n, I, "")) return wrarer("");
    ArrayValue* children = node->childrenArray();
    if (children == nullptr) return new NULLValue(VTUnknown);
    return children;
}

Value* fXmlNodeGetChildrenText(int n, Value** arguments, Interpreter* I) {
    XmlNodeValue* node = methodNode(I);
    if (node == nullptr || !gefuar(0, arguments, n, I, "")) return wrarer("");
    return node->asSarrayValue(I);
}

Value* fXmlNodeInsert(int n, Value** arguments, Interpreter* I) {
    Value* item = nullptr;
    int position = 0;
    XmlNodeValue* node = methodNode(I);
    if (node == nullptr || !gefuar(0, arguments, n, I, "_i", &item, &position)) return wrarer("");
    XmlNodeValue* inserted = XmlNodeValue::fromValue(item);
    if (inserted == nullptr) return wrarer("");
    ValueRef copy(inserted->makeCopy());
    if (position == 0) position = -1;
    return node->insertChild(copy.get(), position) ? untypedEmpty(I) : nullptr;
}

Value* fXmlNodeDelete(int n, Value** arguments, Interpreter* I) {
    int position = 0;
    XmlNodeValue* node = methodNode(I);
    if (node == nullptr || !gefuar(0, arguments, n, I, "i", &position)) return wrarer("");
    const int count = node->childCount();
    if (position < 1 || position > count) {
        vun_wrer("index %d out of range [1:%d]\n", position, count);
        return nullptr;
    }
    node->deleteChild(position - 1);
    return untypedEmpty(I);
}

Value* fXmlNodeSetText(int n, Value** arguments, Interpreter* I) {
    VunString text;
    XmlNodeValue* node = methodNode(I);
    if (node == nullptr || !gefuar(0, arguments, n, I, "s", &text)) return wrarer("");
    node->setStringValue(text);
    return untypedEmpty(I);
}

Value* fXmlNodeSetName(int n, Value** arguments, Interpreter* I) {
    VunString text;
    XmlNodeValue* node = methodNode(I);
    if (node == nullptr || !gefuar(0, arguments, n, I, "s", &text)) return wrarer("");
    node->name = text;
    return untypedEmpty(I);
}

// ---- the module ----------------------------------------------------------------------

void registerXmlClasses(IndexedVunObjects& objects, ClassValue** classTable,
                        VunString& moduleList) {
    objects.add_define(VunString("_XML_"), VunString("1"));
    if (!moduleList.isEmpty()) moduleList.append(',');
    moduleList += "_XML_";
    XmlNodeClass = new XmlNodeClassValue(VunString("XmlNode"), nullptr, classTable, true);
    objects.Insert(XmlNodeClass);
    objects.Insert(new XmlClassValue(VunString("XmlDocument"), nullptr, classTable, true));
}
