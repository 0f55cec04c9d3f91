// XmlNodeValue: the node of a parsed document as a script value (children
// in an array value, attributes in the value's attribute list), its loop
// protocol, comparison and copies, and the two renderings of a tree: the
// indented markup of the xml style and the compact brace form.
#include "xml/vunxml.h"

#include <cstring>
#include <string>

#include "arrays/collectionvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/hooks.h"
#include "base/memmanager.h"
#include "base/vunmessages.h"
#include "base/vunregex.h"
#include "values/intvalues.h"
#include "values/nullvalues.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"

XmlNodeClassValue* XmlNodeClass = nullptr;

namespace {

constexpr const char* kAttlistName = "attlist";
constexpr unsigned kAttlistFlags = 8;  // as the attribute list a value makes for itself

}  // namespace

MemoryManager& xmlNodePool() {
    // Never destroyed: a node still held while the program's statics go
    // (by another static) must still find its pool.
    static MemoryManager* pool = new MemoryManager(256, sizeof(XmlNodeValue));
    return *pool;
}

// ---- construction ----------------------------------------------------------

XmlNodeValue::XmlNodeValue() : ClassInstanceValue(XmlNodeClass, kOrdinaryFlags) {}

XmlNodeValue::~XmlNodeValue() {
    if (childArray != nullptr) childArray->release();
    for (XmlNodeValue* kid : kids_) kid->release();
}

XmlNodeValue* XmlNodeValue::newRoot() {
    auto* root = static_cast<XmlNodeValue*>(XmlNodeClass->makeInstance(nullptr, 0, 0));
    root->kind = kXmlNodeRoot;
    return root;
}

XmlNodeValue* XmlNodeValue::fromValue(Value* v) {
    if (v == nullptr || !v->hasFlag(kFlagClassInstance)) return nullptr;
    // A script class derived from XmlNode makes plain instances with the
    // same membership; only a real node may be treated as one.
    return dynamic_cast<XmlNodeValue*>(v);
}

XmlNodeValue* XmlNodeValue::child(int position) const {
    if (childArray == nullptr) return kids_[static_cast<size_t>(position)];
    Value* item = childArray->at(position + 1, nullptr);
    // The array keeps its own reference; this one was only for the caller.
    item->release();
    return static_cast<XmlNodeValue*>(item);
}

ArrayValue* XmlNodeValue::childrenArray() {
    if (childArray == nullptr && hasChildList_) {
        childArray = new ArrayValue(VTNull);
        childArray->addRef();
        for (XmlNodeValue* kid : kids_) {
            childArray->Insert(kid, "", -1, false);
            kid->release();
        }
        kids_.clear();
        kids_.shrink_to_fit();
    }
    return childArray;
}

void XmlNodeValue::appendChild(XmlNodeValue* node) {
    hasChildList_ = true;
    // The array converts an item of another type than its first; nodes of
    // one class never need that, so only they stay in the compact list.
    if (childArray != nullptr || (!kids_.empty() && kids_[0]->type() != node->type())) {
        childrenArray()->Insert(node, "", -1, false);
        return;
    }
    // What the array's insertion does to an item: the array's own flags.
    node->setFlag(kOrdinaryFlags);
    node->addRef();
    kids_.push_back(node);
}

void XmlNodeValue::deleteChild(int position) {
    if (childArray != nullptr) {
        childArray->Delete(position, 1, 0);
        return;
    }
    XmlNodeValue* gone = kids_[static_cast<size_t>(position)];
    kids_.erase(kids_.begin() + position);
    gone->release();
}

Value* XmlNodeValue::childRef(int position) {
    if (childArray != nullptr) return childArray->at(position, nullptr);
    if (!normPosition(position, static_cast<int>(kids_.size()))) return nullptr;
    XmlNodeValue* kid = kids_[static_cast<size_t>(position - 1)];
    kid->addRef();
    return kid;
}

// ---- the node operations ---------------------------------------------------

VXMLNode* XmlNodeValue::newInstance(const VunString& nodeName) {
    auto* node = static_cast<XmlNodeValue*>(XmlNodeClass->makeInstance(nullptr, 0, 0));
    node->name = nodeName;
    return node;
}

bool XmlNodeValue::addChild(VXMLNode* node) {
    // Only nodes of this family reach here: the parser makes them through
    // newInstance, scripts through Insert.
    appendChild(static_cast<XmlNodeValue*>(node));
    return true;
}

