// The DTD side of the XML parser: the declaration collections, entity
// substitution, element and attribute-list declarations, start and end
// tags, and the content-model matching of element bodies.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "values/scaner.h"
#include "xml/vunxml.h"
#include "xml/xmlparser.h"

namespace {

int compareNames(void* key1, void* key2) {
    return std::strcmp(static_cast<const char*>(key1), static_cast<const char*>(key2));
}

void* nameKey(const VunString& name) { return const_cast<char*>(name.cs()); }

// Frees every item of a collection from the last on (freeing from the
// front would move the rest at each step).
void freeItems(TCollection& collection) {
    for (int i = collection.count - 1; i >= 0; --i) collection.FreeItem(collection.items[i]);
    collection.count = 0;
}

// Bytes of an entity name after '%': those of any markup name ("%a.b-c;"
// is one reference).
bool isEntityNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

// ---- collections ----

XMLAttlist::XMLAttlist() : TCollection(10, 0) { sorted = 1; }
XMLAttlist::~XMLAttlist() { freeItems(*this); }
void* XMLAttlist::KeyOf(void* item) { return nameKey(static_cast<XMLAttribute*>(item)->name); }
int XMLAttlist::Compare(void* key1, void* key2) { return compareNames(key1, key2); }
void XMLAttlist::FreeItem(void* item) { delete static_cast<XMLAttribute*>(item); }

XMLAttribute* XMLAttlist::find(const char* attName) {
    int i = 0;
    return Search(const_cast<char*>(attName), i) ? item(i) : nullptr;
}

void XMLAttlist::addAll(std::vector<XMLAttribute*>& added) {
    if (added.empty()) return;
    const auto byName = [](const void* x, const void* y) {
        return std::strcmp(static_cast<const XMLAttribute*>(x)->name.cs(),
                           static_cast<const XMLAttribute*>(y)->name.cs()) < 0;
    };
    std::sort(added.begin(), added.end(), byName);
    const int before = count;
    while (limit - count < static_cast<int>(added.size())) Grow();
    std::copy(added.begin(), added.end(), items + count);
    count += static_cast<int>(added.size());
    std::inplace_merge(items, items + before, items + count, byName);
    added.clear();
}

XMLElements::XMLElements() : TCollection(10, 0) { sorted = 1; }

XMLElements::~XMLElements() {
    // Recursive models hold their own declarations: cut every model first,
    // so that releasing the collection's references frees them all.
    for (int i = 0; i < count; ++i) item(i)->setOperands(nullptr, nullptr);
    freeItems(*this);
}

int XMLElements::Insert(void* p) {
    const int at = TCollection::Insert(p);
    if (at >= 0) static_cast<VXMLElement*>(p)->addRef();
    return at;
}

void* XMLElements::KeyOf(void* item) { return nameKey(static_cast<VXMLElement*>(item)->name); }
int XMLElements::Compare(void* key1, void* key2) { return compareNames(key1, key2); }
void XMLElements::FreeItem(void* item) { static_cast<VXMLElement*>(item)->release(); }

VXMLElement* XMLElements::find(const char* elementName) {
    int i = 0;
    return Search(const_cast<char*>(elementName), i) ? item(i) : nullptr;
}

XMLEntities::XMLEntities() : TCollection(10, 0) { sorted = 1; }
XMLEntities::~XMLEntities() { freeItems(*this); }
void* XMLEntities::KeyOf(void* item) { return nameKey(static_cast<XMLEntity*>(item)->name); }
int XMLEntities::Compare(void* key1, void* key2) { return compareNames(key1, key2); }
void XMLEntities::FreeItem(void* item) { delete static_cast<XMLEntity*>(item); }

XMLEntity* XMLEntities::find(const char* entityName) {
    int i = 0;
    return Search(const_cast<char*>(entityName), i) ? item(i) : nullptr;
}

// ---- content-model nodes ----

VXMLElement::VXMLElement(const VunString& elementName, ElementType elementKind)
    : name(elementName), kind(elementKind) {}

VXMLElement::~VXMLElement() = default;

void VXMLElement::release() {
    if (--refs > 0) return;
    // Without recursion: a long sequence is a long chain of nodes.
    std::vector<VXMLElement*> dead{this};
    while (!dead.empty()) {
        VXMLElement* node = dead.back();
        dead.pop_back();
        for (VXMLElement* operand : {node->left, node->right})
            if (operand != nullptr && --operand->refs <= 0) dead.push_back(operand);
        delete node;
    }
}

void VXMLElement::setOperands(VXMLElement* newLeft, VXMLElement* newRight) {
    if (newLeft != nullptr) newLeft->addRef();
    if (newRight != nullptr) newRight->addRef();
    VXMLElement* oldLeft = left;
    VXMLElement* oldRight = right;
    left = newLeft;
    right = newRight;
    if (oldLeft != nullptr) oldLeft->release();
    if (oldRight != nullptr) oldRight->release();
}

namespace {

// Bit 0 of a node whose operands' flags are known.
int emptyBit(const VXMLElement* node) {
    auto bit = [](const VXMLElement* operand) {
        return operand != nullptr ? operand->flags & 1 : 1;
    };
    switch (node->kind) {
    case ElementType::Sequence: return bit(node->left) & bit(node->right);
    case ElementType::Choice: return bit(node->left) | bit(node->right);
    case ElementType::OneOrMore:
    case ElementType::Reference: return bit(node->left);
    default: return 1;
    }
}

}  // namespace

void VXMLElement::set_flags() {
    constexpr int kComputed = 2;
    if ((flags & kComputed) != 0) return;
    // Operands first, without recursion. A node is marked before its
    // operands, so a model that names itself meets a node whose bit 0 is
    // still clear: a cycle counts as not empty.
    struct Step {
        VXMLElement* node;
        bool expanded;
    };
    std::vector<Step> work{{this, false}};
    while (!work.empty()) {
        Step& step = work.back();
        VXMLElement* node = step.node;
        if (step.expanded) {
            work.pop_back();
            node->flags = kComputed | emptyBit(node);
            continue;
        }
        if ((node->flags & kComputed) != 0) {
            work.pop_back();
            continue;
        }
        step.expanded = true;
        node->flags = kComputed;
        for (VXMLElement* operand : {node->right, node->left})
            if (operand != nullptr && (operand->flags & kComputed) == 0)
                work.push_back({operand, false});
    }
}

// ---- declarations ----

VXMLElement* VXMLParser::get_element(const char* elementName) {
    return elements_->find(elementName);
}

XMLEntity* VXMLParser::get_entity(const char* entityName) { return entities_->find(entityName); }

VXMLElement* VXMLParser::get_add_element(const char* elementName, ElementType kind) {
    if (VXMLElement* found = get_element(elementName)) return found;
    VXMLElement* made = new VXMLElement(VunString(elementName), kind);
    elements_->Insert(made);
    return made;
}

void VXMLParser::set_flags() {
    for (int i = 0; i < elements_->count; ++i) elements_->item(i)->set_flags();
}

void VXMLParser::discard(VXMLElement* node) {
    if (node != nullptr && node->refs == 0) {
        node->addRef();
        node->release();
    }
}

int VXMLParser::get_att_type_by_name(const char* typeName) {
    static const char* const kTypes[] = {"CDATA",   "",         "ID",     "IDREF",   "IDREFS",
                                         "NMTOKEN", "NMTOKENS", "ENTITY", "ENTITYS", "NOTATION"};
    for (int i = 0; i < 10; ++i)
        if (kTypes[i][0] != '\0' && std::strcmp(kTypes[i], typeName) == 0) return i + 1;
    return 0;
}

bool VXMLParser::parse_dtd(bool firstPass) {
    if (firstPass && !preprocess_entities()) return false;
    getLexem();
    while (kind_ != XmlLexKind::End && !isChar(']')) {
        if (isChar('<') && nextRawChar() == '!') {
            getLexem();
            getLexem();
            bool ok = true;
            if (isName("ELEMENT")) {
                getLexem();
                ok = element();
            } else if (isName("ATTLIST")) {
                getLexem();
                ok = attlist();
            } else if (isName("ENTITY")) {
                getLexem();
                ok = entity(false);
            } else {
                continue;  // the keyword is stepped over as any other lexeme
            }
            if (!ok) return false;
            continue;
        }
        getLexem();
    }
    set_flags();
    return !unterminated_;
}

bool VXMLParser::preprocess_entities() {
    // Declarations are read from the current lexeme on, to the end of the
    // text or, in a document's internal subset, to its ']': references to
    // parameter entities are replaced there only, never in the document's
    // content. A DTD text that does not name ENTITY declares none.
    const LexMark start = tokenStart_;
    const char* text = lexer_->source();
    int end = lexer_->length();
    const bool mayDeclare =
        inSubset_ ||
        memmem(text + start.pos, static_cast<size_t>(end - start.pos), "ENTITY", 6) != nullptr;
    if (mayDeclare) {
        setMark(start);
        kind_ = XmlLexKind::End;
        getLexem();
        while (kind_ != XmlLexKind::End) {
            if (inSubset_ && isChar(']')) {
                end = lexer_->position() - 1;
                break;
            }
            if (isChar('<') && nextRawChar() == '!') {
                getLexem();
                getLexem();
                if (isName("ENTITY")) {
                    getLexem();
                    if (!entity(true)) return false;
                }
                continue;
            }
            getLexem();
        }
    }
    VunString substituted;
    bool replaced = false;
    const VunString part(text + start.pos, end - start.pos);
    if (!subst_entities(part, substituted, &replaced)) return false;
    if (replaced) {
        // The whole text is read again from its start: the DTD parse steps
        // over everything that is no declaration.
        VunString whole(text, start.pos);
        whole += substituted;
        whole += VunString(text + end, lexer_->length() - end);
        text_ = whole;
        restart();
    } else {
        // Nothing was replaced: reading on from where the declarations began
        // reads what a new start would.
        setMark(start);
        tokenStart_ = start;
    }
    return true;
}

bool VXMLParser::subst_entities(const VunString& text, VunString& out, bool* replaced) {
    const char* bytes = text.cs();
    const int length = text.length();
    int copied = 0;  // bytes of `text` already in `out`; 0 while nothing was replaced
    for (int i = 0; i < length;) {
        const void* next = std::memchr(bytes + i, '%', static_cast<size_t>(length - i));
        if (next == nullptr) break;
        i = static_cast<int>(static_cast<const char*>(next) - bytes);
        int end = i + 1;
        while (end < length && isEntityNameChar(bytes[end])) ++end;
        if (end == i + 1 || end >= length || bytes[end] != ';') {
            i = end;
            continue;
        }
        const VunString entityName(bytes + i + 1, end - i - 1);
        const XMLEntity* found = get_entity(entityName.cs());
        if (found == nullptr) return report("unknown entity '%s'\n", entityName.cs());
        expanded_ += found->value.length();
        if (expanded_ > kXmlMaxExpansion)
            return report("entity expansion exceeds %d bytes\n",
                          static_cast<int>(kXmlMaxExpansion));
        if (copied == 0) out = VunString("");
        out.quickAdd(bytes + copied, i - copied);
        out.quickAdd(found->value.cs(), found->value.length());
        i = copied = end + 1;
    }
    if (replaced != nullptr) *replaced = copied > 0;
    if (copied == 0) {
        out = text;
        return true;
    }
    out.quickAdd(bytes + copied, length - copied);
    return true;
}

bool VXMLParser::entity(bool firstPass) {
    int parameter = 0;
    if (isChar('%')) {
        parameter = 1;
        getLexem();
    }
    const VunString entityName = lexText_;
    if (firstPass && get_entity(entityName.cs()) != nullptr)
        return report("entity '%s' already exists\n", entityName.cs());
    getLexem();
    if (isName("SYSTEM") || isName("PUBLIC")) {
        // An external entity is not read: its literals (and a notation
        // after NDATA) are stepped over and the name stays undeclared, so
        // that a reference to it is refused as unknown.
        // An unread parameter entity may hold declarations: the DTD is not
        // all there.
        if (parameter != 0) externalUnread_ = true;
        const int literals = isName("PUBLIC") ? 2 : 1;
        getLexem();
        for (int i = 0; i < literals && kind_ == XmlLexKind::String; ++i) getLexem();
        if (isName("NDATA")) {
            getLexem();
            getLexem();
        }
        if (!isChar('>')) return report("'%c' expected\n", '>');
        getLexem();
        return true;
    }
    if (kind_ != XmlLexKind::String) return report("entity values expected\n");
    if (firstPass) {
        // Character references in the value are replaced now, references
        // to general entities where the entity is used.
        VunString substituted;
        if (!subst_entities(lexText_, substituted)) return false;
        VunString value("");
        if (!appendDecoded(value, substituted.cs(), substituted.length(), DecodeMode::EntityValue))
            return false;
        entities_->Insert(new XMLEntity{parameter, entityName, value});
    }
    getLexem();
    if (!isChar('>')) return report("'%c' expected\n", '>');
    getLexem();
    return true;
}

bool VXMLParser::element() {
    const VunString elementName = lexText_;
    getLexem();
    VXMLElement* model = elem_body();
    if (model == nullptr) return false;
    if (!isChar('>')) {
        discard(model);
        return report("'%c' expected\n", '>');
    }
    getLexem();
    VXMLElement* node = model;
    if (model->isNamed()) {
        node = new VXMLElement(VunString(""), ElementType::Reference);
        node->setOperands(model, nullptr);
    }
    if (VXMLElement* existing = get_element(elementName.cs())) {
        // Every model that names the element shares this one declaration.
        existing->kind = node->kind;
        existing->setOperands(node->left, node->right);
        discard(node);
    } else {
        node->name = elementName;
        elements_->Insert(node);
    }
    return true;
}

VXMLElement* VXMLParser::elem_body() {
    // Particles and their separators, joined from the right afterwards so
    // that a long list costs no recursion.
    std::vector<VXMLElement*> parts;
    std::vector<char> separators;
    for (;;) {
        VXMLElement* part = e();
        if (part == nullptr) {
            for (VXMLElement* p : parts) discard(p);
            return nullptr;
        }
        parts.push_back(part);
        if (!isChar(',') && !isChar('|')) break;
        separators.push_back(char_);
        getLexem();
    }
    VXMLElement* joined = parts.back();
    for (int i = static_cast<int>(parts.size()) - 2; i >= 0; --i) {
        VXMLElement* node =
            new VXMLElement(VunString(""), separators[size_t(i)] == ',' ? ElementType::Sequence
                                                                        : ElementType::Choice);
        node->setOperands(parts[size_t(i)], joined);
        joined = node;
    }
    return joined;
}

VXMLElement* VXMLParser::e() {
    VXMLElement* part = nullptr;
    if (isChar('(')) {
        if (!enterLevel(false)) return nullptr;
        getLexem();
        part = elem_body();
        leaveLevel(false);
        if (part == nullptr) return nullptr;
        if (!isChar(')')) {
            discard(part);
            report("'%c' expected\n", ')');
            return nullptr;
        }
    } else if (isChar('#')) {
        getLexem();
        if (!isName("PCDATA")) {
            report("unknown token '%s' after '#'\n", lexText_.cs());
            return nullptr;
        }
        part = new VXMLElement(VunString(""), ElementType::Pcdata);
    } else if (isName("ANY")) {
        part = new VXMLElement(VunString(""), ElementType::Any);
    } else if (isName("EMPTY")) {
        part = new VXMLElement(VunString(""), ElementType::Empty);
    } else if (kind_ == XmlLexKind::Name) {
        // A name never declared takes character data only.
        part = get_add_element(lexText_.cs(), ElementType::Pcdata);
    } else {
        return nullptr;
    }
    getLexem();
    ElementType repeat = ElementType::Undeclared;
    if (isChar('*'))
        repeat = ElementType::ZeroOrMore;
    else if (isChar('+'))
        repeat = ElementType::OneOrMore;
    else if (isChar('?'))
        repeat = ElementType::Optional;
    if (repeat != ElementType::Undeclared) {
        VXMLElement* wrapped = new VXMLElement(VunString(""), repeat);
        wrapped->setOperands(part, nullptr);
        part = wrapped;
        getLexem();
    }
    return part;
}

bool VXMLParser::attlist() {
    const VunString elementName = lexText_;
    getLexem();
    VXMLElement* declaration = get_element(elementName.cs());
    if (declaration == nullptr) return report("element '%s' does not exist\n", elementName.cs());
    for (;;) {
        const VunString attName = lexText_;
        getLexem();
        int type = kAttEnumeration;
        if (isChar('(')) {
            while (!isChar(')')) {
                if (kind_ == XmlLexKind::End) return report("')' expected\n");
                getLexem();
            }
        } else {
            type = get_att_type_by_name(lexText_.cs());
            if (type == 0)
                return report("unknown type '%s' of attribute '%s'\n", lexText_.cs(), attName.cs());
        }
        getLexem();
        int defaultKind = kAttDefaultValue;
        if (isChar('#')) {
            getLexem();
            const VunString keyword = lexText_;
            getLexem();
            if (keyword.equals("DEFAULT")) {
                getLexem();
                defaultKind = kAttRequired;
            } else if (keyword.equals("REQUIRED")) {
                defaultKind = kAttRequired;
            } else if (keyword.equals("IMPLIED")) {
                defaultKind = kAttImplied;
            } else if (keyword.equals("FIXED")) {
                getLexem();
                defaultKind = kAttFixed;
            } else {
                return report("wrong attribute default value '%s'\n", keyword.cs());
            }
        } else if (isChar('>')) {
            defaultKind = kAttRequired;
        } else {
            getLexem();
        }
        if (declaration->attlist == nullptr) declaration->attlist = std::make_unique<XMLAttlist>();
        XMLAttribute* att = new XMLAttribute{type, defaultKind, attName};
        if (declaration->attlist->Insert(att) < 0) delete att;  // a name declared twice
        if (isChar('>')) {
            getLexem();
            return true;
        }
        if (kind_ == XmlLexKind::End) return report("'%c' expected\n", '>');
    }
}

// ---- tags ----

bool VXMLParser::open_tag(VXMLElement*& declaration, bool& isEmpty, VXMLNode* parent,
                          VXMLNode*& element, VXMLElement* expected, bool report) {
    element = nullptr;
    if (!isChar('<')) return false;
    getLexem();
    // Anything but a name after '<' (a CDATA section, a processing
    // instruction) starts no element.
    if (kind_ != XmlLexKind::Name) return false;
    const VunString tagName = lexText_;
    declaration = get_element(tagName.cs());
    if (declaration == nullptr && lax_)
        declaration = get_add_element(tagName.cs(), ElementType::Any);
    if (declaration == nullptr) {
        if (!report) return false;
        abort_ = true;
        return this->report("unknown element '%s'\n", tagName.cs());
    }
    if (expected != nullptr && expected != declaration) return false;
    // The node shares its declaration's name, so that a document of many
    // elements of few names holds each name once.
    if (parent->kind == kXmlNodeRoot) {
        element = parent;
        element->name = declaration->name;
    } else {
        element = parent->newInstance(declaration->name);
    }
    element->kind = kXmlNodeElement;
    getLexem();
    bool ok = parse_attlist(declaration, isEmpty, element);
    if (!ok) abort_ = true;
    if (ok && isChar('>'))
        getLexem();
    else
        ok = false;
    if (!ok && element != parent) {
        element->dispose();
        element = nullptr;
    }
    return ok;
}

bool VXMLParser::parse_attlist(VXMLElement* declaration, bool& isEmpty, VXMLNode* node) {
    isEmpty = false;
    const bool emptyAllowed = declaration->kind == ElementType::Empty ||
                              declaration->kind == ElementType::Any || declaration->mayBeEmpty();
    if (!lax_ && !declaration->hasAttributes()) {
        // No attribute to read; an empty-element tag is still accepted
        // where the content may be empty.
        if (isChar('/') && emptyAllowed) {
            getLexem();
            isEmpty = true;
        }
        return true;
    }
    // Names met for the first time in a lax document join the declaration
    // when the tag ends (or fails), all at once: inserted one by one into
    // the sorted list, an element of 160,000 attributes took 20 s.
    struct NewNames {
        XMLAttlist* list = nullptr;
        std::vector<XMLAttribute*> added;
        std::unordered_map<std::string_view, XMLAttribute*> byName;
        ~NewNames() {
            if (list != nullptr) list->addAll(added);
        }
    };
    NewNames newNames;
    while (!isChar('>') && kind_ != XmlLexKind::End) {
        if (isChar('/') && emptyAllowed) {
            getLexem();
            isEmpty = true;
            break;
        }
        VunString attName = lexText_;
        getLexem();
        XMLAttlist* list = declaration->attlist.get();
        const XMLAttribute* declared = list != nullptr ? list->find(attName.cs()) : nullptr;
        if (declared == nullptr && !newNames.byName.empty()) {
            const auto found = newNames.byName.find(std::string_view(attName.cs()));
            if (found != newNames.byName.end()) declared = found->second;
        }
        if (declared == nullptr) {
            if (!lax_)
                return report("element '%s' has not attribute '%s'\n", declaration->name.cs(),
                              attName.cs());
            if (list == nullptr) {
                declaration->attlist = std::make_unique<XMLAttlist>();
                list = declaration->attlist.get();
            }
            newNames.list = list;
            auto* att = new XMLAttribute{kAttCdata, kAttDefaultValue, attName};
            newNames.added.push_back(att);
            newNames.byName.emplace(std::string_view(att->name.cs()), att);
        } else {
            // The attribute list of the node shares the declared name.
            attName = declared->name;
        }
        if (!isChar('=')) return report("'%c' expected\n", '=');
        getLexem();
        if (kind_ != XmlLexKind::String) return report("'%c' expected\n", '"');
        VunString value;
        if (!attributeValue(declared != nullptr ? declared->type : kAttCdata, value)) return false;
        // Attributes stand apart: a value runs up to the first quote of its
        // own kind, so "a\"b" is the value a\ and a stray b.
        if (const int n = nameLength(lexer_->position()))
            return report("white space expected before '%s'\n",
                          VunString(lexer_->source() + lexer_->position(), n).cs());
        getLexem();
        node->addAttribute(attName, value);
        if (declaration->kind == ElementType::Empty && isChar('/')) {
            getLexem();
            isEmpty = true;
            break;
        }
    }
    if (XMLAttlist* list = declaration->attlist.get()) {
        list->addAll(newNames.added);
        for (int i = 0; i < list->count; ++i) {
            const XMLAttribute* att = list->item(i);
            if (att->defaultKind == kAttRequired && !node->hasAttribute(att->name))
                return report("#REQUIRED attribute '%s' of element '%s' is missing\n",
                              att->name.cs(), declaration->name.cs());
        }
    }
    return true;
}

bool VXMLParser::close_tag(VXMLElement* declaration) {
    if (!isChar('<')) return report("'%c' expected\n", '<');
    getLexem();
    if (!isChar('/')) return report("'%c' expected\n", '/');
    getLexem();
    if (!lexText_.equals(declaration->name))
        return report("close tag name mismatch ['%s' vs '%s']\n", lexText_.cs(),
                      declaration->name.cs());
    getLexem();
    if (!isChar('>')) return report("'%c' expected\n", '>');
    getLexem();
    return true;
}

// ---- content models ----

bool VXMLParser::parse_xml_element_body(VXMLNode* node, VXMLElement* declaration,
                                        VXMLElement* closing, bool flag) {
    // Right operands of sequences and choices are followed in this loop, so
    // a long list is no deep recursion.
    for (;;) {
        if (abort_) return false;
        switch (declaration->kind) {
        case ElementType::Empty: return true;
        case ElementType::Any:
        case ElementType::Pcdata: {
            const bool textOnly = declaration->kind == ElementType::Pcdata;
            if (!parse_any_or_pcdata(node, closing, textOnly, flag)) return false;
            getLexem();
            return true;
        }
        case ElementType::Sequence:
            if (!parse_branch(node, declaration->left, closing, flag)) return false;
            if (declaration->right->isNamed())
                return parse_branch(node, declaration->right, closing, flag);
            declaration = declaration->right;
            continue;
        case ElementType::Choice: {
            if (VXMLElement* chosen = find_branch(declaration))
                return parse_branch(node, chosen, closing, flag);
            pushPos(node);
            if (parse_branch(node, declaration->left, closing, flag)) {
                popPosDummy();
                return true;
            }
            popPos();
            if (declaration->right->isNamed())
                return parse_branch(node, declaration->right, closing, flag);
            declaration = declaration->right;
            continue;
        }
        case ElementType::ZeroOrMore:
            // Mixed content is text and the listed elements in any order.
            if (isMixedChoice(declaration->left)) {
                if (!parse_any_or_pcdata(node, closing, false, flag, declaration->left))
                    return false;
                getLexem();
                return true;
            }
            return parse_branch_times(node, declaration->left, closing, 0, -1, flag);
        case ElementType::OneOrMore:
            return parse_branch_times(node, declaration->left, closing, 1, -1, flag);
        case ElementType::Optional:
            return parse_branch_times(node, declaration->left, closing, 0, 1, flag);
        case ElementType::Reference: return parse_xml_element(node, declaration->left, false);
        case ElementType::Undeclared: return report("element '%s' in unknown\n", node->name.cs());
        }
        return report("Internal error: unknown node type '%d'\n",
                      static_cast<int>(declaration->kind));
    }
}

bool VXMLParser::parse_branch(VXMLNode* node, VXMLElement* part, VXMLElement* closing, bool flag) {
    if (part->isNamed()) return parse_xml_element(node, part, flag);
    if (!enterLevel(false)) return false;
    const bool ok = parse_xml_element_body(node, part, closing, flag);
    leaveLevel(false);
    return ok;
}

bool VXMLParser::parse_branch_times(VXMLNode* node, VXMLElement* part, VXMLElement* closing,
                                    int min, int max, bool flag) {
    int done = 0;
    for (; done < min; ++done)
        if (!parse_branch(node, part, closing, flag)) return false;
    while (max < 0 || done < max) {
        if (isChar('<') && nextRawChar() == '/') break;  // an end tag follows
        const int before = tokenStart_.pos;
        pushPos(node);
        if (!parse_branch(node, part, closing, flag)) {
            popPos();
            break;
        }
        popPosDummy();
        ++done;
        // A try that read nothing would succeed forever.
        if (tokenStart_.pos == before) break;
    }
    return true;
}

bool VXMLParser::isMixedChoice(const VXMLElement* model) {
    if (model == nullptr) return false;
    if (model->kind == ElementType::Pcdata) return !model->isNamed();
    return model->kind == ElementType::Choice && model->left != nullptr &&
           model->left->kind == ElementType::Pcdata && !model->left->isNamed();
}

bool VXMLParser::mixedAllows(const VXMLElement* model, const VXMLElement* declaration) {
    // (#PCDATA | a | b) is the choice of #PCDATA and the choice of a and b.
    for (const VXMLElement* part = model; part != nullptr;) {
        if (part->kind != ElementType::Choice) return part == declaration;
        if (part->left == declaration) return true;
        part = part->right;
    }
    return false;
}

VXMLElement* VXMLParser::find_branch(VXMLElement* declaration) {
    VXMLElement* ahead = get_current_element();
    if (ahead == nullptr) return nullptr;
    if (declaration->left == ahead) return ahead;
    if (declaration->right == ahead) return ahead;
    return nullptr;
}

VXMLElement* VXMLParser::get_current_element() {
    if (!isChar('<')) return nullptr;
    // Looks at the name after '<' without moving the lexer (a comment there
    // leaves the choice to trying).
    const Scaner::ReadState saved = lexer_->readState();
    lexer_->skipSpaces();
    const int pos = lexer_->position();
    const int n = nameLength(pos);
    lexer_->setReadState(saved);
    if (n == 0) return nullptr;
    return get_element(VunString(lexer_->source() + pos, n).cs());
}
