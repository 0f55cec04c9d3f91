// The validating XML parser and its DTD side.
//
// `VXMLParser` reads one XML text into a tree of `VXMLNode`s (xml/vunxml.h)
// and checks it against a DTD: the document's own (internal subset and
// external DTD file) or one the caller gives. Names and literals are read
// from the text directly (a backslash is an ordinary character), blanks and
// comments skipped by the shared `Scaner` in markup style; character data
// is read from the raw text in runs, with its references decoded. A
// document without internal subset is read in lax mode: undeclared
// elements and attributes are declared on the fly.
//
// The DTD side: `VXMLElement` is one node of the element declarations and
// content models (named declarations are shared by reference between the
// models that name them), `XMLElements` the sorted collection of
// declarations, `XMLAttlist` an element's attribute declarations and
// `XMLEntities` the declared entities. xmlparser.cpp holds the prolog, the
// lexing and the document body; xmldtd.cpp the declarations, entities,
// attribute lists and content-model matching.
//
// Messages go through the script error writer as "XML(line=", the line
// counter (0 on the first line), "): " and a template; a step that reports
// fails.
#pragma once

#include <memory>
#include <vector>

#include "base/collect.h"
#include "base/vunstring.h"

class Scaner;
class VXMLNode;

// Kinds of declaration and content-model nodes.
enum class ElementType : int {
    Empty = 0,       // EMPTY: nothing is read
    Any = 1,         // ANY: character data and child elements of any name
    Pcdata = 2,      // #PCDATA: character data only
    Sequence = 3,    // left, then right
    Choice = 4,      // left or right
    ZeroOrMore = 5,  // left repeated 0 or more times
    OneOrMore = 6,   // left repeated 1 or more times
    Optional = 7,    // left 0 or 1 times
    Reference = 8,   // one child element of the declaration `left`
    Undeclared = 9,  // no declaration receives this kind
};

// Attribute types (`get_att_type_by_name`); 0 is an unknown word.
inline constexpr int kAttCdata = 1;
inline constexpr int kAttEnumeration = 2;

// Default kinds of an attribute declaration.
inline constexpr int kAttDefaultValue = 0;  // a default value was given (not kept)
inline constexpr int kAttRequired = 1;      // the attribute must be present
inline constexpr int kAttImplied = 2;       // the attribute may be missing
inline constexpr int kAttFixed = 3;         // #FIXED (the value is not kept)

// Limits of the parser.
inline constexpr int kXmlMaxDepth = 1000;                    // nested element levels
inline constexpr long kXmlMaxExpansion = 16L * 1024 * 1024;  // bytes of entity-expanded text
inline constexpr long kXmlMaxFileSize = 16L * 1024 * 1024;   // default bytes of a DTD file
inline constexpr long kXmlMaxText = 2147483646L;             // bytes a text can hold

// The cap the system variable misc.xml_max_size sets: its value when it
// holds a positive integer, else 0 (no cap).
long xmlSizeCap();
// The most bytes an XML document may hold: the cap, else kXmlMaxText (the
// memory checks of the values read bound it further).
long xmlMaxFileSize();
// The most bytes a DTD file may hold: the cap, else kXmlMaxFileSize.
long xmlMaxDtdSize();
// Whether a document may name a DTD file outside its own folder (an
// absolute name, a ".." step or a link leading out): the system variable
// misc.xml_dtd_any_path; false when it is missing.
bool xmlDtdAnyPath();

// One attribute declaration.
struct XMLAttribute {
    int type = kAttCdata;
    int defaultKind = kAttDefaultValue;
    VunString name;
};

// The attribute declarations of one element, sorted by name (byte order),
// no duplicates; owns its items.
class XMLAttlist : public TCollection {
public:
    XMLAttlist();
    ~XMLAttlist() override;
    void* KeyOf(void* item) override;
    int Compare(void* key1, void* key2) override;
    void FreeItem(void* item) override;

    // The declaration of `attName`, or null.
    XMLAttribute* find(const char* attName);
    XMLAttribute* item(int i) const { return static_cast<XMLAttribute*>(items[i]); }
    // Takes `added` (names not in the list, none twice) in one sort and
    // merge, so that an element of n new attributes costs n log n rather
    // than a move of the list per name; `added` is left empty.
    void addAll(std::vector<XMLAttribute*>& added);
};

// One node of the declarations and content models, reference counted by
// its holders (the element collection and the model nodes naming it).
class VXMLElement {
public:
    VXMLElement(const VunString& elementName, ElementType elementKind);
    ~VXMLElement();
    VXMLElement(const VXMLElement&) = delete;
    VXMLElement& operator=(const VXMLElement&) = delete;

