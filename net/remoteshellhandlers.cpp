// The script class "vunsocket" over the remote-shell wire format.
#include "net/remoteshellhandlers.h"

#include "base/hooks.h"
#include "base/secretmask.h"
#include "base/vunmessages.h"
#include "net/instancefields.h"
#include "net/remoteshell.h"
#include "net/tcphelpers.h"
#include "values/callframe.h"
#include "values/classinstancevalues.h"
#include "values/intvalues.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"
#include "values/valuepacket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace {

// Lets scripts open, resume, use and end a remote-shell session through an instance whose fields
// hold all session state: descriptor, connected flag, session id and cipher settings. Connecting
// stores the descriptor and id once the server accepts; sending packs a value into one data
// message, and receiving turns a message back into a value or handles a logout or goodbye. The key
// is derived afresh from its field for each message, so switching encryption takes effect on the
// next one. A null pointer reports failure, while the shared null value is a normal result.
constexpr int kDefaultTimeout = 30;
// The shell state of a session the peer ended with a goodbye.
constexpr int kPeerGoodbyeState = 4;
constexpr const char* kCipherName = "gostofb";
// 64 hex digits make the 32 bytes, or eight 32-bit words, of the cipher key.
constexpr int kKeyDigits = 64;

// A string whose display texts are "***": the key field, readable by the
// methods and by scripts, but never shown.
class MaskedStringValue : public StringValue {
public:
    explicit MaskedStringValue(const VunString& text) : StringValue(text) {}
    // A copy must keep this type; as a plain StringValue it would show the key. The real text
    // still travels along through text().
    Value* makeCopy() override { return new MaskedStringValue(text()); }
    Value* makeFastCopy(Interpreter*) override { return makeCopy(); }
    VunString asString(const char*, const char*) override { return VunString("***"); }
    VunString asPrintString(const char*, const char*) override { return VunString("***"); }
    VunString asShortString(char*) override { return VunString("\"***\""); }
    void print() override {
        // Delegates to a temporary plain string holding the mask, so the output has the usual
        // string layout without touching the real text.
        ValueRef shown(new StringValue("***"));
        shown->print();
    }
    void show(const char* name, const char* format, const char* format2, bool header) override {
        ValueRef shown(new StringValue("***"));
        shown->show(name, format, format2, header);
    }
};

// Negative input becomes 0 here, so a caller that wants an unlimited wait must pass -1 itself
// instead of converting it, as receiveMessage does.
int secondsToMs(int seconds) {
    if (seconds <= 0) return 0;
    return seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000;
}

// Warns and gives the null pointer that handlers return on failure. Passing the text through "%s"
// keeps a percent sign in it from being read as a format.
Value* failed(const char* message) {
    vun_wrer("%s", message);
    return nullptr;
}

int transferTimeout(Interpreter* I) {
    return integerSetting(I, "misc.tcp_transfer_timeout", kDefaultTimeout);
}

// On null the error has already been raised, so callers just return null without a further
// message.
ClassInstanceValue* receiver(Interpreter* I) {
    ClassInstanceValue* self = methodInstance(I);
    if (self == nullptr) wrarer("");
    return self;
}

void shutAndClose(int fd) {
    // The shutdown ends the connection in both directions even if another descriptor still refers
    // to the socket; close alone would only drop this one.
    shutdown(fd, SHUT_RDWR);
    close(fd);
}

// Also replaces the masked key value by an empty string, so the instance no longer holds the key
// text.
void clearEncryption(ClassInstanceValue* self) {
    setLogicalField(self, "encrypted", false);
    setTextField(self, "crypt_method", "");
    setTextField(self, "key", "");
}

// The key of an enciphered session, or null when payloads go in clear.
const unsigned* sessionKey(ClassInstanceValue* self, unsigned key[8]) {
    // The result points into the caller's array, which must therefore outlive the use of the key.
    // The null result is what makes the wire functions skip the cipher.
    if (!logicalField(self, "encrypted")) return nullptr;
    remoteShellKey(textField(self, "key"), key);
    return key;
}

