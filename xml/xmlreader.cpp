// The light XML reader: byte searches over a text, a listener walk and the
// structured (variant map) form of a document.
#include "xml/xmlreader.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/confine.h"
#include "base/debug_env.h"

namespace {

// The searches below return this for a miss. Cast to unsigned long it is the largest value, equal
// to kXmlNoPos, so a kNone passed on as a `from` fails the range tests in findChar and findBytes.
constexpr long kNone = -1;

// White space: a byte 1..127 that isspace accepts.
bool isXmlSpace(char c) {
    // isspace is undefined for negative arguments other than EOF, so a byte above 127 must be made
    // unsigned before the test.
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 127 && std::isspace(u) != 0;
}

// First `c` at or after `from`; kNone when absent or `from` is past the text.
long findChar(const VunString& text, char c, unsigned long from) {
    // This test also keeps `length - from` below from wrapping round to a huge count.
    if (from >= static_cast<unsigned long>(text.length())) return kNone;
    const char* base = text.cs();
    const void* hit = std::memchr(base + from, c, text.length() - from);
    return hit != nullptr ? static_cast<const char*>(hit) - base : kNone;
}

// First occurrence of the `n` bytes at or after `from`.
long findBytes(const VunString& text, int n, const char* bytes, unsigned long from) {
    // The range is tested on the unsigned long, before the cast to int could cut a large `from`
    // down to a position that looks valid.
    if (from > static_cast<unsigned long>(text.length())) return kNone;
    return text.index(n, bytes, static_cast<int>(from));
}

long findText(const VunString& text, const VunString& what, unsigned long from) {
    return findBytes(text, what.length(), what.cs(), from);
}

// First occurrence of `what` that lies wholly before `limit`, at or after
// `from`.
long findTextBefore(const VunString& text, const VunString& what, unsigned long from, long limit) {
    // `limit` is not checked against the text here, so the caller must keep it within the length
    // and not negative. getElementEnd does: its limit never passes the end of the closing tag it
    // has just found.
    if (from >= static_cast<unsigned long>(limit)) return kNone;
    const char* base = text.cs();
    const void* hit =
        memmem(base + from, size_t(limit - long(from)), what.cs(), size_t(what.length()));
    return hit != nullptr ? static_cast<const char*>(hit) - base : kNone;
}

// The bytes from `a` up to (not including) `b`.
VunString slice(const VunString& text, long a, long b) {
    // An empty or reversed range gives the empty string, not the null string, which getNodeContent
    // keeps for a missing element.
    return b > a ? text.at(static_cast<int>(a), static_cast<int>(b - a)) : VunString("");
}

// Whether a walk over [from, to) meets elements nested deeper than the
// limit: start tags that are not self-closing open a level, closing tags
// close one; "<!" and "<?" constructs are left out.
bool nestedTooDeep(const VunString& text, unsigned long from, unsigned long to) {
    const unsigned long len = static_cast<unsigned long>(text.length());
    const unsigned long stop = to < len ? to : len;
    int depth = 0;
    for (long s = findChar(text, '<', from); s != kNone && static_cast<unsigned long>(s) < stop;
         s = findChar(text, '<', s + 1)) {
        const char next = s + 1 < static_cast<long>(len) ? text[int(s + 1)] : 0;
        if (next == '/') {
            // Stray closing tags must not take the depth below zero, or they would hide the same
            // number of real levels later on.
            if (depth > 0) --depth;
        } else if (next != '!' && next != '?') {
            const long g = findChar(text, '>', s);
            if (g == kNone) break;
            // The depth is raised only for a tag that is not self-closing, and exactly
            // kXmlMaxDepth open levels still pass. In "<a><b/></a>" the depth never exceeds 1.
            if (text[int(g - 1)] != '/' && ++depth > kXmlMaxDepth) return true;
            s = g;
        }
    }
    return false;
}

// A non-empty text beginning with a letter or a byte above 127 stays a
// String; anything else is guessed as an Int, a Real, a String or Null.
VunVariant variantFromString(const VunString& s) {
    if (!s.isEmpty()) {
        const unsigned char first = static_cast<unsigned char>(s[0]);
        if (first >= 128 || std::isalpha(first) != 0) return VunVariant(s);
    }
    return VunVariant::fromStringGuessSimpleType(s, vvNull);
}

VunVariant attributeVariant(const VunString& value) {
    return variantFromString(undressQuotes(value));
}

// The structured form of one parse-tree node.
VunVariant structuredNode(const XParser::Node& node) {
    // Maps each name to where its values come from: a child's index, or -1 for the attribute.
    // Children are entered first, so when a child and an attribute share a name the attribute
    // comes last. For <a x="1"><x>2</x></a> the entry x is [0, -1], which yields a vector of the
    // child's value and then the attribute's.
    VunMap<VunString, GVector<int>> index;
    for (int i = 0; i < static_cast<int>(node.children.size()); ++i)
        index[node.children[size_t(i)]->name].append(i);
    for (auto it = node.attributes.begin(); it != node.attributes.end(); it.inc())
        index[it.key()].append(-1);

    VunVariantMap result;
    bool made = false;
    // Recurses once per level of the tree. XParser::parse refuses anything deeper than
    // kXmlMaxDepth, and that is what bounds the stack use here.
    auto entryValue = [&node](const VunString& key, int entry) {
        if (entry < 0) return attributeVariant(node.attributes.value(key));
        const XParser::Node& child = *node.children[size_t(entry)];
        VUN_CHECK_TEXT(child.name == key, "child.name == it.key()");
        return structuredNode(child);
    };
    for (auto it = index.begin(); it != index.end(); it.inc()) {
        const GVector<int>& entries = it.value();
        made = true;
        // A single entry is stored as the bare value, so the shape under a name depends on how
        // often it occurs: one <i> gives its value, two give a vector of both in document order.
        if (entries.size() == 1) {
            result[it.key()] = entryValue(it.key(), entries[0]);
        } else {
            VunVariantVector values(entries.size());
            for (int k = 0; k < entries.size(); ++k)
                values.setAt(k, entryValue(it.key(), entries[k]));
            result[it.key()] = VunVariant(values);
        }
    }
    // Text is used only for a node without children; beside child elements it is dropped. <a>5</a>
    // becomes the guessed value of 5, while <a k="v">5</a> becomes a map with k and with "$"
    // holding the text 5 as an unguessed String.
    if (node.children.empty() && !node.content.isEmpty()) {
        if (node.attributes.isEmpty()) return variantFromString(node.content);
        result[VunString("$")] = VunVariant(node.content);
        made = true;
    }
    // A node with no children, attributes or content gives a default variant rather than an empty
    // map, and getStructuredXml relies on this to recognise an empty root.
    return made ? VunVariant(result) : VunVariant();
}

}  // namespace

