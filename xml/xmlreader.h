// XmlReader: a light, non-validating reader over an XML text held in memory.
//
// It answers position-based questions about the text (where an element ends,
// its content, its attributes, its child elements, whether a child of a name
// exists), walks the elements depth-first reporting them to a listener, and
// turns a whole document into a tree of variant maps. Names, attribute values
// and contents are the raw bytes of the text: no entities, namespaces or
// encodings are processed. Positions are 0-based byte offsets; "none" is -1
// (all bits set as an unsigned long).
//
// The maps of this reader order their keys with the string order of
// base/vunstring.h (first bytes signed, then bytewise unsigned, shorter first).
#pragma once

#include <vector>

#include "base/ustream.h"
#include "base/vunstring.h"
#include "containers/ugvector.h"
#include "containers/vunmap.h"
#include "containers/vunpair.h"
#include "variant/vunvariant.h"
#include "xml/xmlparser.h"

using XmlAttrMap = VunMap<VunString, VunString>;
using XmlAttrList = GVector<VunPair<VunString, VunString>>;

// "No position".
constexpr unsigned long kXmlNoPos = static_cast<unsigned long>(-1);

// Documents nested deeper than the validating parser's limit (kXmlMaxDepth)
// are refused by the walk and by the structured form, so that no tree deeper
// than it is ever built.

// One element found in the text. Copies share the attribute map and list.
class XmlElement {
public:
    // Flag bits.
    static constexpr int kHasAttributes = 1;  // the attribute map is not empty
    static constexpr int kHasContent = 2;     // end lies beyond the tag end

    XmlElement() = default;
    XmlElement(unsigned long start, unsigned long tagEnd, unsigned long end, const VunString& name,
               const XmlAttrMap& attributes, const XmlAttrList& attributeList, int flags)
        : start(start),
          tagEnd(tagEnd),
          end(end),
          name(name),
          attributes(attributes),
          attributeList(attributeList),
          flags(flags) {}

    unsigned long start = kXmlNoPos;   // the element's '<'
    unsigned long tagEnd = kXmlNoPos;  // the '>' ending its start tag
    // The '<' of its closing tag, or the tag end when it has none.
    unsigned long end = kXmlNoPos;
    VunString name;
    XmlAttrMap attributes;
    XmlAttrList attributeList;  // in text order, repeated names kept
    int flags = 0;
};

class XmlReader;

class XmlReadEvent {
public:
    explicit XmlReadEvent(XmlReader* reader) : reader(reader) {}
    virtual ~XmlReadEvent() = default;
    XmlReader* reader;
};

class XmlNodeEvent {
public:
    explicit XmlNodeEvent(const XmlElement& element) : element(element) {}
    virtual ~XmlNodeEvent() = default;
    XmlElement element;
};

// What a walk reports to.
class IXmlListener {
public:
    virtual ~IXmlListener() = default;
    virtual void onReadStart(const XmlReadEvent& event) = 0;
    // True to go on with the walk.
    virtual bool onNode(const XmlNodeEvent& event) = 0;
    virtual void onReadEnd(const XmlReadEvent& event) = 0;
};

// A listener that can dump the elements it is given to a file: with the dump
// switch on, the file at the dump path is written from the start of a walk to
// its end. Derived classes decide what `onNode` does.
class XmlListener : public IXmlListener {
public:
    explicit XmlListener(const VunString& dumpPath = VunString(), bool dump = false);
    ~XmlListener() override;
    XmlListener(const XmlListener&) = delete;
    XmlListener& operator=(const XmlListener&) = delete;

    void onReadStart(const XmlReadEvent& event) override;
    void onReadEnd(const XmlReadEvent& event) override;

    // "name: ", the name, " HasAttr[...]" and " HasContent" by the flags,
    // then "\r\n".
    void dumpAppend(const XmlNodeEvent& event);

    // Whether the last operation on the dump file succeeded.
    bool good() const { return stream_.ok_; }

protected:
    void closeDump();

    UOFileStream stream_;
    VunString dumpPath_;
    bool dump_;
};

class XmlReader {
public:
    explicit XmlReader(const VunString& text) : text_(text) {}
    virtual ~XmlReader() = default;