    void addRef() { ++refs; }
    // Drops one reference; the last one frees the node, its operands'
    // references (without recursion, so long chains are safe) and its
    // attribute list.
    void release();
    // Sets both operands, taking a reference on each given one and
    // releasing the previous ones.
    void setOperands(VXMLElement* newLeft, VXMLElement* newRight);

    // Computes the flags of this node and of the models below it (operands
    // first; a node met again while its own flags are being computed counts
    // as not empty, so a recursive model ends).
    void set_flags();
    // Bit 0 of the flags: the content may be empty.
    bool mayBeEmpty() const { return (flags & 1) != 0; }
    bool isNamed() const { return !name.isEmpty(); }
    // Whether the attribute list declares at least one attribute.
    bool hasAttributes() const { return attlist != nullptr && attlist->count > 0; }

    VXMLElement* left = nullptr;          // one reference
    VXMLElement* right = nullptr;         // one reference
    std::unique_ptr<XMLAttlist> attlist;  // made on the first attribute declaration
    VunString name;                       // "" for an anonymous model node
    ElementType kind;
    int flags = 0;  // bit 1 computed, bit 0 may be empty
    int refs = 0;
};

// The element declarations, sorted by name (byte order), no duplicates.
// Holds one reference on each; when the collection goes it first cuts the
// operands of its declarations, so that recursive models do not keep each
// other alive.
class XMLElements : public TCollection {
public:
    XMLElements();
    ~XMLElements() override;
    // Inserts in name order, adding one reference; -1 for a duplicate.
    int Insert(void* item) override;
    void* KeyOf(void* item) override;
    int Compare(void* key1, void* key2) override;
    void FreeItem(void* item) override;

    // The declaration named `elementName`, or null.
    VXMLElement* find(const char* elementName);
    VXMLElement* item(int i) const { return static_cast<VXMLElement*>(items[i]); }
};

// One declared entity.
struct XMLEntity {
    int parameter = 0;  // declared with '%'
    VunString name;
    VunString value;  // parameter and character references replaced, general ones kept
};

// The declared entities, sorted by name (byte order), no duplicates; owns
// its items.
class XMLEntities : public TCollection {
public:
    XMLEntities();
    ~XMLEntities() override;
    void* KeyOf(void* item) override;
    int Compare(void* key1, void* key2) override;
    void FreeItem(void* item) override;

    // The entity named `entityName`, or null.
    XMLEntity* find(const char* entityName);
    XMLEntity* item(int i) const { return static_cast<XMLEntity*>(items[i]); }
};

// Lexeme kinds of the parser.
enum class XmlLexKind : int { Name = 0, Char = 1, String = 2, End = 3 };

// A parser for one text: made, used for one parse_xml or parse_dtd,
// destroyed.
class VXMLParser {
public:
    // A parser over `text` (copied) named `textName` (the document's file
    // name, used to find external DTD files). `givenElements` and
    // `givenEntities` stay the caller's; when null the parser makes its own.
    VXMLParser(const VunString& text, const VunString& textName, XMLElements* givenElements,
               XMLEntities* givenEntities);
    ~VXMLParser();
    VXMLParser(const VXMLParser&) = delete;
    VXMLParser& operator=(const VXMLParser&) = delete;

    // ---- the document ----
    // Parses a whole document into `root` (a node of kind root). With
    // `mustDeclare` the header and DOCTYPE are read; without, the caller's
    // declarations apply.
    bool parse_xml(VXMLNode* root, bool mustDeclare);
    // The optional "<?xml" header; `version` receives the declared version.
    bool parse_xml_header(VunString& version);
    // The optional DOCTYPE with its external ID and internal subset.
    bool parse_xml_doctype();
    // SYSTEM (reads the named DTD file) or PUBLIC (its literals are skipped).
    bool parse_external_ID();
    // Reads the DTD file `fileName`, named relative to the document's
    // folder, and takes over its declarations. A name that leads out of that
    // folder is refused unless xmlDtdAnyPath(); a file that does not begin
    // as a DTD is refused without a word of its contents.
    bool parse_external_dtd(const VunString& fileName);
    // Top-level elements; later ones become children of the first.
    bool parse_xml_elements(VXMLNode* node);
    // One element: start tag, body, end tag. With `expected` the start tag
    // must be that declaration's (otherwise fails without a message).
    bool parse_xml_element(VXMLNode* node, VXMLElement* expected, bool flag);
    // Character data, with child elements unless `textOnly`, up to the end
    // tag of `closing`. With `mixed` (a model of the form (#PCDATA | a | b)*)
    // the children must be of the names it lists, all text is kept, and an
    // element with no child element becomes a text node.
    bool parse_any_or_pcdata(VXMLNode* node, VXMLElement* closing, bool textOnly, bool flag,
                             VXMLElement* mixed = nullptr);