// ---- Small text functions --------------------------------------------------------

bool isValidXmlPos(unsigned long position, const XmlElement& element) {
    return position != kXmlNoPos && position < element.end;
}

// The two ends are tested separately because getAttrMap keeps only the opening quote of a value:
// "abc without its closing quote still gives abc. For a lone quote a and b are both 1, so `b > a`
// keeps it from being counted twice.
VunString undressQuotes(const VunString& s) {
    int a = 0;
    int b = s.length();
    if (b > 0 && (s[0] == '"' || s[0] == '\'')) a = 1;
    if (b > a && (s[b - 1] == '"' || s[b - 1] == '\'')) --b;
    return (a == 0 && b == s.length()) ? s : s.at(a, b - a);
}

// The quotes go first so that a '#' behind an opening quote is found: "#id" gives id. Only one '#'
// is dropped, so ##a gives #a.
VunString pureXmlId(const VunString& s) {
    VunString id = undressQuotes(s);
    return (!id.isEmpty() && id[0] == '#') ? id.at(1, id.length() - 1) : id;
}

// Callers pass the raw start of a tag, '<' included, so "<b" gives b. Dropping bytes can only
// shorten the text, so reserving the input's length is enough. Blanks go wherever they stand, but
// tabs and line breaks only at the ends.
VunString pureXmlNodeName(const VunString& s) {
    VunString name = VunString::reserved(s.length());
    for (int i = 0; i < s.length(); ++i) {
        const char c = s[i];
        if (c != '<' && c != '/' && c != '>' && c != ' ') name.qAdd(c);
    }
    name.qTerminate();
    int a = 0;
    int b = name.length();
    while (a < b && isXmlSpace(name[a])) ++a;
    while (b > a && isXmlSpace(name[b - 1])) --b;
    return (a == 0 && b == name.length()) ? name : name.at(a, b - a);
}

