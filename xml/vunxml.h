// The XML node tree and the script classes XmlNode and XmlDocument.
//
// `VXMLNode` is the node interface through which the parser builds a tree
// without knowing what the nodes are; `XmlNodeValue` is the node the system
// builds: a script value (an instance of the class XmlNode) that keeps its
// children in an array value and its attributes in the value's own attribute
// list, so that scripts can index, iterate, copy, compare, show and write it.
// The writer (xml style) and the compact text form live with the node.
//
// `XmlDocument` instances hold one parsed document (its root node); the class
// value may hold the element and entity declarations of a DTD read into it,
// against which documents read into its instances are validated.
//
// Map of the folder: README.md beside this file.
#pragma once

#include "base/memmanager.h"
#include "base/vunstring.h"
#include "containers/array.h"
#include "containers/vunmap.h"
#include "values/classinstancevalues.h"
#include "values/userclassvalues.h"

#include <vector>

class ArrayValue;
class IndexedVunObjects;
class Interpreter;
class StringArray;
class VUNShell;
class XMLElements;
class XMLEntities;

// Node kinds.
// The xml style's position in the style keyword list of write.
inline constexpr int kXmlWriteStyle = 6;

inline constexpr int kXmlNodeNone = 0;     // a node just made
inline constexpr int kXmlNodeElement = 1;  // an element
inline constexpr int kXmlNodeText = 2;     // character data, or an element that holds text only
inline constexpr int kXmlNodeRoot = 3;     // where a document read starts; the first element
                                           // parsed turns it into that element

// The node interface of the parser. The plain node keeps its children in an
// array that does not own them and its attributes in a map by name.
class VXMLNode {
public:
    VXMLNode() = default;
    explicit VXMLNode(const VunString& nodeName) : name(nodeName) {}
    VXMLNode(const VXMLNode&) = delete;
    VXMLNode& operator=(const VXMLNode&) = delete;
    // Frees the children array (not the nodes in it) and the attribute map.
    virtual ~VXMLNode();

    // ---- the node operations, in slot order ----
    // A new node of the same family named `nodeName`: a plain node of kind
    // none with no text. The caller places it (addChild) or disposes of it.
    virtual VXMLNode* newInstance(const VunString& nodeName);
    // Appends `node` to the children; true.
    virtual bool addChild(VXMLNode* node);
    // Sets the attribute `attName` to `value` (a second value replaces the
    // first).
    virtual void addAttribute(const VunString& attName, const VunString& value);
    // Whether the node has the attribute `attName`.
    virtual bool hasAttribute(const VunString& attName);
    // The number of children.
    virtual int childCount();
    // Drops the children past the first `count` (a failed try of a content
    // model leaves none behind); a plain node frees the dropped subtrees.
    virtual void cutChildren(int count);
    // Frees a node made by newInstance that never got a parent, with its
    // subtree.
    virtual void dispose();
    // Places `node` before the child at 0-based `position` (at the end when
    // `position` is the number of children).
    virtual void addChildAt(VXMLNode* node, int position);

    // Frees `node` and every node below it (plain trees only: the children
    // array does not own the nodes).
    static void deleteTree(VXMLNode* node);

    int kind = kXmlNodeNone;
    VunString name;                                      // "" for character data
    VunString text;                                      // null until set
    Array<VXMLNode*>* children = nullptr;                // made on the first addChild
    VunMap<VunString, VunString>* attributes = nullptr;  // made on the first addAttribute
};

// The class value of XmlNode: set by InitXmlModule, cleared when that class
// goes with its shell. Every XmlNodeValue is an instance of it.
class XmlNodeClassValue;
extern XmlNodeClassValue* XmlNodeClass;

// The pool the nodes of documents come from.
MemoryManager& xmlNodePool();

// A node of a document as a script value.
class XmlNodeValue : public ClassInstanceValue, public VXMLNode {
public:
    VUN_POOLED_ALLOCATION(xmlNodePool)

    // An instance of XmlNodeClass (flags 13), kind none, name "", no text,
    // no children, no attributes, no iteration running.
    XmlNodeValue();
    ~XmlNodeValue() override;

    // A new node of kind root made through the class.
    static XmlNodeValue* newRoot();
    // The XmlNodeValue behind a value, or null when the value is no XmlNode
    // instance.
    static XmlNodeValue* fromValue(Value* v);

