// The XML parser: lexing over the markup scanner, saved positions, the
// prolog (header, DOCTYPE, external DTD files) and the document body.
#include "xml/xmlparser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/descriptorcloser.h"
#include "base/vundir.h"
#include "base/vunmessages.h"
#include "values/callframe.h"
#include "values/intvalues.h"
#include "values/scaner.h"
#include "values/values.h"
#include "xml/vunxml.h"

namespace {

// Most element and content-model levels that one parse keeps open at once
// (each costs a few stack frames): room for the deepest document with a few
// nested models on every level.
constexpr int kMaxFrames = 3 * kXmlMaxDepth;

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Bytes that begin and continue a name, as the markup scanner reads them.
bool isNameStart(char c) { return isLetter(c) || c == '_' || c == ':'; }
bool isNameChar(char c) {
    return isLetter(c) || isDigit(c) || c == '.' || c == ':' || c == '_' || c == '-';
}

// True when `name` holds a ".." step ("a/../b", "..", "a/..").
bool hasParentStep(const char* name) {
    for (const char* p = name; (p = std::strstr(p, "..")) != nullptr; p += 2) {
        const bool starts = p == name || p[-1] == '/';
        const bool ends = p[2] == '\0' || p[2] == '/';
        if (starts && ends) return true;
    }
    return false;
}

// The resolved path of `path`, or empty when it does not resolve.
std::string realPathOf(const char* path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path, nullptr), &std::free);
    return real != nullptr ? std::string(real.get()) : std::string();
}

// True when `path`, once links are resolved, lies inside `folder`. A path
// that does not resolve (a missing file) counts as inside: reading it then
// fails like any missing file.
bool staysInside(const char* path, const char* folder) {
    const std::string real = realPathOf(path);
    if (real.empty()) return true;
    std::string base = realPathOf(folder);
    if (base.empty()) return false;
    if (real == base) return true;
    if (base.back() != '/') base += '/';
    return real.compare(0, base.size(), base) == 0;
}

// True when `text` begins as a DTD does, after blanks and a byte-order
// mark: with markup declarations ("<!"), a text declaration or processing
// instruction ("<?"), or nothing at all.
bool beginsAsDtd(const VunString& text) {
    const char* p = text.cs();
    if (std::strncmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    return *p == '\0' || (p[0] == '<' && (p[1] == '!' || p[1] == '?'));
}

}  // namespace

long xmlMaxFileSize() {
    const Value* v = rootSetting("misc.xml_max_size");
    const long n = v != nullptr && v->type() == VTInteger ? integerOperand(v) : 0;
    return n > 0 ? n : kXmlMaxFileSize;
}

bool xmlDtdAnyPath() {
    const Value* v = rootSetting("misc.xml_dtd_any_path");
    return v != nullptr && (v->type() == VTLogical || v->type() == VTInteger) &&
           integerOperand(v) != 0;
}

VXMLParser::VXMLParser(const VunString& text, const VunString& textName, XMLElements* givenElements,
                       XMLEntities* givenEntities)
    : text_(text.isNull() ? VunString("") : text), name_(textName) {
    // The lexer reads the parser's own copy of the text in place.
    lexer_ = std::make_unique<Scaner>(text_.cs(), nullptr, true, MarkupSyntax);
    elements_ = givenElements != nullptr ? givenElements : new XMLElements();
    ownsElements_ = givenElements == nullptr;
    entities_ = givenEntities != nullptr ? givenEntities : new XMLEntities();
    ownsEntities_ = givenEntities == nullptr;
    stack_.reserve(10);
}

VXMLParser::~VXMLParser() {
    if (ownsElements_) delete elements_;
    if (ownsEntities_) delete entities_;
}

XMLElements* VXMLParser::takeElements() {
    ownsElements_ = false;
    return elements_;
}

XMLEntities* VXMLParser::takeEntities() {
    ownsEntities_ = false;
    return entities_;
}

void VXMLParser::adoptCollections(VXMLParser& other) {
    if (ownsElements_) delete elements_;
    if (ownsEntities_) delete entities_;
    elements_ = other.takeElements();
    entities_ = other.takeEntities();
    ownsElements_ = ownsEntities_ = true;
}

bool VXMLParser::report(const char* format, ...) {
    std::string message = "XML(line=" + std::to_string(lexer_->line()) + "): ";
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        const size_t head = message.size();
        message.resize(head + static_cast<size_t>(n) + 1);
        std::vsnprintf(&message[head], static_cast<size_t>(n) + 1, format, again);
        message.resize(head + static_cast<size_t>(n));
    }
    va_end(again);
    return vun_wrer("%s", message.c_str());
}