    // ---- the DTD ----
    // Declarations until the end of the text or ']'; the first pass runs
    // the entity pre-pass first.
    bool parse_dtd(bool firstPass);
    // Stores the entity declarations of the whole text, then replaces the
    // references in the text and restarts the lexer on the result.
    bool preprocess_entities();
    // `text` with every "%name;" replaced by the entity's value; `replaced`,
    // when given, tells whether any reference was replaced.
    bool subst_entities(const VunString& text, VunString& out, bool* replaced = nullptr);
    bool entity(bool firstPass);
    bool element();
    bool attlist();
    // The content-model grammar; null on failure. The result holds no
    // reference (the caller takes one).
    VXMLElement* elem_body();
    VXMLElement* e();
    VXMLElement* get_element(const char* elementName);
    XMLEntity* get_entity(const char* entityName);
    // The declaration of `elementName`, made with `kind` when absent.
    VXMLElement* get_add_element(const char* elementName, ElementType kind);
    // The flags of every declaration.
    void set_flags();
    // An attribute type word: 1 .. 10, 0 when unknown.
    static int get_att_type_by_name(const char* typeName);

    // ---- tags and content ----
    // A start tag at a '<' lexeme: its declaration, whether it is an
    // empty-element tag, and the element's node (`parent` itself when it is
    // the root, else a new node that the caller places or disposes of).
    // `report` reports an undeclared element.
    bool open_tag(VXMLElement*& declaration, bool& isEmpty, VXMLNode* parent, VXMLNode*& element,
                  VXMLElement* expected, bool report);
    // The attributes of a start tag into `node`; the required ones must be
    // there.
    bool parse_attlist(VXMLElement* declaration, bool& isEmpty, VXMLNode* node);
    bool close_tag(VXMLElement* declaration);
    // The content of one element according to the model node `declaration`.
    bool parse_xml_element_body(VXMLNode* node, VXMLElement* declaration, VXMLElement* closing,
                                bool flag);
    bool parse_branch(VXMLNode* node, VXMLElement* part, VXMLElement* closing, bool flag);
    bool parse_branch_times(VXMLNode* node, VXMLElement* part, VXMLElement* closing, int min,
                            int max, bool flag);
    // Whether `model` is the choice (#PCDATA | a | b ...) of mixed content
    // (or #PCDATA alone), and whether it lists `declaration`.
    static bool isMixedChoice(const VXMLElement* model);
    static bool mixedAllows(const VXMLElement* model, const VXMLElement* declaration);
    // Which operand of the choice `declaration` the next start tag names
    // (null when neither names it directly).
    VXMLElement* find_branch(VXMLElement* declaration);
    // The declaration that the start tag ahead names, or null.
    VXMLElement* get_current_element();

    // ---- lexing ----
    // Reads and classifies the next token; true.
    bool getLexem();
    // The current lexeme as text: a name's or string's text, the character,
    // "" at the end.
    VunString AsString() const;
    // Saves the position (and the child count of `node`, when given); each
    // push is matched by one popPos (restores, cutting the node's children
    // back) or popPosDummy (drops).
    void pushPos(VXMLNode* node = nullptr);
    void popPos();
    void popPosDummy();

    // ---- handing over declarations ----
    XMLElements* elements() const { return elements_; }
    XMLEntities* entities() const { return entities_; }
    // Gives up the collections: the caller owns them from now on.
    XMLElements* takeElements();
    XMLEntities* takeEntities();

    bool lax() const { return lax_; }
    // The XML declaration and the DOCTYPE as the document wrote them ("" when
    // it had none), so that a document written back keeps them.
    const VunString& declarationText() const { return declaration_; }
    const VunString& doctypeText() const { return doctype_; }