// ---- Queries ---------------------------------------------------------------------

int XmlReader::getElementEnd(const VunString& text, const VunString& name, unsigned long from) {
    const long g = findChar(text, '>', from);
    if (g == kNone) return text.length() - 1;
    // Testing g == 0 first keeps `g - 1` inside the text.
    if (g == 0 || text[int(g - 1)] == '/' || text[int(g - 1)] == '?') return int(g);
    const VunString open = VunString("<") + name;
    const VunString close = VunString("</") + name;
    unsigned long a = from;
    // Counts the inner openings of the same name whose closing tags must still be passed. For
    // <a><a></a></a> from 0, the first closing tag is at 6 with one opening before it, at 3, so
    // nesting becomes 1 and that closing tag is used up. The next, at 10, has no new opening
    // before it, so 10 is returned.
    int nesting = 0;
    for (;;) {
        // The opening search below starts at `a + 2`, which on the first round steps over the
        // element's own '<' so that it does not count itself.
        const long c = findText(text, close, a);
        if (c == kNone) return int(g);
        // Opening tags before the closing one; searching only up to it keeps
        // deep documents from rescanning the rest of the text.
        for (long o = findTextBefore(text, open, a + 2, c + open.length() - 1); o != kNone;
             o = findTextBefore(text, open, o + 2, c + open.length() - 1))
            ++nesting;
        if (nesting == 0) return int(c);
        // Steps over the "</" so that this closing tag is not found again. The next opening search
        // then starts at c + 4, the first byte after the shortest named closing tag, "</n>", so an
        // opening directly behind it is still counted.
        a = c + 2;
        --nesting;
    }
}

// An element that is present but empty, such as <a></a>, gives the empty string, because g + 1
// equals e and slice returns "". Only the failure paths return the null string.
VunString XmlReader::getNodeContent(const VunString& text, const VunString& name,
                                    unsigned long from) {
    const long s = findText(text, VunString("<") + name, from);
    if (s == kNone) return VunString();
    const long e = findText(text, VunString("</") + name, s);
    const long g = findChar(text, '>', s);
    // A start tag whose '>' is missing or lies beyond the closing tag has no
    // content to give.
    if (e == kNone || g == kNone || g >= e) return VunString();
    return slice(text, g + 1, e);
}

