// Sending one e-mail message over SMTP: the built-in SendMail in its plain
// forms (a text, or one attachment from a file or a string) and its MIME
// form built from header and attachment collections. Every call opens its
// own connection to the port named by VUN_SMTP_PORT (25 when unset), runs
// the whole dialogue and closes it. Replies are read whole, their code
// taken from the start of the line; every wait is bounded by
// `misc.mail_transfer_timeout`.
#pragma once

#include <vector>

#include "base/vunstring.h"

class Interpreter;
class Value;
class CollectionValue;

// The environment setting that names the SMTP port, and its default.
inline constexpr const char* kSmtpPortSetting = "VUN_SMTP_PORT";
inline constexpr int kDefaultSmtpPort = 25;

// The bare addresses of the recipient list `list`: the text split at every
// ","; of each item the text between its first "<" and the next ">" (the
// rest of the item when no ">" follows), else the whole item; blanks
// trimmed. Empty items give empty addresses; an empty list gives none.
std::vector<VunString> processAddresses(const VunString& list);

// The part header of a base-64 attachment named `name`, its empty line
// included.
VunString partAttachmentHeader(const VunString& name);

// A new multipart boundary: "-----PART", nine times "-" and six random
// digits, then "-----" (77 characters).
VunString makeMailBoundary();

// `text` with one more "." before every line that starts with ".", so that
// no line can end the data.
VunString dotStuffed(const VunString& text);

// What one dialogue sends: the HELO domain, the sender, the recipient list
// and the message text (header block and body, before dot stuffing).
struct MailEnvelope {
    VunString domain;
    VunString sender;
    VunString recipients;
    VunString header;
    VunString body;
    // The MIME form's message when the end of data is refused.
    bool mimeForm = false;
};

// Runs the SMTP dialogue with the dotted address `ip` (empty: the connect
// fails) at `port`, every wait bounded by `timeout` seconds. True once the server has
// accepted the message and the QUIT; false after one message through the
// script error writer (or, for refused recipients, the recipient step's).
bool deliverMail(const VunString& ip, int port, int timeout, const MailEnvelope& envelope);

// ---- handlers -------------------------------------------------------------------

Value* fSendMail(int n, Value** arguments, Interpreter* I);
Value* fSendMailEx(int n, Value** arguments, Interpreter* I);