void XmlNodeValue::addAttribute(const VunString& attName, const VunString& value) {
    // The deferred list is searched name by name, so a long one becomes the
    // attribute list, which finds names by its index: an element of 40,000
    // attributes cost 10^9 name comparisons.
    constexpr size_t kMaxDeferredAttributes = 32;
    if (attlistDeferred() && attributes_.size() >= kMaxDeferredAttributes) attlist();
    if (attlistDeferred() || attlist() == nullptr) {
        // A name given twice is numbered by the list: that one is made now.
        if (!hasAttribute(attName)) {
            deferAttlist();
            attributes_.push_back({attName, value});
            return;
        }
    }
    static_cast<CollectionValue*>(attlist())->appendNamed(new StringValue(value), attName);
}

Value* XmlNodeValue::makeDeferredAttlist() {
    auto* list = new CollectionValue(0, nullptr, kAttlistFlags);
    list->addRef();
    adoptAttlist(list);
    for (const Attribute& a : attributes_) list->appendNamed(new StringValue(a.value), a.name);
    attributes_.clear();
    attributes_.shrink_to_fit();
    return list;
}

bool XmlNodeValue::hasAttribute(const VunString& attName) {
    if (attlistDeferred()) {
        for (const Attribute& a : attributes_)
            if (std::strcmp(a.name.cs(), attName.cs()) == 0) return true;
        return false;
    }
    Value* list = attlist();
    if (list == nullptr) return false;
    const int index = list->name2index(attName.cs(), 0);
    if (index < 1) return false;
    Value* item = list->at(index, nullptr);
    if (item == nullptr) return false;
    item->release();
    return true;
}

int XmlNodeValue::childCount() {
    return childArray != nullptr ? childArray->size(0, -1) : static_cast<int>(kids_.size());
}

void XmlNodeValue::cutChildren(int count) {
    const int n = childCount();
    if (count < 0 || count >= n) return;
    if (childArray != nullptr) {
        childArray->Delete(count, n - count, 0);
        return;
    }
    for (int i = count; i < n; ++i) kids_[static_cast<size_t>(i)]->release();
    kids_.resize(static_cast<size_t>(count));
}

void XmlNodeValue::addChildAt(VXMLNode* node, int position) {
    auto* kid = static_cast<XmlNodeValue*>(node);
    if (childArray != nullptr || position >= childCount()) {
        if (position >= childCount())
            appendChild(kid);
        else
            childArray->Insert(kid, "", position + 1, false);
        return;
    }
    hasChildList_ = true;
    kid->setFlag(kOrdinaryFlags);
    kid->addRef();
    kids_.insert(kids_.begin() + position, kid);
}

void XmlNodeValue::dispose() {
    if (refCount() <= 0) delete this;
}

// ---- tree helpers ------------------------------------------------------------

int XmlNodeValue::count_elements() {
    int total = 1;
    const int n = childCount();
    for (int i = 0; i < n; ++i) total += child(i)->count_elements();
    return total;
}

void XmlNodeValue::setStringValue(const VunString& value) {
    XmlNodeValue* node = this;
    while (node != nullptr) {
        if (node->kind == kXmlNodeText) node->text = value;
        node = node->childCount() == 1 ? node->child(0) : nullptr;
    }
}

void XmlNodeValue::asSarray(StringArray& texts, bool deep) {
    if (kind == kXmlNodeText) {
        texts.insertAt(texts.size, text.isNull() ? VunString("") : text);
        return;
    }
    if (!deep) return;
    const int n = childCount();
    for (int i = 0; i < n; ++i) child(i)->asSarray(texts, true);
}

XmlNodeValue* XmlNodeValue::get_child(int position) {
    return position >= 0 && position < childCount() ? child(position) : nullptr;
}

XmlNodeValue* XmlNodeValue::get_child(const char* childName) {
    const int n = childCount();
    for (int i = 0; i < n; ++i) {
        XmlNodeValue* c = child(i);
        if (childName == nullptr ? c->name.isNull() : c->name == childName) return c;
    }
    return nullptr;
}

// ---- overrides of Value ----------------------------------------------------------

Value* XmlNodeValue::makeCopy() {
    auto* copy = static_cast<XmlNodeValue*>(newInstance(name));
    if (kind == kXmlNodeElement) {
        copy->kind = kXmlNodeElement;
        copy->hasChildList_ = hasChildList_;
        if (childArray != nullptr) {
            copy->childArray = static_cast<ArrayValue*>(childArray->makeCopy());
            copy->childArray->addRef();
        } else {
            copy->kids_.reserve(kids_.size());
            for (XmlNodeValue* kid : kids_) {
                // A node's copy is always a new node.
                Value* kidCopy = kid->makeCopy();
                kidCopy->addRef();
                copy->kids_.push_back(static_cast<XmlNodeValue*>(kidCopy));
            }
        }
    } else {
        copy->kind = kXmlNodeText;
        copy->text = text;
    }
    if (attlist() != nullptr) {
        Value* list = attlist()->makeCopy();
        list->addRef();
        copy->adoptAttlist(list);
    }
    return copy;
}