bool XmlReader::getAttrMap(const VunString& attributeText, XmlAttrMap* map, XmlAttrList* list) {
    VUN_CHECK_TEXT(map != nullptr, "(attrs)");
    if (attributeText.isEmpty()) return false;
    int len = attributeText.length();
    // The '/' of a self-closing tag is still in the text the callers cut out and is not part of an
    // attribute.
    if (attributeText[len - 1] == '/') --len;
    const char* s = attributeText.cs();
    int i = 0;
    while (i < len) {
        while (i < len && isXmlSpace(s[i])) ++i;
        if (i >= len) break;
        const int nameStart = i;
        while (i < len && s[i] != '=' && !isXmlSpace(s[i])) ++i;
        const VunString name(s + nameStart, i - nameStart);
        // A name without '=' is kept, with an empty value.
        VunString value("");
        if (i < len && s[i] == '=') {
            ++i;
            while (i < len && isXmlSpace(s[i])) ++i;
            // Taken before the quote is stepped over, so a quoted value keeps its opening quote
            // but not its closing one: k="v w" stores "v w with the leading quote only. Users of
            // the value pass it through undressQuotes.
            const int valueStart = i;
            if (i < len && (s[i] == '"' || s[i] == '\'')) {
                // Only the same kind of quote ends the value, so white space and the other kind of
                // quote can stand inside it.
                const char quote = s[i++];
                while (i < len && s[i] != quote) ++i;
                value = VunString(s + valueStart, i - valueStart);
                if (i < len) ++i;  // the closing quote
            } else {
                while (i < len && !isXmlSpace(s[i])) ++i;
                value = VunString(s + valueStart, i - valueStart);
            }
        }
        // The name is empty only when the scan stood on '=', and that byte has been stepped over
        // by now, so the outer loop advances on every round.
        if (!name.isEmpty()) {
            (*map)[name] = value;
            if (list != nullptr) list->append(VunPair<VunString, VunString>{name, value});
        }
    }
    // The map is not cleared on entry, so entries from an earlier call also make this true.
    return !map->isEmpty();
}

void XmlReader::getChildren(const VunString& text, unsigned long from, unsigned long to,
                            GVector<XmlElement>* list, VunMap<VunString, XmlElement>* map,
                            bool withAttributes) {
    for (;;) {
        // Starting one past `from` skips the parent's own '<', and on later rounds the position
        // where the last sibling ended. Passing kXmlNoPos wraps to 0, so a '<' at the very first
        // byte is found too.
        const long s = findChar(text, '<', from + 1);
        if (s == kNone || static_cast<unsigned long>(s) >= to) return;
        // The name ends at `w`. In <b k="1"> at 0, w is 2 and g is 8: "<b" gives the name and the
        // bytes from 2 up to 8 the attribute text. In <b> the first match is the '>' itself, so
        // there are no attributes to read.
        long w = text.find_first_of(VunString("\n\t >"), int(s));
        const long g = findChar(text, '>', w == kNone ? s : w);
        if (g == kNone) return;  // a start tag without '>' ends the search
        XmlAttrMap attributes;
        XmlAttrList attributeList;
        int flags = 0;
        if (w != kNone && w < g) {
            if (withAttributes && getAttrMap(slice(text, w, g), &attributes, &attributeList))
                flags |= XmlElement::kHasAttributes;
        } else {
            w = g;
        }
        const VunString name = pureXmlNodeName(slice(text, s, w));
        const long e = getElementEnd(text, name, s);
        // The XML declaration is not reported as an element, but its end is still used below to
        // move on.
        if (name != "?xml") {
            if (g < e) flags |= XmlElement::kHasContent;
            const XmlElement element(s, g, e, name, attributes, attributeList, flags);
            if (list != nullptr) list->append(element);
            if (map != nullptr) (*map)[name] = element;
        }
        // Continuing from the element's end rather than its tag end is what keeps the result to
        // one level: everything nested inside is jumped over.
        from = e;
    }
}

int XmlReader::getChildren(const VunString& text, unsigned long from, unsigned long to,
                           VunMap<VunString, XmlElement>* map, bool withAttributes) {
    getChildren(text, from, to, nullptr, map, withAttributes);
    // This is the size of the whole map: entries present before the call count, and siblings of
    // one name count once.
    return map != nullptr ? map->size() : 0;
}

int XmlReader::getChildren(const VunString& text, unsigned long from, unsigned long to,
                           GVector<XmlElement>* list, bool withAttributes) {
    getChildren(text, from, to, list, nullptr, withAttributes);
    // Unlike the map overload this counts repeated names separately; entries already in the list
    // are included as well.
    return list != nullptr ? list->size() : 0;
}