    // ---- overrides of Value, in slot order ----
    // A deep copy: an element keeps its kind and gets copies of its
    // children; any other node becomes a text node with the same text and
    // no children. The attribute list is copied.
    Value* makeCopy() override;
    // The number of children.
    int size(int dimension, int part) override;
    // The child at 1-based `position`; null when the node has no children.
    Value* at(int position, Interpreter* I) override;
    // The first child named `childName` (one reference), or a new null value.
    Value* at(const char* childName) override;
    // Replaces the child at `position` by an XmlNode; "index %d out of range
    // [1:%d]\n" outside.
    bool set_at(int position, Value* v) override;
    // Always false.
    bool set_at(const char* childName, Value* v) override;
    // An integer: at(position); "attlist": the attribute list; "children":
    // the children array; any other text: at(name).
    Value* At(Value* index, Interpreter* I) override;
    // One index only, as At(index).
    Value* At(int n, Value** indexes, Interpreter* I) override;
    using Value::At;
    // A new integer: the number of children.
    Value* nof(Value* x) override;
    // A string array of the children's names, those matching the shell
    // wildcard `pattern` when it is not empty.
    Value* Name(const char* pattern, bool flag, Interpreter* I) override;
    // Appends an XmlNode as a child; false for any other value.
    int Insert(Value* item, const char* itemName, int position, bool flag) override;
    // True when `x` is an XmlNode with as many children.
    Value* eq(Value* x) override;
    // The loop protocol over the children; each nested loop over the same
    // node has a level of its own.
    Value* getFirstItem(Interpreter* I) override;
    Value* getNextItem(Interpreter* I) override;
    Value* getCurrentItem(Interpreter* I) override;
    int getCurrentIndex() override;
    void upLevel() override;
    // The compact text form.
    VunString asString(const char* format, const char* format2) override;
    // The xml style: the header line and the indented markup; every other
    // style: the compact text form. True.
    bool write(VunOut& out, const char* writeName, const char* format, const char* format2,
               bool header, RWStyle style) override;
    // A text node's text, or that of the one child; else "".
    Value* asStringValue(Interpreter* I) override;
    // The texts of the subtree in document order.
    Value* asSarrayValue(Interpreter* I) override;
    // The attribute list made from the attributes the parser gave.
    Value* makeDeferredAttlist() override;

    // ---- the node operations ----
    VXMLNode* newInstance(const VunString& nodeName) override;
    bool addChild(VXMLNode* node) override;
    void addAttribute(const VunString& attName, const VunString& value) override;
    bool hasAttribute(const VunString& attName) override;
    int childCount() override;
    void cutChildren(int count) override;
    void addChildAt(VXMLNode* node, int position) override;
    void dispose() override;

    // ---- tree helpers ----
    // Every node of the subtree, this one included.
    int count_elements();
    // Sets `value` as the text of this node and down its single-child chain.
    void setStringValue(const VunString& value);
    // Appends the texts of text nodes (of the subtree when `deep`).
    void asSarray(StringArray& texts, bool deep);
    // The child at 0-based `position`, or the first named `childName`; null
    // when none.
    XmlNodeValue* get_child(int position);
    XmlNodeValue* get_child(const char* childName);
    // The child at 0-based `position`, no reference added (caller checks the
    // range).
    XmlNodeValue* child(int position) const;
    // Inserts `node` (an XmlNode; one reference taken) into the children at
    // the array position `position` (-1: the end); false after the array's
    // range message.
    bool insertChild(Value* node, int position);
    // The number of loops now running over this node.
    int iterationDepth() const;
    // The children as the array value scripts see (no reference added for
    // the caller), made from the compact list on the first call; null when
    // the node never had a child.
    ArrayValue* childrenArray();
    // Removes the child at 0-based `position` (the caller checks the range).
    void deleteChild(int position);
    // Calls `visit(name, value)` for each attribute, in order, while the
    // attribute list is not made; false (nothing called) once it is.
    template <class Visit>
    bool forEachDeferredAttribute(Visit visit) const {
        if (!attlistDeferred()) return false;
        for (const Attribute& a : attributes_) visit(a.name, a.value);
        return true;
    }

private:
    // The child at 1-based `position` with one reference for the caller.
    Value* childRef(int position);
    // Appends `node` to the children, taking one reference.
    void appendChild(XmlNodeValue* node);

    // The attributes the parser gave, in order, with distinct names, kept
    // here until a script (or anything but the writer) asks for the
    // attribute list: a document's nodes then cost no collection each.
    struct Attribute {
        VunString name;
        VunString value;
    };
    std::vector<Attribute> attributes_;

    // The children of a node are kept in `kids_` (one reference each), which
    // costs one block per node; the array value scripts see is made only when
    // a script asks for it (or changes the children in a way only the array
    // does), and from then on `childArray` holds them and `kids_` is empty.
    std::vector<XmlNodeValue*> kids_;
    ArrayValue* childArray = nullptr;  // one reference; null until made
    bool hasChildList_ = false;        // a child was ever added
    // Iteration positions, one per nested loop over this node (0-based);
    // no block until the first loop.
    Array<int> positions{-1};
};

// Writes `node` as markup at `depth` (the writer's recursion): element-only
// content indented, text and mixed content exactly as they are, markup
// characters escaped, an element without content as an empty-element tag.
void out_xml_node(VunString& out, XmlNodeValue* node, int depth);
// Writes a document: `declaration` (the line <?xml version="1.0"?> when it
// is empty), `doctype` when not empty, each on a line, then `node` as
// markup; true.
bool writeXmlDocument(VunOut& out, XmlNodeValue* node, const VunString& declaration,
                      const VunString& doctype);