int XmlNodeValue::size(int, int) { return childCount(); }

Value* XmlNodeValue::at(int position, Interpreter* I) {
    if (childArray == nullptr && I != nullptr && !kids_.empty()) {
        // A shared child read for an assignment target is replaced by a
        // private copy in its slot: the array does that.
        int p = position;
        const VunHooks& hooks = vunHooks();
        if (normPosition(p, static_cast<int>(kids_.size())) &&
            kids_[static_cast<size_t>(p - 1)]->refCount() > 1 && hooks.inAssignTarget != nullptr &&
            hooks.inAssignTarget(I))
            childrenArray();
    }
    return childArray != nullptr ? childArray->at(position, I) : childRef(position);
}

Value* XmlNodeValue::at(const char* childName) {
    XmlNodeValue* found = get_child(childName);
    Value* result = found != nullptr ? static_cast<Value*>(found) : new NULLValue(VTUnknown);
    result->addRef();
    return result;
}

bool XmlNodeValue::set_at(int position, Value* v) {
    if (fromValue(v) == nullptr) return false;
    if (position < 1 || position > childCount()) return rangeError(position, false);
    return childrenArray()->set_at(position, v);
}

bool XmlNodeValue::set_at(const char*, Value*) { return false; }

Value* XmlNodeValue::At(Value* index, Interpreter* I) {
    if (index == nullptr) return nullptr;
    if (isIntegerValue(index)) return at(static_cast<int>(integerOperand(index)), I);
    if (index->type() != VTString) return nullptr;
    const VunString& key = static_cast<StringValue*>(index)->text();
    if (key == kAttlistName) return Value::at(kAttlistName);
    if (key == "children") {
        Value* children =
            childrenArray() != nullptr ? static_cast<Value*>(childArray) : new NULLValue(VTUnknown);
        children->addRef();
        return children;
    }
    return at(key.cs());
}

Value* XmlNodeValue::At(int n, Value** indexes, Interpreter* I) {
    return n == 1 ? At(indexes[0], I) : nullptr;
}

Value* XmlNodeValue::nof(Value*) { return new IntValue(childCount()); }

Value* XmlNodeValue::Name(const char* pattern, bool, Interpreter*) {
    auto* names = new StringArray(0);
    const bool all = pattern == nullptr || *pattern == '\0';
    const int n = childCount();
    for (int i = 0; i < n; ++i) {
        const VunString& childName = child(i)->name;
        if (all || check_wildcard(childName.cs(), pattern)) names->insertAt(names->size, childName);
    }
    return new SarrayValue(names);
}

int XmlNodeValue::Insert(Value* item, const char*, int, bool) {
    XmlNodeValue* node = fromValue(item);
    if (node == nullptr) return 0;
    return addChild(node) ? 1 : 0;
}

Value* XmlNodeValue::eq(Value* x) {
    XmlNodeValue* other = fromValue(x);
    return sharedLogical(other != nullptr && other->childCount() == childCount());
}

// The loop levels: a position pushed per loop that starts over this node,
// so that nested loops over one node each keep their own place. The stack
// grows as deep as the loops nest.
Value* XmlNodeValue::getFirstItem(Interpreter* I) {
    positions.insertAt(positions.size, 0);
    if (childCount() == 0) {
        --positions.size;
        return nullptr;
    }
    return at(1, I);
}

Value* XmlNodeValue::getNextItem(Interpreter* I) {
    if (positions.size == 0) return nullptr;
    const int position = ++positions.data[positions.size - 1];
    return position < childCount() ? at(position + 1, I) : nullptr;
}

Value* XmlNodeValue::getCurrentItem(Interpreter* I) {
    if (positions.size == 0) return nullptr;
    return at(positions.data[positions.size - 1] + 1, I);
}

int XmlNodeValue::getCurrentIndex() {
    return positions.size == 0 ? 0 : positions.data[positions.size - 1];
}

void XmlNodeValue::upLevel() {
    if (positions.size > 0) --positions.size;
}