// Opens a session with `hello`; null (the null value) or a failure.
Value* openSession(ClassInstanceValue* self, const VunString& address, int port,
                   const VunString& hello, Interpreter* I) {
    const int timeout = transferTimeout(I);
    VunString ip = get_host_ip(address.cs());
    VunString reason;
    int fd = connectWithTimeout(ip.cs(), port, timeout, reason);
    if (fd < 0) return failed("Cannot connect to the server\n");
    char reply[kRemoteShellReplySize + 1];
    int got = sendAndReceive(fd, hello.cs(), hello.length(), reply, kRemoteShellReplySize, timeout);
    VunString sessionId;
    // The reply is parsed only when at least one byte came. Refusal, silence and a failed exchange
    // end alike: the descriptor is closed here, since no field refers to it yet.
    if (got < 1 || !parseRemoteShellReply(reply, got, sessionId)) {
        close(fd);
        return failed("Server had rejected your request\n");
    }
    // The fields change only after the server accepted, so a failed attempt leaves the instance's
    // earlier state as it was.
    setIntField(self, "socket", fd);
    setLogicalField(self, "connected", true);
    setTextField(self, "remote_shell_id", sessionId);
    return untypedEmpty(I);
}

// Sends a message without payload and ends the session.
Value* endSession(ClassInstanceValue* self, unsigned char kind, Interpreter* I) {
    if (!logicalField(self, "connected")) return failed("Not connected\n");
    const int fd = intField(self, "socket");
    char header[kRemoteShellHeaderSize];
    putRemoteShellHeader(kind, 0, header);
    // The outcome of the send is ignored on purpose of ending the session: the local side is torn
    // down even if the peer can no longer be reached.
    sendRemoteShellBytes(fd, VunString(header, kRemoteShellHeaderSize), transferTimeout(I));
    shutdown(fd, SHUT_RDWR);
    // 0 marks "no socket": receiveMessage treats a descriptor below 1 as a lost session. The
    // fields are reset before the close, so they are cleared even when it fails and the result is
    // false.
    setIntField(self, "socket", 0);
    setLogicalField(self, "connected", false);
    clearEncryption(self);
    return sharedLogical(close(fd) == 0);
}

// What one receive gave: a value (possibly the null value), or a failure.
struct Received {
    bool ok = false;
    Value* value = nullptr;
};

Received succeeded(Value* v) { return Received{true, v}; }

// The header could not be read: the session is over.
Received headerLost(ClassInstanceValue* self, Interpreter* I, bool sessionOver) {
    vun_wrer("Time out while receiving packet header\n");
    // When merely nothing arrived in the first wait, `connected` stays set and the script may try
    // again. Either way the script gets the null value, so the field is what tells the two cases
    // apart.
    if (sessionOver) setLogicalField(self, "connected", false);
    return succeeded(untypedEmpty(I));
}

// Reads and handles the next message. `waitSeconds` below 0 waits for it
// without limit; each silence after its first byte is bounded by `timeout`.
Received receiveMessage(ClassInstanceValue* self, int waitSeconds, int timeout, Interpreter* I) {
    const int fd = intField(self, "socket");
    if (fd < 1) return headerLost(self, I, true);
    unsigned key[8];
    // -1 is passed on as it is for an unlimited wait; converting a negative number would give 0,
    // an immediate time-out.
    const int firstWait = waitSeconds < 0 ? -1 : secondsToMs(waitSeconds);
    RemoteShellMessage m = readRemoteShellMessage(fd, firstWait, timeout, sessionKey(self, key));
    switch (m.status) {
    case RemoteShellStatus::NoMessage: return headerLost(self, I, false);
    case RemoteShellStatus::HeaderLost: return headerLost(self, I, true);
    // A default Received has ok false, which fSOCKET_Receive turns into a null pointer and
    // fSOCKET_WaitReceive into false.
    case RemoteShellStatus::BadLength: vun_wrer("Invalid packet length\n"); return Received{};
    case RemoteShellStatus::PayloadLost:
        vun_wrer("Time out while receiving packet data\n");
        return Received{};
    case RemoteShellStatus::Ok: break;
    }
    if (m.kind == kRemoteShellGoodbye) {
        static const char kGoodbye[] = "Goodbye packet received\n";
        vunOutWrite(kGoodbye, sizeof kGoodbye - 1);
        shutAndClose(fd);
        // The hook is optional, so it is tested before the call.
        if (vunHooks().setShellState != nullptr) vunHooks().setShellState(kPeerGoodbyeState);
        // Tells the loop in fSOCKET_WaitReceive that this null value stands for a goodbye and not
        // for a received value, so that it polls again.
        setLogicalField(self, "just_resumed", true);
        return succeeded(untypedEmpty(I));
    }
    if (m.kind == kRemoteShellLogout) {
        wrin("Logout packet received\n");
        // The cleared flag is how fSOCKET_WaitReceive recognises the end of the session, as the
        // returned null value alone would look like an unreadable payload.
        setLogicalField(self, "connected", false);
        shutAndClose(fd);
        return succeeded(untypedEmpty(I));
    }
    int used = 0;
    // The payload is already deciphered here. Its length includes up to 7 bytes of zero padding,
    // so `used` may be smaller and is not compared with it.
    Value* v = value_from_packet(m.payload.cs(), m.payload.length(), used, I, kPacketMagic,
                                 kPacketVersion);
    return succeeded(v != nullptr ? v : untypedEmpty(I));
}