bool XmlReader::containsNode(const VunString& text, const VunString& parentName,
                             const VunString& childName, unsigned long from) {
    const long g = findChar(text, '>', from);
    if (g == kNone || g == 0 || text[int(g - 1)] == '/') return false;
    const long c = findText(text, VunString("</") + parentName, from);
    VunMap<VunString, XmlElement> children;
    // Without a closing tag c is kNone, which turns into the largest unsigned long, so the search
    // then runs on to the end of the text.
    getChildren(text, from, static_cast<unsigned long>(c), nullptr, &children, false);
    return children.contains(childName);
}

// ---- The walk ----------------------------------------------------------------------

bool XmlReader::traverse(const VunString& name, unsigned long from, unsigned long to) {
    if (listener_ != nullptr) listener_->onReadStart(XmlReadEvent(this));
    // The depth is checked before any element is reported, so a refused text sends no onNode
    // calls. The listener still gets its start and end events.
    bool result = !nestedTooDeep(text_, from, to);
    const VunString open = VunString("<") + pureXmlNodeName(name);
    unsigned long pos = from;
    while (result) {
        const long s = findText(text_, open, pos);
        if (s == kNone || static_cast<unsigned long>(s) >= to) break;
        const char next = s + 1 < text_.length() ? text_[int(s + 1)] : 0;
        // This happens only when `name` is empty: pureXmlNodeName removes every '/', so otherwise
        // the byte after '<' is part of the name.
        if (next == '/') {
            // Step over the "</" only: an element can follow a closing tag
            // as short as "</n>" directly.
            pos = s + 2;
            continue;
        }
        if (next == '!') {
            const long close = findBytes(text_, 3, "-->", s + 3);
            if (close == kNone) break;  // an unclosed "<!" ends the walk
            pos = close;
            continue;
        }
        const long g = findChar(text_, '>', s);
        if (g == kNone) break;  // a missing '>' ends the walk
        long b = findChar(text_, ' ', s);
        XmlAttrMap attributes;
        XmlAttrList attributeList;
        int flags = 0;
        if (b != kNone && b < g) {
            if (getAttrMap(slice(text_, b, g), &attributes, &attributeList))
                flags |= XmlElement::kHasAttributes;
        } else {
            b = g;
        }
        const VunString elementName = pureXmlNodeName(slice(text_, s, b));
        // Uses the element's full name, not the prefix searched for, so that its own closing tag
        // is matched.
        const long e = getElementEnd(text_, elementName, s);
        if (g < e) flags |= XmlElement::kHasContent;
        if (listener_ != nullptr && !listener_->onNode(XmlNodeEvent(XmlElement(
                                        s, g, e, elementName, attributes, attributeList, flags))))
            result = false;
        // Resuming at the tag end, not at the element's end as getChildren does, is what takes the
        // walk into nested elements before later siblings.
        pos = g;
    }
    // Every way out of the loop is a break or a cleared `result`, never a return, so each
    // onReadStart is matched by an onReadEnd. XmlListener closes its dump file there.
    if (listener_ != nullptr) listener_->onReadEnd(XmlReadEvent(this));
    return result;
}

// ---- The parse tree ----------------------------------------------------------------

XParser::Node::~Node() {
    // Deletes the subtree recursively; the depth limit in XParser::parse bounds the recursion.
    for (Node* child : children) delete child;
}

XParser::~XParser() { delete root_; }

// parse must have set startPos and startEndPos first, since the tag is cut from the text again
// here. For <b k="1"/> the '/' is dropped, the tag is b k="1", the split is at 1, and the rest
// goes to getAttrMap, which skips the leading blank.
void XParser::complete(Node* node) {
    const int a = node->startPos + 1;
    int b = node->startEndPos;
    if (b > a && text_[b - 1] == '/') --b;
    const VunString tag = slice(text_, a, b);
    const int split = tag.find_first_of(VunString("\n\t "));
    if (split < 0) {
        node->name = tag;
        return;
    }
    node->name = tag.at(0, split);
    XmlReader::getAttrMap(tag.at(split, tag.length() - split), &node->attributes, nullptr);
}