bool XmlNodeValue::insertChild(Value* node, int position) {
    if (position == -1) {
        appendChild(static_cast<XmlNodeValue*>(node));
        return true;
    }
    hasChildList_ = true;
    return childrenArray()->Insert(node, "", position, false) > 0;
}

int XmlNodeValue::iterationDepth() const { return positions.size; }

Value* XmlNodeValue::asStringValue(Interpreter* I) {
    if (kind == kXmlNodeText) return new StringValue(text.isNull() ? VunString("") : text);
    if (childCount() == 1) return child(0)->asStringValue(I);
    return new StringValue("");
}

Value* XmlNodeValue::asSarrayValue(Interpreter*) {
    auto* texts = new StringArray(0);
    asSarray(*texts, true);
    return new SarrayValue(texts);
}

// ---- the renderings ----------------------------------------------------------------

namespace {

// Where a rendering goes: a byte string that, when the rendering is for a
// stream, is handed to the stream whenever it has grown past a block, so a
// document of tens of megabytes is written in blocks, neither byte by byte
// nor through one copy of its whole text.
struct MarkupSink {
    static constexpr size_t kBlock = 1 << 16;
    std::string text;
    VunOut* stream = nullptr;

    void flushIfFull() {
        if (stream != nullptr && text.size() >= kBlock) flush();
    }
    void flush() {
        constexpr size_t kPiece = 1 << 30;  // the stream counts in int
        for (size_t at = 0; stream != nullptr && at < text.size(); at += kPiece) {
            const size_t n = text.size() - at < kPiece ? text.size() - at : kPiece;
            writeToStream(*stream, text.data() + at, static_cast<int>(n));
        }
        text.clear();
    }
};

void addText(std::string& out, const VunString& text) {
    out.append(text.cs(), static_cast<size_t>(text.length()));
}

// The entity or character reference that writes the byte `c` of a text
// (`quote` 0) or of an attribute value between `quote`s, or null when the
// byte stands for itself. Line ends, tabs and carriage returns of a value,
// and carriage returns of a text, would read back as blanks or line ends.
const char* escapeOf(char c, char quote) {
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '\r': return "&#13;";
    case '"': return quote == '"' ? "&quot;" : nullptr;
    case '\'': return quote == '\'' ? "&apos;" : nullptr;
    case '\n': return quote != 0 ? "&#10;" : nullptr;
    case '\t': return quote != 0 ? "&#9;" : nullptr;
    default: return nullptr;
    }
}

// Appends `n` bytes with what must be escaped escaped, in runs between the
// bytes that need it.
void addEscaped(std::string& out, const char* bytes, size_t n, char quote) {
    size_t from = 0;
    for (size_t i = 0; i < n; ++i) {
        const char* escape = escapeOf(bytes[i], quote);
        if (escape == nullptr) continue;
        out.append(bytes + from, i - from);
        out += escape;
        from = i + 1;
    }
    out.append(bytes + from, n - from);
}

void addEscapedText(std::string& out, const VunString& text) {
    addEscaped(out, text.cs(), static_cast<size_t>(text.length()), 0);
}

// An attribute value between quotes: apostrophes around a value holding
// '"' but no apostrophe, double quotes otherwise; the delimiting quote and
// markup characters inside are escaped.
void addQuotedValue(std::string& out, const VunString& value) {
    const char* bytes = value.cs();
    const size_t n = static_cast<size_t>(value.length());
    const bool hasDouble = std::memchr(bytes, '"', n) != nullptr;
    const char quote = hasDouble && std::memchr(bytes, '\'', n) == nullptr ? '\'' : '"';
    out.push_back(quote);
    addEscaped(out, bytes, n, quote);
    out.push_back(quote);
}

// '<', the name and the attributes in list order, then '>' (or "/>" for
// an element written without content when `empty`).
void addStartTag(std::string& out, XmlNodeValue* node, bool empty = false) {
    const char* close = empty ? "/>" : ">";
    out.push_back('<');
    addText(out, node->name);
    if (node->forEachDeferredAttribute([&out](const VunString& attName, const VunString& value) {
            out.push_back(' ');
            addText(out, attName);
            out.push_back('=');
            addQuotedValue(out, value);
        })) {
        out += close;
        return;
    }
    Value* list = node->attlist();
    const int count = list != nullptr ? list->size(0, -1) : 0;
    for (int i = 0; i < count; ++i) {
        out.push_back(' ');
        const char* attName = list->nameAt(i);
        if (attName != nullptr) out += attName;
        out.push_back('=');
        ValueRef item = ValueRef::adopt(list->at(i + 1, nullptr));
        if (item && item->type() == VTString)
            addQuotedValue(out, static_cast<StringValue*>(item.get())->text());
        else
            addQuotedValue(out, item ? item->asString(nullptr, nullptr) : VunString(""));
    }
    out += close;
}