// Releases a received value nobody took.
void drop(Value* v, Interpreter* I) {
    // The null value is shared and not owned by the receiver, so it must not be released. For
    // others the ValueRef takes hold and lets go at the end of the statement.
    if (v != nullptr && v != untypedEmpty(I)) ValueRef hold(v);
}

}  // namespace

Value* fSOCKET(int, Value**, Interpreter* I) {
    if (receiver(I) == nullptr) return nullptr;
    return untypedEmpty(I);
}

Value* f_SOCKET(int n, Value** arguments, Interpreter* I) {
    ClassInstanceValue* self = destructorInstance(n, arguments, I);
    if (self == nullptr) return nullptr;
    // An instance without a live session sends and closes nothing. Otherwise the peer gets the
    // same logout as from fSOCKET_Disconnect, but the fields are not updated.
    if (logicalField(self, "connected")) {
        const int fd = intField(self, "socket");
        char header[kRemoteShellHeaderSize];
        putRemoteShellHeader(kRemoteShellLogout, 0, header);
        sendRemoteShellBytes(fd, VunString(header, kRemoteShellHeaderSize), transferTimeout(I));
        shutAndClose(fd);
    }
    return untypedEmpty(I);
}

Value* fSOCKET_Connect(int n, Value** arguments, Interpreter* I) {
    ClassInstanceValue* self = receiver(I);
    if (self == nullptr) return nullptr;
    VunString address;
    int port = 0;
    if (!gefuar(0, arguments, n, I, "si", &address, &port))
        return failed("Invalid params for SOCKET.Connect\n");
    // The id is empty because remoteShellHello copies one only for a resume request.
    return openSession(self, address, port, remoteShellHello(kRemoteShellOpen, VunString("")), I);
}

Value* fSOCKET_Reconnect(int n, Value** arguments, Interpreter* I) {
    ClassInstanceValue* self = receiver(I);
    if (self == nullptr) return nullptr;
    VunString address;
    VunString session;
    int port = 0;
    // The script passes address, port and then session id, the one kept in `remote_shell_id` by an
    // earlier connect.
    if (!gefuar(0, arguments, n, I, "sis", &address, &port, &session))
        return failed("Invalid params for SOCKET.Reconnect\n");
    return openSession(self, address, port, remoteShellHello(kRemoteShellResume, session), I);
}

Value* fSOCKET_Disconnect(int, Value**, Interpreter* I) {
    ClassInstanceValue* self = receiver(I);
    if (self == nullptr) return nullptr;
    return endSession(self, kRemoteShellLogout, I);
}

Value* fSOCKET_Goodbye(int, Value**, Interpreter* I) {
    ClassInstanceValue* self = receiver(I);
    if (self == nullptr) return nullptr;
    return endSession(self, kRemoteShellGoodbye, I);
}

Value* fSOCKET_Send(int n, Value** arguments, Interpreter* I) {
    ClassInstanceValue* self = receiver(I);
    if (self == nullptr) return nullptr;
    Value* v = nullptr;
    // The count given to gefuar is fixed at 1, so further arguments are ignored; that is why n < 1
    // has to be ruled out first.
    if (n < 1 || !gefuar(0, arguments, 1, I, "_", &v) || v == nullptr || v->type() == VTUnknown)
        return failed("Invalid params for SOCKET.Send\n");
    if (v->get_packet_size() <= 0) return failed("Invalid params for SocSend\n");
    char* packet = nullptr;
    const int size = packet_from_value(packet, v);
    if (size <= 0) return failed("Invalid params for SocSend\n");
    // The packet buffer is released with free on every path out, including an exception from
    // building the message.
    std::unique_ptr<char, decltype(&std::free)> held(packet, &std::free);
    // The peer reads the frame without the attribute part in front of it.
    const int skip = v->get_attlist_size();
    unsigned key[8];
    VunString message = remoteShellDataMessage(packet + skip, size - skip, sessionKey(self, key));
    // A refused send is an ordinary false that scripts can test, while a stall or a poll error is
    // reported with a warning and a null pointer.
    switch (sendRemoteShellBytes(intField(self, "socket"), message, transferTimeout(I))) {
    case RemoteShellSend::Done: return sharedLogical(true);
    case RemoteShellSend::Refused: return sharedLogical(false);
    case RemoteShellSend::Stalled: return failed("Error in socket - write\n");
    case RemoteShellSend::PollError: return failed("Error in socket (check for write)\n");
    }
    return nullptr;
}