bool XParser::parse() {
    // The stack points into the old tree, so it is emptied before that tree is deleted. With these
    // resets parse can be called again on the same object.
    stack_.clear();
    delete root_;
    root_ = new Node();
    closingTag_ = false;
    const int len = text_.length();
    const int firstLt = text_.index('<');
    if (firstLt < 0) return true;
    pos_ = 0;
    if (text_.hasAt(firstLt, 5, "<?xml")) {
        const int g = text_.index('>', firstLt);
        // A declaration without '>' puts the position at the end, so the loop does not run and the
        // root stays empty.
        pos_ = g < 0 ? len : g + 1;
    }
    lastGt_ = pos_;
    VunString buffer("");
    // True while bytes count as element text. Inside a tag it is false and the bytes are ignored,
    // because complete reads the tag from the text afterwards.
    bool collecting = false;
    bool inCdata = false;
    const char* t = text_.cs();
    // The buffer is emptied even without an open node, so text outside all elements is discarded
    // instead of leaking into the next one.
    auto flushTo = [&buffer](Node* node) {
        if (node != nullptr) node->content += buffer;
        buffer = "";
    };
    while (pos_ < len) {
        const char c = t[pos_];
        switch (c) {
        case '<':
            if (inCdata) {
                buffer.append(c);
                break;
            }
            closingTag_ = false;
            // Must come before a new node is pushed or the current one popped, so that the text
            // goes to the element it stands in.
            if (pos_ - lastGt_ > 1 && !buffer.isEmpty()) flushTo(top());
            if (text_.hasAt(pos_, 4, "<!--")) {
                const int close = text_.index(3, "-->", pos_ + 4);
                // The position is already past the comment, so `continue` avoids the step at the
                // loop's end. `collecting` is left alone, so the text on both sides joins:
                // <a>x<!--c-->y</a> has the content xy.
                pos_ = close < 0 ? len : close + 3;
                continue;
            }
            if (text_.hasAt(pos_, 4, "<![C")) {
                inCdata = collecting = true;
                // Moves to the last of the nine bytes of "<![CDATA["; the step at the loop's end
                // then reaches the first content byte.
                pos_ = pos_ + 8 < len ? pos_ + 8 : len;
            } else if (pos_ + 1 < len && t[pos_ + 1] == '/') {
                // Only the position is noted here; the node is popped when the '/' is read on the
                // next round.
                if (Node* n = top()) n->closePos = pos_;
                collecting = false;
            } else {
                // Tested before the push, so at most kXmlMaxDepth nodes are open at once. The
                // recursions in ~Node and structuredNode depend on this limit.
                if (stack_.size() >= size_t(kXmlMaxDepth)) {
                    // Too deep: give up with an empty tree rather than a cut one.
                    stack_.clear();
                    delete root_;
                    root_ = new Node();
                    return false;
                }
                // The node is attached to its parent at once, so the tree owns it even if its
                // closing tag never comes. The stack only borrows it.
                Node* node = new Node();
                (top() != nullptr ? top() : root_)->children.push_back(node);
                stack_.push_back(node);
                node->startPos = pos_;
                collecting = false;
            }
            break;
        case '/':
            if (inCdata) {
                buffer.append(c);
            } else if (pos_ > 0 && t[pos_ - 1] == '<') {
                closingTag_ = true;
                // Pops whatever is on top without comparing names; a closing tag with nothing open
                // is ignored.
                if (!stack_.empty()) stack_.pop_back();
            } else if (collecting) {
                buffer.append(c);
            }
            break;
        case '>':
            if (inCdata) {
                buffer.append(c);
                break;
            }
            lastGt_ = pos_;
            // A self-closing tag has no closing tag to pop it later, so it is completed and popped
            // here.
            if (pos_ > 0 && t[pos_ - 1] == '/') {
                if (Node* n = top()) {
                    n->startEndPos = pos_;
                    complete(n);
                    stack_.pop_back();
                }
            } else if (!closingTag_) {
                if (Node* n = top()) {
                    n->startEndPos = pos_;
                    complete(n);
                }
                // Text is collected only after a start tag. After a closing or self-closing tag it
                // stays off, so text that follows a child is not gathered; structuredNode would
                // not use it, since the parent then has children.
                collecting = true;
            }
            closingTag_ = false;
            break;
        case ']':
            if (!inCdata) {
                if (collecting) buffer.append(c);
            } else if (text_.hasAt(pos_ + 1, 2, "]>")) {
                // Together with the step at the loop's end this passes all three bytes of "]]>",
                // so the '>' is never taken for the end of a tag.
                pos_ += 2;
                flushTo(top());
                inCdata = collecting = false;
            }
            break;
        default:
            if (collecting) buffer.append(c);
            break;
        }
        // The position may already have been set to the end above, and must not move past it.
        if (pos_ < len) ++pos_;
    }
    return true;
}