    // How `appendDecoded` reads its bytes.
    enum class DecodeMode {
        Text,         // character data: every reference replaced
        Attribute,    // an attribute value: also white space as blanks
        EntityValue,  // an entity's value: character references only
        Literal,      // a CDATA section: line ends only
    };
    // Appends the `n` bytes at `bytes` to `out` as `mode` reads them; line
    // ends ("\r\n", a lone '\r') become '\n'. `depth` counts the entity
    // levels being expanded. False (reported) at a malformed or unknown
    // reference. Text without '&' and '\r' is appended as it is.
    bool appendDecoded(VunString& out, const char* bytes, int n, DecodeMode mode, int depth = 0);

private:
    // A place in the text: the lexer's read state.
    struct LexMark {
        int pos = 0;
        int line = 0;
        int column = 0;
        const char* lineStart = nullptr;
        const char* prevLineStart = nullptr;
    };
    // One saved position: the lexeme and the lexer's place after it.
    struct SavedPos {
        XmlLexKind kind;
        VunString text;
        char ch;
        LexMark after;
        LexMark start;
        VXMLNode* node;
        int children;
    };
    LexMark mark() const;
    void setMark(const LexMark& m);
    // Reports "XML(line=N): " and the formatted template; false.
    bool report(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool isChar(char c) const { return kind_ == XmlLexKind::Char && char_ == c; }
    bool isName(const char* word) const;
    // The byte right after the current lexeme; NUL at the end.
    char nextRawChar() const;
    // Replaces the collections by `other`'s, which gives them up.
    void adoptCollections(VXMLParser& other);
    // Restarts the lexer on `text_` at its start.
    void restart();
    // Moves the lexer forward to `pos`, counting the line ends passed.
    void moveTo(int pos);
    // Sets the lexeme text to the `n` bytes at `bytes`, reusing its buffer.
    void setLexText(const char* bytes, int n);
    // The markup name that starts at `pos`: its length (0 when none).
    int nameLength(int pos) const;
    // Skips a comment at `pos` in character data; false when it does not
    // end (reported).
    bool skipContentComment(int& pos);
    // Whether a processing instruction starts at `pos`: "<?" and a target
    // other than xml (the declaration, which the header reads).
    bool atProcessingInstruction(int pos) const;
    // Moves `pos` and the lexer past the processing instruction at `pos`;
    // false (reported) when it does not end.
    bool skipProcessingInstruction(int& pos);
    // Appends the CDATA section at `pos` to `out` and moves `pos` past it;
    // false (reported) when it does not end.
    bool readCdata(int& pos, VunString& out);
    // Appends the bytes [from, to) of the text to `out`, references decoded.
    bool appendText(VunString& out, int from, int to);
    // One reference at `bytes` (its '&'), `left` bytes long at most, decoded
    // onto `out`; `used` receives its length.
    bool decodeReference(VunString& out, const char* bytes, int left, DecodeMode mode, int depth,
                         int& used);
    // The value of the attribute lexeme, normalised for an attribute of
    // `type` (kAttCdata or a tokenised type).
    bool attributeValue(int type, VunString& out);
    // The content text run that ends before child `child` of `node` (or at
    // the element's end): kept as a text child when the element has mixed
    // content; white space between the children of element-only content
    // is dropped, but kept aside until the element's content shows itself.
    bool endRun(VXMLNode* node, int from, int to, VunString& collected, bool hasCdata,
                size_t pendingBase, bool& mixed);
    // The reporting position moved to `bytes` when they lie in the text.
    void moveToBytes(const char* bytes);
    // The counted depth of element and model levels; false (reported)
    // past the limits.
    bool enterLevel(bool element);
    void leaveLevel(bool element);
    // Reads a DTD file: a regular file of at most xmlMaxDtdSize() bytes.
    static bool readDtdFile(const VunString& path, VunString& out);
    // Frees a content-model node that nothing holds.
    static void discard(VXMLElement* node);

    VunString text_;  // the text being read (the lexer borrows it)
    std::unique_ptr<Scaner> lexer_;
    XMLElements* elements_ = nullptr;
    XMLEntities* entities_ = nullptr;
    bool ownsElements_ = false;
    bool ownsEntities_ = false;
    VunString name_;
    bool abort_ = false;
    bool lax_ = false;
    bool entitiesDeclared_ = false;
    std::vector<SavedPos> stack_;  // saved positions
    int depth_ = 0;                // element levels being parsed
    int frames_ = 0;               // element and model levels being parsed
    long expanded_ = 0;            // bytes that entity references added
    bool inSubset_ = false;        // the DTD being read is a document's internal subset
    bool externalUnread_ = false;  // the DOCTYPE names an external DTD that is not read
    bool unterminated_ = false;    // a comment or instruction ran to the end (reported)
    VunString declaration_;        // the XML declaration as read
    VunString doctype_;            // the DOCTYPE as read
    // White-space runs between children whose element may still turn out to
    // have mixed content: the child they precede, their bytes, and the
    // decoded white space before a comment inside the run (mostly empty).
    struct PendingBlank {
        int child;
        int from;
        int to;
        VunString before;
    };
    std::vector<PendingBlank> pendingBlanks_;
    VunString lexText_;
    char char_ = '\0';
    XmlLexKind kind_ = XmlLexKind::End;
    LexMark tokenStart_;  // where the current lexeme's blanks begin
};