// ---- lexing ----

VXMLParser::LexMark VXMLParser::mark() const {
    const Scaner::ReadState s = lexer_->readState();
    return {s.pos, s.line, s.column, s.lineStart, s.prevLineStart};
}

void VXMLParser::setMark(const LexMark& m) {
    lexer_->setReadState({m.pos, m.pos, m.line, m.column, m.lineStart, m.prevLineStart});
}

void VXMLParser::moveTo(int pos) {
    Scaner::ReadState s = lexer_->readState();
    if (pos <= s.pos) return;
    const char* text = lexer_->source();
    const char* p = text + s.pos;
    const char* end = text + pos;
    bool newLine = false;
    while (const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p))) {
        ++s.line;
        s.prevLineStart = s.lineStart;
        s.lineStart = static_cast<const char*>(nl) + 1;
        p = s.lineStart;
        newLine = true;
    }
    s.column = newLine ? static_cast<int>(end - s.lineStart) + 1 : s.column + (pos - s.pos);
    s.pos = s.tokenStart = pos;
    lexer_->setReadState(s);
}

void VXMLParser::restart() {
    lexer_->Reset(text_.cs(), true);
    kind_ = XmlLexKind::End;
    tokenStart_ = mark();
}

void VXMLParser::setLexText(const char* bytes, int n) {
    if (lexText_.isUnlinked()) {
        lexText_.resize(n);
        std::memcpy(lexText_.chars(), bytes, static_cast<size_t>(n));
    } else {
        lexText_ = VunString(bytes, n);
    }
}

int VXMLParser::nameLength(int pos) const {
    const char* text = lexer_->source();
    const int length = lexer_->length();
    if (pos >= length || !isNameStart(text[pos])) return 0;
    int end = pos + 1;
    while (end < length && isNameChar(text[end])) ++end;
    return end - pos;
}

bool VXMLParser::getLexem() {
    const bool afterTag = isChar('>');
    tokenStart_ = mark();
    bool failed = false;
    for (;;) {
        const int spaces = lexer_->skipSpaces();
        const int comment = lexer_->skipComments(failed);
        if (failed) {
            kind_ = XmlLexKind::End;
            return true;
        }
        if (spaces == 0 && comment == 0) break;
    }
    const int pos = lexer_->position();
    const char* text = lexer_->source();
    // Names are read here: the scanner's token buffer keeps only short
    // names, and XML names have no length limit.
    if (const int n = nameLength(pos)) {
        setLexText(text + pos, n);
        moveTo(pos + n);
        kind_ = XmlLexKind::Name;
        return true;
    }
    // Character data right after a tag may begin with an apostrophe that
    // no apostrophe closes on its line: that is text, not a broken quoted
    // string, so it is taken as a character and nothing is reported.
    if (afterTag && lexer_->charAt(pos) == '\'') {
        int i = pos + 1;
        while (i < lexer_->length() && text[i] != '\n' &&
               (text[i] != '\'' || lexer_->charAt(i + 1) == '\''))
            i += text[i] == '\'' ? 2 : 1;
        if (i < lexer_->length() && text[i] == '\n') {
            moveTo(pos + 1);
            kind_ = XmlLexKind::Char;
            char_ = '\'';
            return true;
        }
    }
    const char* token = lexer_->getNext();
    if (token == nullptr || token[0] == '\0') {
        kind_ = XmlLexKind::End;
    } else if (token[0] == '"' || token[0] == '\'') {
        const int n = static_cast<int>(std::strlen(token));
        setLexText(token + 1, n >= 2 ? n - 2 : 0);
        kind_ = XmlLexKind::String;
    } else if (Scaner::singleDivsTab[static_cast<unsigned char>(token[0])] != 0) {
        kind_ = XmlLexKind::Char;
        char_ = token[0];
    } else {
        setLexText(token, static_cast<int>(std::strlen(token)));
        kind_ = XmlLexKind::Name;
    }
    return true;
}

VunString VXMLParser::AsString() const {
    switch (kind_) {
    case XmlLexKind::Name:
    case XmlLexKind::String: return lexText_;
    case XmlLexKind::Char: return VunString::fromChar(char_);
    case XmlLexKind::End: break;
    }
    return VunString("");
}

bool VXMLParser::isName(const char* word) const {
    return kind_ == XmlLexKind::Name && std::strcmp(lexText_.cs(), word) == 0;
}

char VXMLParser::nextRawChar() const { return lexer_->charAt(lexer_->position()); }

void VXMLParser::pushPos(VXMLNode* node) {
    stack_.push_back({kind_, lexText_, char_, mark(), tokenStart_, node,
                      node != nullptr ? node->childCount() : 0});
}

