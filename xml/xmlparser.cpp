// The XML parser: lexing over the markup scanner, saved positions, the
// prolog (header, DOCTYPE, external DTD files) and the document body.
#include "xml/xmlparser.h"

#include <fcntl.h>
#include <iconv.h>
#include <strings.h>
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
// Bytes of multi-byte UTF-8 characters count as letters: names may hold
// any letter, not only ASCII ones.
bool isNameStart(char c) {
    return isLetter(c) || c == '_' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}
bool isNameChar(char c) { return isNameStart(c) || isDigit(c) || c == '.' || c == '-'; }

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

// Whether the name a declaration gives its encoding names UTF-8 or its
// ASCII subset, whose bytes the tree holds as they are.
bool namesUtf8(const char* name) {
    static const char* const kUtf8[] = {"UTF-8", "UTF8", "US-ASCII", "ASCII"};
    for (const char* known : kUtf8)
        if (strcasecmp(name, known) == 0) return true;
    return false;
}

// True when any of the `n` bytes at `bytes` lies beyond ASCII.
bool beyondAscii(const char* bytes, int n) {
    for (int i = 0; i < n; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return true;
    return false;
}

// How the text of a document in another encoding fared.
enum class Decoded { Done, UnknownEncoding, NotInEncoding };

// The `n` bytes at `bytes`, written in the encoding named `name`, as UTF-8
// in `out`, through the C library's converters (every encoding it knows).
// Encodings whose units are wider than a byte are not taken: a text whose
// declaration was read byte by byte as ASCII is in none of them.
Decoded decodeToUtf8(const char* name, const char* bytes, int n, std::string& out) {
    for (const char* wide :
         {"UTF-16", "UTF-32", "UCS-2", "UCS-4", "UTF16", "UTF32", "UCS2", "UCS4"})
        if (strncasecmp(name, wide, std::strlen(wide)) == 0) return Decoded::UnknownEncoding;
    iconv_t converter = iconv_open("UTF-8", name);
    if (converter == reinterpret_cast<iconv_t>(-1)) return Decoded::UnknownEncoding;
    // A byte becomes at most four in UTF-8.
    out.assign(static_cast<size_t>(n) * 4 + 4, '\0');
    char* in = const_cast<char*>(bytes);
    size_t inLeft = static_cast<size_t>(n);
    char* to = out.data();
    size_t toLeft = out.size();
    const size_t done = iconv(converter, &in, &inLeft, &to, &toLeft);
    // A text that ends within a sequence is no text of the encoding.
    const size_t flushed =
        done == static_cast<size_t>(-1) ? done : iconv(converter, nullptr, nullptr, &to, &toLeft);
    iconv_close(converter);
    if (flushed == static_cast<size_t>(-1) || inLeft != 0) return Decoded::NotInEncoding;
    out.resize(out.size() - toLeft);
    return Decoded::Done;
}

// Appends the `n` bytes at `bytes` to `out`, reusing its buffer when it
// has one of its own.
void appendBytes(VunString& out, const char* bytes, int n) {
    if (n <= 0) return;
    if (out.isUnlinked())
        out.quickAdd(bytes, n);
    else if (out.isEmpty())
        out = VunString(bytes, n);
    else
        out += VunString(bytes, n);
}

// Appends the character `code` in UTF-8.
void appendUtf8(VunString& out, unsigned long code) {
    char bytes[4];
    int n = 0;
    if (code < 0x80) {
        bytes[n++] = static_cast<char>(code);
    } else if (code < 0x800) {
        bytes[n++] = static_cast<char>(0xC0 | (code >> 6));
        bytes[n++] = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        bytes[n++] = static_cast<char>(0xE0 | (code >> 12));
        bytes[n++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        bytes[n++] = static_cast<char>(0xF0 | (code >> 18));
        bytes[n++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | (code & 0x3F));
    }
    appendBytes(out, bytes, n);
}

// Whether `code` is a character a document may hold.
bool isDocumentChar(unsigned long code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// The character that a predefined entity `name` (`n` bytes) stands for, or
// NUL.
char predefinedEntity(const char* name, int n) {
    static const struct {
        const char* name;
        char c;
    } kPredefined[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& entry : kPredefined)
        if (static_cast<int>(std::strlen(entry.name)) == n && std::memcmp(entry.name, name, n) == 0)
            return entry.c;
    return '\0';
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isBlankRun(const char* bytes, int n) {
    for (int i = 0; i < n; ++i)
        if (!isBlank(bytes[i])) return false;
    return true;
}

// Entity levels a reference may open inside one another.
constexpr int kMaxEntityDepth = 64;
// White-space runs kept aside per element before its content counts as
// element-only.
constexpr size_t kMaxPendingBlanks = 256;

}  // namespace

long xmlSizeCap() {
    const Value* v = rootSetting("misc.xml_max_size");
    const long n = v != nullptr && v->type() == VTInteger ? integerOperand(v) : 0;
    return n > 0 ? n : 0;
}

long xmlMaxFileSize() {
    const long cap = xmlSizeCap();
    return cap > 0 && cap < kXmlMaxText ? cap : kXmlMaxText;
}

long xmlMaxDtdSize() {
    const long cap = xmlSizeCap();
    return cap > 0 ? cap : kXmlMaxFileSize;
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
    // No literal follows a '>' in markup: what follows is character data,
    // read from the token-start mark, so a quote there is one character and
    // the text is not searched for its mate.
    const bool afterTag = isChar('>');
    tokenStart_ = mark();
    bool failed = false;
    for (;;) {
        const int spaces = lexer_->skipSpaces();
        int skipped = lexer_->skipComments(failed);
        if (!failed && atProcessingInstruction(lexer_->position())) {
            // Processing instructions carry nothing the tree holds.
            int pos = lexer_->position();
            failed = !skipProcessingInstruction(pos);
            skipped = 1;
        }
        if (failed) {
            unterminated_ = true;
            kind_ = XmlLexKind::End;
            return true;
        }
        if (spaces == 0 && skipped == 0) break;
    }
    const int pos = lexer_->position();
    const int length = lexer_->length();
    const char* text = lexer_->source();
    if (pos >= length) {
        kind_ = XmlLexKind::End;
        return true;
    }
    // Names are read here: the scanner's token buffer keeps only short
    // names, and XML names have no length limit.
    if (const int n = nameLength(pos)) {
        setLexText(text + pos, n);
        moveTo(pos + n);
        kind_ = XmlLexKind::Name;
        return true;
    }
    const char c = text[pos];
    // A literal runs to the next quote of its own kind; a backslash is an
    // ordinary byte and the other quote stands for itself. A quote that
    // nothing closes is one character (character data may hold one).
    if ((c == '"' || c == '\'') && !afterTag) {
        const void* close = std::memchr(text + pos + 1, c, static_cast<size_t>(length - pos - 1));
        if (close != nullptr) {
            const int end = static_cast<int>(static_cast<const char*>(close) - text);
            setLexText(text + pos + 1, end - pos - 1);
            moveTo(end + 1);
            kind_ = XmlLexKind::String;
            return true;
        }
    }
    if (Scaner::singleDivsTab[static_cast<unsigned char>(c)] != 0 || c == '"' || c == '\'') {
        moveTo(pos + 1);
        kind_ = XmlLexKind::Char;
        char_ = c;
        return true;
    }
    if (isDigit(c)) {
        // A number where markup allows none (it is stepped over as a name).
        int end = pos + 1;
        while (end < length && isNameChar(text[end])) ++end;
        setLexText(text + pos, end - pos);
        moveTo(end);
        kind_ = XmlLexKind::Name;
        return true;
    }
    kind_ = XmlLexKind::End;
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
    // An unterminated comment after the document element ends the text
    // too, but the document is not whole.
    if (kind_ == XmlLexKind::End) return ok && !unterminated_;
    return report("unexpected token '%s'\n", AsString().cs());
}

bool VXMLParser::parse_xml_header(VunString& version) {
    version = "1.0";
    if (!isChar('<') || nextRawChar() != '?') return true;
    const int begin = lexer_->position() - 1;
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
    VunString encoding;
    int valueEnd = 0;  // where the encoding's literal ends in the text
    for (const char* word : {"encoding", "standalone"}) {
        if (!isName(word)) continue;
        getLexem();
        if (!isChar('=')) return report("'%c' expected\n", '=');
        getLexem();
        if (word[0] == 'e') {
            encoding = lexText_;
            valueEnd = lexer_->position();
        }
        getLexem();
    }
    if (!isChar('?')) return report("'%c' expected\n", '?');
    getLexem();
    if (!isChar('>')) return report("'%c' expected\n", '>');
    const int end = lexer_->position();
    declaration_ = VunString(text_.cs() + begin, end - begin);
    // A text of ASCII alone reads the same in every encoding taken.
    if (encoding.isEmpty() || namesUtf8(encoding.cs()) ||
        !beyondAscii(text_.cs() + end, text_.length() - end)) {
        getLexem();
        return true;
    }
    // The tree holds UTF-8: the text from the declaration on is read into
    // it, and the declaration kept for writing the document back says so.
    std::string decoded;
    switch (decodeToUtf8(encoding.cs(), text_.cs() + end, text_.length() - end, decoded)) {
    case Decoded::Done: break;
    case Decoded::UnknownEncoding: return report("encoding '%s' is not supported\n", encoding.cs());
    case Decoded::NotInEncoding: return report("text not in encoding '%s'\n", encoding.cs());
    }
    const int valueStart = valueEnd - 1 - encoding.length();
    const std::string converted =
        std::string(text_.cs(), static_cast<size_t>(valueStart)) + "UTF-8" +
        std::string(text_.cs() + valueEnd - 1, static_cast<size_t>(end - valueEnd + 1)) + decoded;
    const int shift = 5 - encoding.length();
    text_ = VunString(converted.data(), static_cast<int>(converted.size()));
    restart();
    kind_ = XmlLexKind::Char;
    char_ = '>';
    moveTo(end + shift);
    tokenStart_ = mark();
    declaration_ = VunString(text_.cs() + begin, end + shift - begin);
    getLexem();
    return true;
}

bool VXMLParser::parse_xml_doctype() {
    if (!isChar('<') || nextRawChar() != '!') {
        lax_ = true;
        return true;
    }
    // The DOCTYPE is kept as written; the entity pre-pass may replace the
    // text, so the bytes are taken from the text as it was.
    const VunString original = text_;
    const int begin = lexer_->position() - 1;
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
        inSubset_ = true;
        const bool ok = parse_dtd(true);
        inSubset_ = false;
        if (!ok) return false;
        if (!isChar(']')) return report("'%c' expected\n", ']');
        getLexem();
        // Beside an external DTD that is not read, the internal subset is
        // only part of the declarations: what it leaves out is accepted as
        // in a document without DTD.
        if (externalUnread_) {
            get_add_element(documentName.cs(), ElementType::Any);
            lax_ = true;
        }
    }
    if (!isChar('>')) return report("'%c' expected\n", '>');
    const int end = lexer_->position() - (text_.length() - original.length());
    doctype_ = VunString(original.cs() + begin, end - begin);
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
        externalUnread_ = true;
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
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > xmlMaxDtdSize())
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

bool VXMLParser::appendText(VunString& out, int from, int to) {
    if (to <= from) return true;
    return appendDecoded(out, lexer_->source() + from, to - from, DecodeMode::Text);
}

void VXMLParser::moveToBytes(const char* bytes) {
    const char* text = lexer_->source();
    if (bytes >= text && bytes <= text + lexer_->length()) moveTo(static_cast<int>(bytes - text));
}

bool VXMLParser::appendDecoded(VunString& out, const char* bytes, int n, DecodeMode mode,
                               int depth) {
    const bool attribute = mode == DecodeMode::Attribute;
    const bool references = mode != DecodeMode::Literal;
    // The common case, text with no reference and no carriage return, is
    // one copy.
    auto special = [&](const char* from, int left) -> const char* {
        const char* found = nullptr;
        if (references) found = static_cast<const char*>(std::memchr(from, '&', left));
        const int upTo = found != nullptr ? static_cast<int>(found - from) : left;
        if (const void* cr = std::memchr(from, '\r', upTo)) found = static_cast<const char*>(cr);
        if (attribute) {
            for (int i = 0; i < (found != nullptr ? static_cast<int>(found - from) : left); ++i)
                if (from[i] == '\t' || from[i] == '\n') return from + i;
        }
        return found;
    };
    const char* end = bytes + n;
    const char* p = bytes;
    while (p < end) {
        const char* stop = special(p, static_cast<int>(end - p));
        if (stop == nullptr) {
            appendBytes(out, p, static_cast<int>(end - p));
            break;
        }
        appendBytes(out, p, static_cast<int>(stop - p));
        p = stop;
        if (*p == '\r') {
            out.append(attribute ? ' ' : '\n');
            p += p + 1 < end && p[1] == '\n' ? 2 : 1;
        } else if (*p == '\t' || *p == '\n') {
            out.append(' ');
            ++p;
        } else {
            int used = 0;
            if (!decodeReference(out, p, static_cast<int>(end - p), mode, depth, used))
                return false;
            p += used;
        }
    }
    return true;
}

bool VXMLParser::decodeReference(VunString& out, const char* bytes, int left, DecodeMode mode,
                                 int depth, int& used) {
    // '&', a name or '#' and digits, ';': the name is read as far as it
    // goes, so a bare '&' is found where it stands.
    int length = 1;
    if (length < left && bytes[length] == '#') ++length;
    while (length < left && isNameChar(bytes[length])) ++length;
    if (length < 2 || length >= left || bytes[length] != ';') {
        moveToBytes(bytes);
        return report("'%c' expected\n", ';');
    }
    used = length + 1;
    const char* name = bytes + 1;
    const int nameBytes = length - 1;
    if (name[0] == '#') {
        const bool hex = nameBytes > 1 && name[1] == 'x';
        const int first = hex ? 2 : 1;
        unsigned long code = 0;
        bool ok = first < nameBytes;
        for (int i = first; i < nameBytes && ok; ++i) {
            const char c = name[i];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            ok = digit >= 0;
            code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
            if (code > 0x10FFFF) ok = false;
        }
        if (!ok || !isDocumentChar(code)) {
            moveToBytes(bytes);
            return report("invalid character reference '%s'\n", VunString(bytes, used).cs());
        }
        appendUtf8(out, code);
        return true;
    }
    if (mode == DecodeMode::EntityValue) {
        // A general entity in an entity's value is replaced where the
        // entity is used.
        appendBytes(out, bytes, used);
        return true;
    }
    if (const char c = predefinedEntity(name, nameBytes)) {
        out.append(c);
        return true;
    }
    const VunString entityName(name, nameBytes);
    const XMLEntity* found = get_entity(entityName.cs());
    if (found == nullptr || found->parameter != 0) {
        moveToBytes(bytes);
        return report("unknown entity '%s'\n", entityName.cs());
    }
    expanded_ += found->value.length();
    if (expanded_ > kXmlMaxExpansion) {
        moveToBytes(bytes);
        return report("entity expansion exceeds %d bytes\n", static_cast<int>(kXmlMaxExpansion));
    }
    if (depth >= kMaxEntityDepth) {
        moveToBytes(bytes);
        return report("entity '%s' nested deeper than %d levels\n", entityName.cs(),
                      kMaxEntityDepth);
    }
    // A copy: the entity's value is read while `out` grows.
    const VunString value = found->value;
    return appendDecoded(out, value.cs(), value.length(), mode, depth + 1);
}

bool VXMLParser::atProcessingInstruction(int pos) const {
    const char* text = lexer_->source();
    if (lexer_->length() - pos < 2 || text[pos] != '<' || text[pos + 1] != '?') return false;
    return !(nameLength(pos + 2) == 3 && std::memcmp(text + pos + 2, "xml", 3) == 0);
}

bool VXMLParser::skipProcessingInstruction(int& pos) {
    const char* text = lexer_->source();
    const int length = lexer_->length();
    const void* close = memmem(text + pos + 2, static_cast<size_t>(length - pos - 2), "?>", 2);
    if (close == nullptr) {
        moveTo(pos);
        return report("unterminated processing instruction\n");
    }
    pos = static_cast<int>(static_cast<const char*>(close) - text) + 2;
    moveTo(pos);
    return true;
}

bool VXMLParser::readCdata(int& pos, VunString& out) {
    const char* text = lexer_->source();
    const int length = lexer_->length();
    const int from = pos + 9;  // after "<![CDATA["
    const void* close = from <= length
                            ? memmem(text + from, static_cast<size_t>(length - from), "]]>", 3)
                            : nullptr;
    if (close == nullptr) {
        moveTo(pos);
        return report("unterminated CDATA section\n");
    }
    const int to = static_cast<int>(static_cast<const char*>(close) - text);
    if (!appendDecoded(out, text + from, to - from, DecodeMode::Literal)) return false;
    pos = to + 3;
    return true;
}

bool VXMLParser::attributeValue(int type, VunString& out) {
    const char* raw = lexText_.cs();
    const int rawLength = lexText_.length();
    bool plain = true;
    for (int i = 0; i < rawLength && plain; ++i)
        plain = raw[i] != '&' && raw[i] != '\t' && raw[i] != '\n' && raw[i] != '\r';
    if (plain) {
        // The common value: shared with the lexeme, no copy.
        out = lexText_;
    } else {
        out = VunString();
        if (!appendDecoded(out, raw, rawLength, DecodeMode::Attribute)) return false;
        if (out.isNull()) out = VunString("");
    }
    if (type == kAttCdata) return true;
    // Tokenised types: no blanks around the value, one between tokens.
    const char* bytes = out.cs();
    const int n = out.length();
    bool needed = n > 0 && (bytes[0] == ' ' || bytes[n - 1] == ' ');
    for (int i = 1; i < n && !needed; ++i) needed = bytes[i] == ' ' && bytes[i - 1] == ' ';
    if (!needed) return true;
    VunString tokens("");
    for (int i = 0; i < n; ++i) {
        if (bytes[i] == ' ' && (tokens.isEmpty() || tokens.last() == ' ')) continue;
        tokens.append(bytes[i]);
    }
    if (!tokens.isEmpty() && tokens.last() == ' ') tokens.resizeDataSafe(tokens.length() - 1, ' ');
    out = tokens;
    return true;
}

bool VXMLParser::skipContentComment(int& pos) {
    moveTo(pos);
    bool failed = false;
    lexer_->skipComments(failed);
    pos = lexer_->position();
    return !failed;
}

bool VXMLParser::endRun(VXMLNode* node, int from, int to, VunString& collected, bool hasCdata,
                        size_t pendingBase, bool& mixed) {
    const char* text = lexer_->source();
    const int child = node->childCount();
    const bool blank = !hasCdata && isBlankRun(text + from, to - from) &&
                       isBlankRun(collected.cs(), collected.length());
    if (blank && !mixed) {
        // Kept aside without a copy: most such runs are the indentation of
        // element-only content and are dropped.
        if ((to > from || !collected.isEmpty()) &&
            pendingBlanks_.size() - pendingBase < kMaxPendingBlanks)
            pendingBlanks_.push_back({child, from, to, std::move(collected)});
        collected = VunString();
        return true;
    }
    if (!mixed) {
        // The first text of mixed content: the white space kept aside goes
        // back between the children it stood between, one text per gap.
        mixed = true;
        int added = 0;
        for (size_t i = pendingBase; i < pendingBlanks_.size();) {
            const int at = pendingBlanks_[i].child;
            VunString gap("");
            // Read as any text is: line ends normalised.
            for (; i < pendingBlanks_.size() && pendingBlanks_[i].child == at; ++i) {
                gap += pendingBlanks_[i].before;
                if (!appendText(gap, pendingBlanks_[i].from, pendingBlanks_[i].to)) return false;
            }
            VXMLNode* kid = node->newInstance(VunString(""));
            kid->kind = kXmlNodeText;
            kid->text = gap;
            node->addChildAt(kid, at + added);
            ++added;
        }
        pendingBlanks_.resize(pendingBase);
    }
    VunString data = std::move(collected);
    collected = VunString();
    if (!appendText(data, from, to)) return false;
    if (data.isEmpty()) return true;
    VXMLNode* kid = node->newInstance(VunString(""));
    kid->kind = kXmlNodeText;
    kid->text = data;
    node->addChild(kid);
    return true;
}

bool VXMLParser::parse_any_or_pcdata(VXMLNode* node, VXMLElement* closing, bool textOnly, bool flag,
                                     VXMLElement* mixedModel) {
    if (abort_) return false;
    const char* text = lexer_->source();
    const int length = lexer_->length();
    const char* closeName = closing != nullptr ? closing->name.cs() : "";
    const int closeLength = closing != nullptr ? closing->name.length() : 0;
    setMark(tokenStart_);
    int pos = tokenStart_.pos;
    int runStart = pos;
    VunString collected;  // decoded text of the run before a comment or CDATA section
    bool hasCdata = false;
    bool hasChildren = false;
    bool closed = false;
    bool mixed = mixedModel != nullptr;
    const size_t pendingBase = pendingBlanks_.size();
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
        const bool comment = length - pos >= 4 && std::memcmp(text + pos, "<!--", 4) == 0;
        const bool cdata = length - pos >= 9 && std::memcmp(text + pos, "<![CDATA[", 9) == 0;
        const bool instruction = !comment && !cdata && atProcessingInstruction(pos);
        if (comment || cdata || instruction) {
            // A comment or a processing instruction is dropped from the
            // text; a CDATA section's bytes are text as they stand.
            if (!appendText(collected, runStart, pos)) return false;
            const bool ok = instruction ? skipProcessingInstruction(pos)
                            : comment   ? skipContentComment(pos)
                                        : readCdata(pos, collected);
            if (!ok) return false;
            hasCdata = hasCdata || cdata;
            runStart = pos;
            continue;
        }
        if (textOnly) break;
        if (!endRun(node, runStart, pos, collected, hasCdata, pendingBase, mixed)) return false;
        hasCdata = false;
        moveTo(pos);
        getLexem();
        if (mixedModel != nullptr) {
            const VXMLElement* child = get_current_element();
            if (child != nullptr && !mixedAllows(mixedModel, child)) {
                abort_ = true;
                return report("element '%s' is not allowed in '%s'\n", child->name.cs(), closeName);
            }
        }
        if (!parse_xml_element(node, nullptr, flag)) return false;
        hasChildren = true;
        setMark(tokenStart_);
        pos = runStart = tokenStart_.pos;
    }
    moveTo(pos);
    bool ok = true;
    if (textOnly || !hasChildren) {
        VunString data = std::move(collected);
        ok = appendText(data, runStart, pos);
        if (!closed && data.isEmpty()) ok = false;
        // Mixed content that holds no element is an element of text only.
        if (ok && (textOnly || mixedModel != nullptr)) {
            node->kind = kXmlNodeText;
            node->text = data;
        } else if (ok && !data.isEmpty()) {
            VXMLNode* child = node->newInstance(VunString(""));
            child->kind = kXmlNodeText;
            child->text = data;
            node->addChild(child);
        }
    } else {
        const bool tailEmpty = runStart == pos && collected.isEmpty();
        ok = endRun(node, runStart, pos, collected, hasCdata, pendingBase, mixed) &&
             (closed || !tailEmpty);
    }
    pendingBlanks_.resize(pendingBase);
    return ok;
}