// Appends the compact text form of `node`; `depth` is carried for the
// writer's signature and changes nothing.
void out_node(VunString& out, XmlNodeValue* node, int depth);

// The class value of XmlNode.
class XmlNodeClassValue : public UserClassValue {
public:
    // A class named `name` under `parent` (may be null) in the shell's class
    // table with a new type code, flags 13; with `withMethods` the methods
    // of XmlNode are added.
    XmlNodeClassValue(const VunString& className, UserClassValue* parent, ClassValue** classTable,
                      bool withMethods);
    // Clears XmlNodeClass when it is this class.
    ~XmlNodeClassValue() override;

    // A new XmlNodeValue.
    Value* makeInstance(Interpreter* I, int subtype, int style) override;
    // A subclass without methods.
    UserClassValue* make_new_subclass(const VunString& className, ClassValue** classTable) override;
};

// The class value of XmlDocument; holds the declarations of a DTD read into
// it.
class XmlClassValue : public UserClassValue {
public:
    XmlClassValue(const VunString& className, UserClassValue* parent, ClassValue** classTable,
                  bool withMethods);
    // Deletes both collections.
    ~XmlClassValue() override;

    // Reads a DTD (declarations only) into the class; false keeps what the
    // class had.
    bool fromText(Interpreter* I, VunIn& in, VunString& error, const char* delimiter, bool flag,
                  RWStyle style, bool flag2) override;
    // The class display, then "Elements:\n" and a line per declared element.
    void showing(bool withHeader) override;
    // False.
    int hasPlurals() override;
    // A new XmlClassInstanceValue of this class without root.
    Value* makeInstance(Interpreter* I, int subtype, int style) override;
    // A subclass without methods.
    UserClassValue* make_new_subclass(const VunString& className, ClassValue** classTable) override;

    XMLElements* elements = nullptr;  // owned; null until a DTD is read
    XMLEntities* entities = nullptr;  // owned; null until a DTD is read
};

// An XmlDocument: one document read from a file.
class XmlClassInstanceValue : public ClassInstanceValue {
public:
    explicit XmlClassInstanceValue(XmlClassValue* cls);
    // Releases the root.
    ~XmlClassInstanceValue() override;

    // A new instance of the same class holding a copy of the tree.
    Value* makeCopy() override;
    // The number of nodes of the tree (0 without root).
    int size(int dimension, int part) override;
    // "root" or the root's name: the root (one reference); else null.
    Value* At(Value* index, Interpreter* I) override;
    using ClassInstanceValue::At;
    // A string array holding the root's name; null without root.
    Value* Name(const char* pattern, bool flag, Interpreter* I) override;
    // The root's compact text form; "" without root.
    VunString asString(const char* format, const char* format2) override;
    // Writes the root; true.
    bool write(VunOut& out, const char* writeName, const char* format, const char* format2,
               bool header, RWStyle style) override;
    // Reads a document into a new root, validated against the class's
    // declarations when it holds a DTD. The parse result.
    bool fromText(Interpreter* I, VunIn& in, VunString& error, const char* delimiter, bool flag,
                  RWStyle style, bool flag2) override;

    // Reads the document held in `text` (named `textName` in messages).
    bool parseText(const VunString& text, const char* textName);

    XmlNodeValue* root = nullptr;  // one reference; null until a read
    VunString declaration;         // the XML declaration read, "" when none
    VunString doctype;             // the DOCTYPE read, "" when none
};

// The module registration: "_XML_" defined as "1" and appended to the
// module list, the classes XmlNode and XmlDocument. True. Defined with the
// shell, whose tables it fills through registerXmlClasses.
bool InitXmlModule(VUNShell* shell);
// Defines "_XML_" as "1" in `objects`, appends "_XML_" to `moduleList` (a
// ',' first when it is not empty), makes the class XmlNode (kept in
// XmlNodeClass) and the class XmlDocument in `classTable` and inserts both
// into `objects`.
void registerXmlClasses(IndexedVunObjects& objects, ClassValue** classTable, VunString& moduleList);

// The method routines.
Value* fXmlDocument(int n, Value** arguments, Interpreter* I);
Value* fXmlDocumentLoad(int n, Value** arguments, Interpreter* I);
Value* fXmlNodeGetName(int n, Value** arguments, Interpreter* I);
Value* fXmlNodeGetText(int n, Value** arguments, Interpreter* I);
Value* fXmlNodeGetChildren(int n, Value** arguments, Interpreter* I);
Value* fXmlNodeGetChildrenText(int n, Value** arguments, Interpreter* I);
Value* fXmlNodeInsert(int n, Value** arguments, Interpreter* I);
Value* fXmlNodeDelete(int n, Value** arguments, Interpreter* I);
// Built, bound to no method name.
Value* fXmlNodeSetText(int n, Value** arguments, Interpreter* I);
Value* fXmlNodeSetName(int n, Value** arguments, Interpreter* I);