void VXMLParser::popPos() {
    SavedPos& saved = stack_.back();
    kind_ = saved.kind;
    lexText_ = saved.text;
    char_ = saved.ch;
    setMark(saved.after);
    tokenStart_ = saved.start;
    // A failed try leaves none of its children behind.
    if (saved.node != nullptr) saved.node->cutChildren(saved.children);
    stack_.pop_back();
}

void VXMLParser::popPosDummy() { stack_.pop_back(); }

bool VXMLParser::enterLevel(bool element) {
    if ((element && depth_ >= kXmlMaxDepth) || frames_ >= kMaxFrames)
        return report("elements nested deeper than %d levels\n", kXmlMaxDepth);
    if (element) ++depth_;
    ++frames_;
    return true;
}

void VXMLParser::leaveLevel(bool element) {
    if (element) --depth_;
    --frames_;
}

// ---- the document ----

bool VXMLParser::parse_xml(VXMLNode* root, bool mustDeclare) {
    getLexem();
    if (mustDeclare) {
        VunString version;
        if (isChar('<') && nextRawChar() == '?' && !parse_xml_header(version))
            return report("xml header not found\n");
        if (!parse_xml_doctype()) return report("DOCTYPE not found\n");
    }
    const bool ok = parse_xml_elements(root);
    if (kind_ == XmlLexKind::End) return ok;
    return report("unexpected token '%s'\n", AsString().cs());
}

bool VXMLParser::parse_xml_header(VunString& version) {
    version = "1.0";
    if (!isChar('<') || nextRawChar() != '?') return true;
    getLexem();  // '?'
    getLexem();
    if (!isName("xml")) return report("'%s' expected\n", "xml");
    getLexem();
    if (!isName("version")) return report("'%s' expected\n", "version");
    getLexem();
    if (!isChar('=')) return report("'%c' expected\n", '=');
    getLexem();
    version = lexText_;
    getLexem();
    if (isName("encoding")) {
        getLexem();
        if (!isChar('=')) return report("'%c' expected\n", '=');
        getLexem();
        getLexem();
    }
    if (!isChar('?')) return report("'%c' expected\n", '?');
    getLexem();
    if (!isChar('>')) return report("'%c' expected\n", '>');
    getLexem();
    return true;
}

bool VXMLParser::parse_xml_doctype() {
    if (!isChar('<') || nextRawChar() != '!') {
        lax_ = true;
        return true;
    }
    getLexem();  // '!'
    getLexem();
    if (!isName("DOCTYPE")) return report("'%s' expected\n", "DOCTYPE");
    getLexem();
    const VunString documentName =
        kind_ == XmlLexKind::Name || kind_ == XmlLexKind::String ? lexText_ : VunString("");
    if (documentName.isEmpty()) return report("document name missing\n");
    getLexem();
    if (!parse_external_ID()) return false;
    if (!isChar('[')) {
        get_add_element(documentName.cs(), ElementType::Any);
        lax_ = true;
    } else {
        getLexem();
        if (!parse_dtd(true)) return false;
        if (!isChar(']')) return report("'%c' expected\n", ']');
        getLexem();
    }
    if (!isChar('>')) return report("'%c' expected\n", '>');
    getLexem();
    if (get_element(documentName.cs()) == nullptr)
        return report("DTD does not contain element '%s'\n", documentName.cs());
    return true;
}

bool VXMLParser::parse_external_ID() {
    if (isName("SYSTEM")) {
        getLexem();
        const VunString fileName = lexText_;
        if (!parse_external_dtd(fileName)) return false;
        getLexem();
    } else if (isName("PUBLIC")) {
        // The public literal and the system literal after it are stepped
        // over; nothing is fetched.
        getLexem();
        for (int i = 0; i < 2 && kind_ == XmlLexKind::String; ++i) getLexem();
    }
    return true;
}