    const VunString& text() const { return text_; }
    // The listener of `traverse`, not owned; none after construction.
    void setListener(IXmlListener* listener) { listener_ = listener; }
    IXmlListener* listener() const { return listener_; }

    // Reports, in document order, every element whose name begins with
    // `name` (every element and tag for an empty name) from `from` on, to
    // the listener; false when the listener stops the walk or the text is
    // nested deeper than kXmlMaxDepth.
    bool traverse(const VunString& name, unsigned long from, unsigned long to);

    // Where the element `name` starting at or after `from` ends: the '<' of
    // its matching closing tag, the '>' of a self-closing tag or processing
    // instruction, the '>' of its start tag when it has no closing tag, and
    // the text length minus 1 when there is no '>' at all.
    static int getElementEnd(const VunString& text, const VunString& name, unsigned long from);
    // The text between the start tag of the first element `name` at or after
    // `from` and its closing tag; the null string when either is missing.
    static VunString getNodeContent(const VunString& text, const VunString& name,
                                    unsigned long from);
    // Reads `name=value` pairs of a start tag's attribute text into `map`
    // (required) and `list` (may be null). Quoted values keep their opening
    // quote. True when the map is not empty afterwards.
    static bool getAttrMap(const VunString& attributeText, XmlAttrMap* map, XmlAttrList* list);
    // The elements of one level between `from` (a parent's start) and `to`
    // (its end), appended to `list` and stored in `map` by name (a later
    // sibling replacing an earlier one); nothing is cleared first.
    static void getChildren(const VunString& text, unsigned long from, unsigned long to,
                            GVector<XmlElement>* list, VunMap<VunString, XmlElement>* map,
                            bool withAttributes);
    static int getChildren(const VunString& text, unsigned long from, unsigned long to,
                           VunMap<VunString, XmlElement>* map, bool withAttributes);
    static int getChildren(const VunString& text, unsigned long from, unsigned long to,
                           GVector<XmlElement>* list, bool withAttributes);
    // Whether the element `parentName` at or after `from` has a child
    // `childName`.
    static bool containsNode(const VunString& text, const VunString& parentName,
                             const VunString& childName, unsigned long from);
    // The document as variant maps: each element a map of its children and
    // attributes by name (several of one name a Collection), a childless
    // element its guessed content, or its content under "$" beside its
    // attributes. A document without a top-level structure gives the map
    // {"": value}; one nested deeper than kXmlMaxDepth the empty map.
    static VunVariantMap getStructuredXml(const VunString& text, bool progress);

private:
    VunString text_;
    IXmlListener* listener_ = nullptr;
};

// The parse tree behind getStructuredXml.
class XParser {
public:
    struct Node {
        Node() = default;
        ~Node();
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;

        VunString name;
        XmlAttrMap attributes;
        VunString content;
        int startPos = -1;            // the start tag's '<'
        int startEndPos = -1;         // the start tag's '>'
        int closePos = -1;            // the closing tag's '<'
        std::vector<Node*> children;  // owned, in document order
    };

    explicit XParser(const VunString& text) : text_(text) {}
    ~XParser();
    XParser(const XParser&) = delete;
    XParser& operator=(const XParser&) = delete;

    // Builds the tree of the text under a fresh virtual root. False, with an
    // empty tree, when the text is nested deeper than kXmlMaxDepth.
    bool parse();
    const Node* root() const { return root_; }

private:
    // Sets the name and attributes of `node` from its start tag.
    void complete(Node* node);
    Node* top() const { return stack_.empty() ? nullptr : stack_.back(); }

    VunString text_;
    int pos_ = 0;
    Node* root_ = nullptr;
    std::vector<Node*> stack_;  // the open nodes, not owned
    int lastGt_ = 0;
    bool closingTag_ = false;
};

// p is a position and lies before the element's end.
bool isValidXmlPos(unsigned long position, const XmlElement& element);
// Drops one leading and one trailing quote (double or apostrophe), each on
// its own.
VunString undressQuotes(const VunString& s);
// undressQuotes, then one leading '#'.
VunString pureXmlId(const VunString& s);
// Drops every '<', '/', '>' and blank, then trims white space at both ends.
VunString pureXmlNodeName(const VunString& s);