Value* fSOCKET_Receive(int n, Value** arguments, Interpreter* I) {
    ClassInstanceValue* self = receiver(I);
    if (self == nullptr) return nullptr;
    int wait = -1;
    // Accepts either no argument or one integer; `wait` keeps its -1 in the first case.
    if (!gefuar(0, arguments, n, I, "") && !gefuar(0, arguments, n, I, "i", &wait))
        return wrarer("");
    // Receive(5) allows 5 seconds for the first byte and 5 for each later silence. Without an
    // argument, or with a negative one, the first wait is unlimited and later silences are bounded
    // by the setting.
    const int timeout = wait >= 0 ? wait : transferTimeout(I);
    Received got = receiveMessage(self, wait, timeout, I);
    return got.ok ? got.value : nullptr;
}

Value* fSOCKET_State(int, Value**, Interpreter* I) {
    ClassInstanceValue* self = receiver(I);
    if (self == nullptr) return nullptr;
    pollfd p{intField(self, "socket"), POLLIN, 0};
    // A zero time-out makes this a pure check that consumes nothing.
    int rc = poll(&p, 1, 0);
    if (rc < 0 || (rc > 0 && (p.revents & POLLNVAL) != 0)) return new IntValue(0);
    // 1 means connected but idle. 2 means that a read would not block, which includes a peer that
    // has closed, so it does not promise a message.
    return new IntValue(rc == 0 ? 1 : 2);
}

Value* fSOCKET_WaitReceive(int n, Value** arguments, Interpreter* I) {
    ClassInstanceValue* self = receiver(I);
    if (self == nullptr) return nullptr;
    Value* variable = nullptr;
    if (!gefuar(0, arguments, n, I, "@", &variable)) return wrarer("");
    if (!logicalField(self, "connected")) {
        vun_wrer("Not connected\n");
        return sharedLogical(false);
    }
    for (;;) {
        // Blocks until the server's next message; no time limit by design.
        pollfd p{intField(self, "socket"), POLLIN, 0};
        int rc = poll(&p, 1, -1);
        // A signal must not end the wait, so an interrupted poll is simply repeated.
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0 || (p.revents & POLLNVAL) != 0) return sharedLogical(false);
        Received got = receiveMessage(self, -1, transferTimeout(I), I);
        if (!got.ok) return sharedLogical(false);
        // This test comes before the one on `connected`, and the flag is reset at once; left set,
        // it would make the next real value be dropped as well.
        if (logicalField(self, "just_resumed")) {
            setLogicalField(self, "just_resumed", false);
            drop(got.value, I);
            continue;
        }
        if (!logicalField(self, "connected")) {
            drop(got.value, I);
            return sharedLogical(false);
        }
        // A payload that held no readable value stores nothing.
        if (got.value == untypedEmpty(I)) return sharedLogical(false);
        // Holds the value while the script variable takes it over, and releases this function's
        // own hold on return.
        ValueRef hold(got.value);
        variable->setValue(got.value, I);
        return sharedLogical(true);
    }
}

Value* fSOCKET_SetEncryptionOn(int n, Value** arguments, Interpreter* I) {
    ClassInstanceValue* self = receiver(I);
    if (self == nullptr) return nullptr;
    VunString method;
    VunString key;
    if (!gefuar(0, arguments, n, I, "ss", &method, &key) || method.isNull() || key.isNull())
        return failed("Invalid args for SetEncyptionOn\n");
    if (!(method == kCipherName))
        return failed("Can only use gostofb for communication security\n");
    // remoteShellKey would silently cut a longer key and fill a shorter one with zeros, so the
    // length is enforced here.
    if (key.length() != kKeyDigits) {
        vun_wrer("Key length should be 32b (%d)\n", key.length());
        return nullptr;
    }
    markHoldingSecrets();
    setLogicalField(self, "encrypted", true);
    setTextField(self, "crypt_method", method);
    // The key is stored as a masked object through set_at, not with setTextField as for the method
    // name, so that dumping the instance shows "***".
    ValueRef masked(new MaskedStringValue(key));
    self->set_at("key", masked.get());
    return untypedEmpty(I);
}

Value* fSOCKET_SetEncryptionOff(int, Value**, Interpreter* I) {
    ClassInstanceValue* self = receiver(I);
    if (self == nullptr) return nullptr;
    // Nothing is sent to the peer, so both sides must switch at the same message; otherwise one
    // deciphers bytes that came in clear.
    clearEncryption(self);
    return untypedEmpty(I);
}