bool VXMLParser::readDtdFile(const VunString& path, VunString& out) {
    // Non-blocking, so that opening a FIFO does not wait for a writer; only
    // regular files of bounded size are read.
    const int fd = ::open(path.cs(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    DescriptorCloser closer(fd);
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > xmlMaxFileSize())
        return false;
    std::string bytes(static_cast<size_t>(info.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, &bytes[done], bytes.size() - done);
        if (n < 0) return false;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    out = VunString(bytes.data(), static_cast<int>(done));
    return true;
}

bool VXMLParser::parse_external_dtd(const VunString& fileName) {
    // The name is the document's to give, so it reaches no further than the
    // document's folder (the current one for a document without a folder).
    VunString folder;
    VunDir::fileNameWExt(name_, &folder);
    const bool absolute = fileName.cs()[0] == '/';
    const VunString path = absolute || folder.isEmpty() ? fileName : folder + "/" + fileName;
    if (!xmlDtdAnyPath() && (absolute || hasParentStep(fileName.cs()) ||
                             !staysInside(path.cs(), folder.isEmpty() ? "." : folder.cs())))
        return report(
            "DTD file '%s' is outside the document's folder "
            "(misc.xml_dtd_any_path allows it)\n",
            fileName.cs());
    VunString text;
    if (!readDtdFile(path, text)) return report("can not open file '%s'\n", fileName.cs());
    if (!beginsAsDtd(text)) return report("file '%s' is not a DTD\n", fileName.cs());
    VXMLParser dtd(text, fileName, nullptr, nullptr);
    const bool ok = dtd.parse_dtd(true);
    adoptCollections(dtd);
    return ok;
}

bool VXMLParser::parse_xml_elements(VXMLNode* node) {
    do {
        if (!parse_xml_element(node, nullptr, false)) return false;
    } while (kind_ != XmlLexKind::End);
    return true;
}

bool VXMLParser::parse_xml_element(VXMLNode* node, VXMLElement* expected, bool flag) {
    if (!enterLevel(true)) return false;
    VXMLElement* declaration = nullptr;
    bool isEmpty = false;
    VXMLNode* element = nullptr;
    bool ok = open_tag(declaration, isEmpty, node, element, expected, true);
    if (ok && !isEmpty) ok = parse_xml_element_body(element, declaration, declaration, flag);
    // The element's node joins the tree once its content was read; a new
    // node whose content failed is freed.
    if (element != nullptr && element != node) {
        if (ok)
            node->addChild(element);
        else
            element->dispose();
    }
    if (ok && !isEmpty) ok = close_tag(declaration);
    leaveLevel(true);
    return ok;
}

void VXMLParser::appendText(VunString& out, int from, int to) const {
    if (to <= from) return;
    const char* bytes = lexer_->source() + from;
    const int n = to - from;
    if (out.isUnlinked())
        out.quickAdd(bytes, n);
    else if (out.isEmpty())
        out = VunString(bytes, n);
    else
        out += VunString(bytes, n);
}

bool VXMLParser::skipContentComment(int& pos) {
    moveTo(pos);
    bool failed = false;
    lexer_->skipComments(failed);
    pos = lexer_->position();
    return !failed;
}

bool VXMLParser::parse_any_or_pcdata(VXMLNode* node, VXMLElement* closing, bool textOnly,
                                     bool flag) {
    if (abort_) return false;
    const char* text = lexer_->source();
    const int length = lexer_->length();
    const char* closeName = closing != nullptr ? closing->name.cs() : "";
    const int closeLength = closing != nullptr ? closing->name.length() : 0;
    setMark(tokenStart_);
    int pos = tokenStart_.pos;
    int runStart = pos;
    VunString collected;  // text set aside before a comment
    bool hasChildren = false;
    bool closed = false;
    for (;;) {
        const void* lt = std::memchr(text + pos, '<', static_cast<size_t>(length - pos));
        if (lt == nullptr) {
            pos = length;
            break;
        }
        pos = static_cast<int>(static_cast<const char*>(lt) - text);
        if (lexer_->charAt(pos + 1) == '/') {
            if (closeLength > 0 && pos + 2 + closeLength < length &&
                std::memcmp(text + pos + 2, closeName, static_cast<size_t>(closeLength)) == 0 &&
                text[pos + 2 + closeLength] == '>') {
                closed = true;
                break;
            }
            pos += 2;  // an end tag of another element is text
            continue;
        }
        if (textOnly) break;
        if (length - pos >= 4 && std::memcmp(text + pos, "<!--", 4) == 0) {
            // A comment inside character data is dropped from the text.
            appendText(collected, runStart, pos);
            if (!skipContentComment(pos)) return false;
            runStart = pos;
            continue;
        }
        moveTo(pos);
        getLexem();
        if (!parse_xml_element(node, nullptr, flag)) return false;
        hasChildren = true;
        setMark(tokenStart_);
        pos = runStart = tokenStart_.pos;
        collected = VunString();
    }
    moveTo(pos);
    VunString data = std::move(collected);
    appendText(data, runStart, pos);
    if (!closed && data.isEmpty()) return false;
    if (textOnly) {
        node->kind = kXmlNodeText;
        node->text = data;
    } else if (!data.isEmpty() && !hasChildren) {
        VXMLNode* child = node->newInstance(VunString(""));
        child->kind = kXmlNodeText;
        child->text = data;
        node->addChild(child);
    }
    return true;
}
