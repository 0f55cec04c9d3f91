// SendMail: building the plain and MIME messages, the recipient list, and
// the SMTP dialogue that delivers them.
#include "net/sendmail.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "arrays/collectionvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/misc.h"
#include "base/vunmessages.h"
#include "net/mailconnection.h"
#include "net/tcphelpers.h"
#include "values/callframe.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"

namespace {

constexpr const char* kCrLf = "\r\n";
// The boundary of the plain form's one attachment.
constexpr const char* kFixedBoundary = "dfmgherei34t934yt";
// The reserved word "buffer" among SendMail's option words.
constexpr int kWordBuffer = 441;
constexpr int kBase64Line = 76;

// SMTP reply codes the dialogue waits for.
constexpr int kServiceReady = 220;
constexpr int kActionOk = 250;
constexpr int kStartInput = 354;
constexpr int kClosing = 221;

// The length is passed along, so zero bytes inside the text survive the copy. `stringOf` does the
// same in the other direction.
std::string bytesOf(const VunString& s) { return std::string(s.cs(), size_t(s.length())); }

VunString stringOf(const std::string& s) { return VunString(s.data(), int(s.size())); }

bool isStringValue(Value* v) { return v != nullptr && v->type() == VTString; }

// The cast is unchecked, so callers first test the value with `isStringValue` or `allStrings`. The
// reference points into the value and must not outlive it.
const VunString& textOf(Value* v) { return static_cast<StringValue*>(v)->text(); }

// Works on exactly `n` bytes, so it can cut from the middle of a longer text. For "  a@b " with n
// = 6, `from` stops at 2 and `n` at 5, giving "a@b". All-blank input gives an empty text, because
// the second loop stops at `from`. The casts matter: isspace is undefined for negative char
// values.
VunString trimmedCopy(const char* s, int n) {
    int from = 0;
    while (from < n && isspace(static_cast<unsigned char>(s[from]))) ++from;
    while (n > from && isspace(static_cast<unsigned char>(s[n - 1]))) --n;
    return VunString(s + from, n - from);
}

// "a@b@c" gives "b@c", and a text without "@" gives an empty one. Both handlers test the sender
// with `holdsAt` before they take the HELO domain from here.
VunString afterFirstAt(const VunString& address) {
    const char* at = strchr(address.cs(), '@');
    return at == nullptr ? VunString("") : VunString(at + 1);
}

bool holdsAt(const VunString& address) { return strchr(address.cs(), '@') != nullptr; }

// The whole file at `path` into `bytes`; false when it cannot be opened or
// read.
bool readWholeFile(const VunString& path, std::string& bytes) {
    const int fd = open(path.cs(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes.clear();
    char chunk[65536];
    // `read` gives 0 at the end of the file and -1 on an error, and the loop stops on both. The
    // last value of `got` tells them apart, so a path that opens but cannot be read, such as a
    // directory, returns false. `bytes` may then hold part of the file.
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, size_t(got));
    close(fd);
    return got == 0;
}

std::string base64Of(const std::string& bytes) {
    VunString out;
    ConvertToBase64(bytes.data(), int(bytes.size()), out, nullptr, kBase64Line);
    return bytesOf(out);
}

// Closes a socket on every way out; a read-side shutdown first when the
// dialogue ended well.
class SocketCloser {
public:
    explicit SocketCloser(int fd) : fd_(fd) {}
    // The shutdown must precede the close, since the descriptor is invalid afterwards.
    ~SocketCloser() {
        if (shutDown_) shutdown(fd_, SHUT_RD);
        close(fd_);
    }
    // A copy would close the same descriptor twice, and by the second time the number may belong
    // to another connection.
    SocketCloser(const SocketCloser&) = delete;
    SocketCloser& operator=(const SocketCloser&) = delete;
    void shutDownOnClose() { shutDown_ = true; }

private:
    int fd_;
    bool shutDown_ = false;
};

// Sends `command` and reads the whole reply; true when its code is `code`.
bool exchange(MailConnection& conn, const VunString& command, int code, int timeout) {
    if (!conn.send(command, timeout)) return false;
    // The deadline is computed after the send, so the reply gets the full `timeout` however long
    // the send took. A different code and a reply that never comes both give false, and the caller
    // writes the message.
    return conn.readSmtpReply(MailConnection::deadlineIn(timeout)) == code;
}

// The text goes through "%s", so a percent sign in it is not read as a format. The bool result
// lets a check report and return in one statement.
bool fail(const char* message) {
    vun_wrer("%s", message);
    return false;
}

// `fail` for handlers: the message, then no value.
Value* failed(const char* message) {
    vun_wrer("%s", message);
    return nullptr;
}

// One RCPT TO per address of `list`; false (after its message) when the
// list gives none or every address was refused.
bool sendRCPT_TO(MailConnection& conn, int timeout, const VunString& list) {
    // The same list text also stands in the message's To header. Here it is cut down to bare
    // addresses, since each RCPT command takes one.
    const std::vector<VunString> addresses = processAddresses(list);
    if (addresses.empty()) return fail("TO required\n");
    // A refused address does not stop the loop. With three recipients and one refusal, a warning
    // is written and the mail still goes to the other two; only three refusals end the dialogue.
    size_t refused = 0;
    for (const VunString& address : addresses) {
        const VunString command = VunString("RCPT TO:<") + address + ">\r\n";
        if (!exchange(conn, command, kActionOk, timeout)) ++refused;
    }
    if (refused == addresses.size()) return fail("No recipient available\n");
    if (refused > 0) warn("some addresses not available\n");
    return true;
}

// ---- the plain form ---------------------------------------------------------------

struct PlainForm {
    bool attachment = false;
    bool fromBuffer = false;
    Value* content = nullptr;  // the message, the text array, the file name or the buffer
};

// Fills `header` and `body` so that their concatenation is the whole message. `body` is only
// appended to for a text array, so it must arrive empty. Content that is neither text nor array
// leaves the body empty in the form without attachment.
bool buildPlainMessage(const VunString& to, const VunString& subject, const PlainForm& form,
                       std::string& header, std::string& body) {
    header = "To: " + bytesOf(to) + kCrLf + "Subject: " + bytesOf(subject) + kCrLf;
    if (!form.attachment) {
        // This second line end makes the empty line that separates the mail headers from the text.
        // Without it the first text lines would be read as headers.
        header += kCrLf;
        if (isStringValue(form.content)) {
            body = bytesOf(textOf(form.content)) + kCrLf;
        } else if (form.content != nullptr && form.content->type() == VTSarray) {
            auto* lines = static_cast<SarrayValue*>(form.content);
            // Each array element becomes one line with its own line end, so the end-of-data dot
            // later starts on a fresh line.
            for (int i = 0; i < lines->size(0, 0); ++i) body += bytesOf(lines->text(i)) + kCrLf;
        }
        return true;
    }
    std::string bytes;
    if (form.fromBuffer) {
        bytes = bytesOf(textOf(form.content));
    } else if (!readWholeFile(textOf(form.content), bytes)) {
        return fail("Cannot open file to send\n");
    }
    // A buffer has no file name, so its part gets a fixed one. A file keeps the path just as the
    // script gave it, directories included.
    const std::string name = form.fromBuffer ? "attached" : bytesOf(textOf(form.content));
    const std::string boundary = kFixedBoundary;
    // Besides the mail headers, this block already opens the multipart content: it holds the first
    // delimiter and the part's own headers. The body then needs only the encoded bytes and the
    // closing delimiter.
    header += std::string("MIME-Version: 1.0") + kCrLf +
              "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"" + kCrLf + kCrLf +
              kCrLf + "--" + boundary + kCrLf + "Content-Type: application/octet-stream; name=\"" +
              name + "\"" + kCrLf + "Content-Transfer-Encoding: base64" + kCrLf + kCrLf;
    body = base64Of(bytes) + kCrLf + "--" + boundary + "--" + kCrLf + kCrLf;
    return true;
}

// ---- the MIME form ------------------------------------------------------------------

// Item `i` (0-based) of `c`, borrowed: the collection keeps holding it.
Value* itemAt(CollectionValue* c, int i) {
    // `at` counts from 1, hence the shift. The reference it hands over is given back when `held`
    // goes out of scope, so the returned pointer is usable only while the collection still holds
    // the item.
    ValueRef held = ValueRef::adopt(c->at(i + 1, nullptr));
    return held.get();
}

// The item of `c` named exactly `name`; null when absent.
Value* itemNamed(CollectionValue* c, const char* name) {
    for (int i = 0; i < c->size(0, -1); ++i)
        if (strcmp(c->nameAt(i), name) == 0) return itemAt(c, i);
    return nullptr;
}

bool allStrings(CollectionValue* c) {
    for (int i = 0; i < c->size(0, -1); ++i)
        if (!isStringValue(itemAt(c, i))) return false;
    return true;
}

// The headers the call sets itself; their old values are replaced.
bool isOwnHeader(const char* name) {
    return strcmp(name, "Content-Type") == 0 || strcmp(name, "X-Mailer") == 0;
}

// Checks the header collection; the From value on success.
bool checkHeader(CollectionValue* header, VunString& from) {
    // This check must come first, because the later steps apply `textOf` to the items without
    // looking at their type.
    if (!allStrings(header)) return fail("Invalid header structure\n");
    Value* fromItem = itemNamed(header, "From");
    if (fromItem == nullptr || textOf(fromItem).length() == 0)
        return fail("FROM required in header\n");
    Value* toItem = itemNamed(header, "To");
    if (toItem == nullptr || textOf(toItem).length() == 0) return fail("TO required in header\n");
    from = textOf(fromItem);
    if (!holdsAt(from)) return fail("FROM is invalid\n");
    for (int i = 0; i < header->size(0, -1); ++i) {
        const char* name = header->nameAt(i);
        // The values of these two headers are overwritten before the block is built, so their old
        // contents are not tested. The new Content-Type contains a folded line itself and would
        // fail this test.
        if (isOwnHeader(name)) continue;
        // A line break in a name or value would start a new header line or end the header block
        // early. Since To is among the items tested, the RCPT commands built from it are covered
        // as well.
        if (hasLineBreak(VunString(name)) || hasLineBreak(textOf(itemAt(header, i))))
            return fail("CR or LF in mail header\n");
    }
    return true;
}

// The name of a file part: the path after its last "/" or "\".
std::string partNameOfPath(const std::string& path) {
    // "/tmp/a.txt" gives "a.txt", and a path without a separator is kept whole. Both kinds of
    // slash count, whichever platform the path was written for.
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The item's name selects the kind of part. A name starting with "*" marks the value as a complete
// mail message, inserted unencoded; an empty name marks it as a path whose file is read; any other
// name labels the value's own bytes. Only the last two are encoded in base 64.
bool appendPart(const char* name, const VunString& value, std::string& body) {
    if (name[0] == '*') {
        body += std::string("Content-Type: message/rfc822") + kCrLf +
                "Content-Transfer-Encoding: 7bit" + kCrLf + kCrLf + bytesOf(value);
        return true;
    }
    std::string bytes;
    std::string partName = name;
    if (partName.empty()) {
        if (!readWholeFile(value, bytes)) return fail("Cannot open file to send\n");
        partName = partNameOfPath(bytesOf(value));
    } else {
        bytes = bytesOf(value);
    }
    body += bytesOf(partAttachmentHeader(stringOf(partName))) + base64Of(bytes) + kCrLf;
    return true;
}

bool buildMimeBody(const VunString& text, CollectionValue* attachments, const std::string& boundary,
                   std::string& body) {
    const int count = attachments->size(0, -1);
    // `fSendMailEx` uses the same test to choose the Content-Type, so both must change together.
    // Here `boundary` is empty and no delimiter is written.
    if (count == 0) {
        body = bytesOf(text) + kCrLf;
        return true;
    }
    if (!allStrings(attachments)) return fail("Invalid attachments structure\n");
    const std::string delimiter = "--" + boundary;
    // The delimiter at the end already opens the first attachment, line end included. This is why
    // the loop adds a line end only from the second part on.
    body = std::string("This is a multipart message") + kCrLf + delimiter + kCrLf +
           "Content-Type: text/plain" + kCrLf + kCrLf + bytesOf(text) + kCrLf + delimiter + kCrLf;
    for (int i = 0; i < count; ++i) {
        if (i > 0) body += kCrLf;
        if (!appendPart(attachments->nameAt(i), textOf(itemAt(attachments, i)), body)) return false;
        // The delimiter is left without a line end because its role is not known yet. With two
        // attachments, the one after the first part gets a line end in the next round and opens
        // the second part; the one after the second gets "--" below and closes the message.
        body += delimiter;
    }
    body += std::string("--") + kCrLf;
    return true;
}

std::string mimeHeaderBlock(CollectionValue* header) {
    std::string block;
    for (int i = 0; i < header->size(0, -1); ++i)
        block += std::string(header->nameAt(i)) + ": " + bytesOf(textOf(itemAt(header, i))) + kCrLf;
    // The extra line end closes the header block, so `body` can be appended directly.
    return block + "MIME-Version: 1.0" + kCrLf + kCrLf;
}

void setHeaderItem(CollectionValue* header, const char* name, const std::string& value) {
    header->set_at(name, new StringValue(stringOf(value)));
}

}  // namespace

// ---- library ----------------------------------------------------------------------

std::vector<VunString> processAddresses(const VunString& list) {
    std::vector<VunString> addresses;
    const std::string text = bytesOf(list);
    if (text.empty()) return addresses;
    size_t start = 0;
    // For "Ann <a@x>, b@y" the first item has from = 5 and to = 8, giving "a@x"; the second is "
    // b@y", trimmed to "b@y". The exit test comes after the push, so the text behind the last
    // comma counts too: "a@x," gives "a@x" and an empty address.
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t from = 0;
        size_t to = item.size();
        const size_t open = item.find('<');
        if (open != std::string::npos) {
            from = open + 1;
            const size_t close = item.find('>', from);
            if (close != std::string::npos) to = close;
        }
        addresses.push_back(trimmedCopy(item.data() + from, int(to - from)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return addresses;
}

VunString partAttachmentHeader(const VunString& name) {
    const std::string n = bytesOf(name);
    return stringOf("Content-Type: application/octet-stream; name=\"" + n + "\"" + kCrLf +
                    "Content-Transfer-Encoding: base64" + kCrLf +
                    "Content-Disposition: attachment; filename=\"" + n + "\"" + kCrLf + kCrLf);
}

VunString makeMailBoundary() {
    std::string boundary = "-----PART";
    for (int i = 0; i < 9; ++i) {
        char group[16];
        // Zero padding keeps the length constant: 42 becomes "-000042". The total is 9 + 9 * 7 + 5
        // = 77 characters.
        snprintf(group, sizeof group, "-%06d", iirnnu_(1, 999999));
        boundary += group;
    }
    return stringOf(boundary + "-----");
}

VunString dotStuffed(const VunString& text) {
    std::string out;
    out.reserve(size_t(text.length()) + 16);
    // Starts true because the text's first character also begins a line. `deliverMail` stuffs
    // header and body separately, which is right only while the header block ends with a line end,
    // as both builders ensure.
    bool lineStart = true;
    for (int i = 0; i < text.length(); ++i) {
        const char c = text.cs()[i];
        // "a\r\n.b" becomes "a\r\n..b", and a line holding a single "." becomes "..", which the
        // server turns back into ".".
        if (lineStart && c == '.') out += '.';
        out += c;
        lineStart = c == '\n';
    }
    return stringOf(out);
}

bool deliverMail(const VunString& ip, int port, int timeout, const MailEnvelope& envelope) {
    VunString reason;
    const int fd = connectWithTimeout(ip.cs(), port, timeout, reason);
    if (fd < 0) return fail("Cannot connect to the server\n");
    // Created as soon as the descriptor is known to be valid, so each return below closes the
    // connection. Being declared before `conn`, it is destroyed after it.
    SocketCloser closer(fd);
    MailConnection conn(fd);
    // The server speaks first, so its greeting is read before anything is sent. The || chain stops
    // at the first step that fails and sends no later command.
    if (conn.readSmtpReply(MailConnection::deadlineIn(timeout)) != kServiceReady ||
        !exchange(conn, VunString("HELO ") + envelope.domain + kCrLf, kActionOk, timeout) ||
        !exchange(conn, VunString("MAIL FROM:<") + envelope.sender + ">\r\n", kActionOk, timeout))
        return fail("Error while communicating\n");
    // No message is added here, because the recipient step has already written its own.
    if (!sendRCPT_TO(conn, timeout, envelope.recipients)) return false;
    if (!exchange(conn, VunString("DATA\r\n"), kStartInput, timeout))
        return fail("Error while communicating\n");
    if (!conn.send(dotStuffed(envelope.header), timeout))
        return fail("can not send mail headers\n");
    if (!conn.send(dotStuffed(envelope.body), timeout)) return fail("Error while communicating\n");
    // The dot must stand alone on its line. That holds because the text sent before it ends with a
    // line end, either the body's or, when the body is empty, the header block's.
    if (!exchange(conn, VunString(".\r\n"), kActionOk, timeout))
        return fail(envelope.mimeForm ? "Error while communicating end of data\n"
                                      : "Error while communicating\n");
    if (!exchange(conn, VunString("QUIT\r\n"), kClosing, timeout))
        return fail("Error while communicating after QUIT\n");
    closer.shutDownOnClose();
    return true;
}

// ---- handlers -----------------------------------------------------------------------

Value* fSendMail(int n, Value** arguments, Interpreter* I) {
    if (n != 5 && n != 7) return wrarer("");
    // Filled with nulls, so with five arguments `v[5]` and `v[6]` can still be read as absent.
    Value* v[7] = {};
    for (int i = 0; i < n; ++i) v[i] = arguments[i]->getValue(I);
    for (int i = 0; i < 4; ++i)
        if (!isStringValue(v[i])) return wrarer("");
    PlainForm form;
    form.content = v[4];
    if (n == 7) {
        // The attachment form needs text in `v[4]`, either a path or the bytes themselves, because
        // `buildPlainMessage` casts it unchecked. Which reserved word stands in `v[5]` makes no
        // difference.
        if (v[5] == nullptr || v[5]->type() != VTRword || !isStringValue(v[4])) return wrarer("");
        form.attachment = true;
        // Only the word "buffer" makes `v[4]` the attachment's content. Anything else here, even
        // no value, makes it a file name.
        form.fromBuffer = v[6] != nullptr && v[6]->type() == VTRword &&
                          static_cast<RWordValue*>(v[6])->id == kWordBuffer;
    }
    const VunString ip = get_host_ip(textOf(v[0]).cs());
    const VunString& from = textOf(v[1]);
    const VunString& to = textOf(v[2]);
    const VunString& subject = textOf(v[3]);
    if (!holdsAt(from)) return failed("From address is invalid\n");
    if (hasLineBreak(from)) return failed("CR or LF in a protocol argument\n");
    // `to` is used twice, in the To header and in the RCPT commands, so this test protects the
    // line structure of both.
    if (hasLineBreak(to) || hasLineBreak(subject)) return failed("CR or LF in mail header\n");
    std::string header;
    std::string body;
    if (!buildPlainMessage(to, subject, form, header, body)) return nullptr;
    MailEnvelope envelope;
    envelope.domain = afterFirstAt(from);
    envelope.sender = from;
    envelope.recipients = to;
    envelope.header = stringOf(header);
    envelope.body = stringOf(body);
    if (!deliverMail(ip, envIntSetting(kSmtpPortSetting, kDefaultSmtpPort), mailTransferTimeout(I),
                     envelope))
        return nullptr;
    return untypedEmpty(I);
}

Value* fSendMailEx(int n, Value** arguments, Interpreter* I) {
    VunString server;
    VunString user;
    VunString password;
    VunString text;
    Value* headerValue = nullptr;
    Value* attachValue = nullptr;
    // The four-argument form is tried first, then the one with user and password. Arguments that
    // fit neither are reported as an argument error.
    if (!gefuar(0, arguments, n, I, "scsc", &server, &headerValue, &text, &attachValue) &&
        !gefuar(0, arguments, n, I, "ssscsc", &server, &user, &password, &headerValue, &text,
                &attachValue))
        return wrarer("");
    auto* header = static_cast<CollectionValue*>(headerValue);
    auto* attachments = static_cast<CollectionValue*>(attachValue);
    VunString from;
    if (!checkHeader(header, from)) return nullptr;
    const bool multipart = attachments->size(0, -1) > 0;
    const std::string boundary = multipart ? bytesOf(makeMailBoundary()) : std::string();
    // Must follow `checkHeader` and precede `mimeHeaderBlock`, which writes the items out as it
    // finds them. The boundary has to be the very one passed to `buildMimeBody`.
    setHeaderItem(header, "Content-Type",
                  multipart ? "multipart/mixed; \r\n\tboundary=\"" + boundary + "\""
                            : std::string("text/plain"));
    setHeaderItem(header, "X-Mailer", "Vun SendMail");
    std::string body;
    if (!buildMimeBody(text, attachments, boundary, body)) return nullptr;
    const std::string block = mimeHeaderBlock(header);
    ValueRef held(new StringValue(stringOf(block + body)));
    // The local variable `s_out` receives the message before any delivery is tried, so the script
    // can read it even when sending fails. It holds the text without dot stuffing.
    valueContext(I)->objects->addUpdateVariableLocal(I, "s_out", held.get(), false, true, false);
    MailEnvelope envelope;
    envelope.domain = afterFirstAt(from);
    envelope.sender = from;
    envelope.recipients = textOf(itemNamed(header, "To"));
    envelope.header = stringOf(block);
    envelope.body = stringOf(body);
    envelope.mimeForm = true;
    const VunString ip = get_host_ip(server.cs());
    if (!deliverMail(ip, envIntSetting(kSmtpPortSetting, kDefaultSmtpPort), mailTransferTimeout(I),
                     envelope))
        return nullptr;
    return untypedEmpty(I);
}