void addEndTag(std::string& out, const VunString& name) {
    out += "</";
    addText(out, name);
    out.push_back('>');
}

// Whether a child of `node` is character data: its content is mixed and is
// written as it stands, without indentation.
bool hasTextChild(XmlNodeValue* node) {
    const int n = node->childCount();
    for (int i = 0; i < n; ++i) {
        const XmlNodeValue* kid = node->child(i);
        if (kid->kind != kXmlNodeElement && kid->name.isEmpty()) return true;
    }
    return false;
}

// One node as markup. Element-only content is indented, one tab a level,
// a line a child; inside mixed content (`inText`) nothing is added, so the
// text reads back exactly as it was.
void renderMarkup(MarkupSink& sink, XmlNodeValue* node, int depth, bool inText) {
    std::string& out = sink.text;
    const char* lineEnd = inText ? "" : "\n";
    if (!inText) out.append(static_cast<size_t>(depth), '\t');
    if (node->kind == kXmlNodeText && !node->name.isEmpty()) {
        // A text that stands for an element of text only keeps its element.
        if (node->text.isEmpty()) {
            addStartTag(out, node, true);
        } else {
            addStartTag(out, node);
            addEscapedText(out, node->text);
            addEndTag(out, node->name);
        }
        out += lineEnd;
        return;
    }
    if (node->kind != kXmlNodeElement) {
        addEscapedText(out, node->text);
        return;
    }
    const int n = node->childCount();
    if (n == 0) {
        addStartTag(out, node, true);
        out += lineEnd;
        return;
    }
    const bool mixed = inText || hasTextChild(node);
    addStartTag(out, node);
    if (!mixed) out.push_back('\n');
    sink.flushIfFull();
    for (int i = 0; i < n; ++i) renderMarkup(sink, node->child(i), depth + 1, mixed);
    std::string& tail = sink.text;
    if (!mixed) tail.append(static_cast<size_t>(depth), '\t');
    addEndTag(tail, node->name);
    tail += lineEnd;
}

void renderCompact(MarkupSink& sink, XmlNodeValue* node) {
    std::string& out = sink.text;
    const bool element = node->kind == kXmlNodeElement;
    if (element) {
        out.push_back('{');
        addText(out, node->name);
        out.push_back('=');
    } else {
        out.push_back('"');
        addText(out, node->text);
        out.push_back('"');
    }
    const int n = node->childCount();
    sink.flushIfFull();
    for (int i = 0; i < n; ++i) renderCompact(sink, node->child(i));
    if (element) sink.text.push_back('}');
}

void appendTo(VunString& out, const std::string& text) {
    const int n = static_cast<int>(text.size());
    if (out.isUnlinked())
        out.quickAdd(text.data(), n);
    else if (out.isEmpty())
        out = VunString(text.data(), n);
    else
        out += VunString(text.data(), n);
}

}  // namespace

void out_xml_node(VunString& out, XmlNodeValue* node, int depth) {
    MarkupSink sink;
    renderMarkup(sink, node, depth, false);
    appendTo(out, sink.text);
}

void out_node(VunString& out, XmlNodeValue* node, int /*depth: changes nothing*/) {
    MarkupSink sink;
    renderCompact(sink, node);
    appendTo(out, sink.text);
}

VunString XmlNodeValue::asString(const char*, const char*) {
    VunString out;
    out_node(out, this, 0);
    return out;
}

bool writeXmlDocument(VunOut& out, XmlNodeValue* node, const VunString& declaration,
                      const VunString& doctype) {
    MarkupSink sink;
    sink.stream = &out;
    if (declaration.isEmpty())
        sink.text = "<?xml version=\"1.0\"?>";
    else
        addText(sink.text, declaration);
    sink.text.push_back('\n');
    if (!doctype.isEmpty()) {
        addText(sink.text, doctype);
        sink.text.push_back('\n');
    }
    renderMarkup(sink, node, 0, false);
    sink.flush();
    return true;
}

bool XmlNodeValue::write(VunOut& out, const char*, const char*, const char*, bool, RWStyle style) {
    if (static_cast<int>(style) == kXmlWriteStyle)
        return writeXmlDocument(out, this, VunString(""), VunString(""));
    MarkupSink sink;
    sink.stream = &out;
    renderCompact(sink, this);
    sink.flush();
    return true;
}