VunVariantMap XmlReader::getStructuredXml(const VunString& text, bool /*progress*/) {
    XParser parser(text);
    if (!parser.parse()) return VunVariantMap();
    // The virtual root's children are the top-level elements, so <r>5</r> gives a map with r. A
    // text without any '<' leaves the root empty, its value is a default variant, and that is
    // stored under the empty key below.
    const VunVariant value = structuredNode(*parser.root());
    if (value.type() == vvMap) return value.atMap();
    VunVariantMap result;
    result[VunString("")] = value;
    return result;
}

// ---- The dumping listener ------------------------------------------------------------

XmlListener::XmlListener(const VunString& dumpPath, bool dump)
    : stream_(nullptr), dumpPath_(dumpPath), dump_(dump) {}

XmlListener::~XmlListener() { closeDump(); }

// Clearing file_ makes a second call return at once, so onReadEnd and the destructor can both call
// it. The result of fclose goes into ok_, so good() also tells whether the final close worked.
void XmlListener::closeDump() {
    if (stream_.file_ == nullptr) return;
    std::fflush(stream_.file_);
    stream_.ok_ = std::fclose(stream_.file_) == 0;
    stream_.file_ = nullptr;
    stream_.ownsFile_ = false;
}

void XmlListener::onReadStart(const XmlReadEvent&) {
    if (!dump_) return;
    // A file still open from an earlier walk is closed first, or its handle would be lost. Mode
    // "w" truncates, so the dump holds only the latest walk. When writeAllowed refuses the path
    // nothing is opened and good() is false.
    closeDump();
    stream_.file_ = writeAllowed(dumpPath_.cs()) ? std::fopen(dumpPath_.cs(), "w") : nullptr;
    stream_.ownsFile_ = stream_.file_ != nullptr;
    stream_.ok_ = stream_.file_ != nullptr;
}

void XmlListener::onReadEnd(const XmlReadEvent&) {
    if (dump_) closeDump();
}

// The class does not call this itself; a derived onNode does, between onReadStart and onReadEnd,
// while the dump file is open. The switch dump_ is not consulted here.
void XmlListener::dumpAppend(const XmlNodeEvent& event) {
    const XmlElement& e = event.element;
    stream_.ok_ = stream_.write("name: ");
    stream_.ok_ = stream_.write(e.name);
    if (e.flags & XmlElement::kHasAttributes) {
        // The dots are written literally; the attributes themselves do not go into the dump.
        stream_.ok_ = stream_.write(" HasAttr[...");
        stream_.ok_ = stream_.write("]");
    }
    if (e.flags & XmlElement::kHasContent) stream_.ok_ = stream_.write(" HasContent");
    stream_.ok_ = stream_.write("\r\n");
}
