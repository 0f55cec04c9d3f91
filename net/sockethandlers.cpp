// The script class "socket" over the shared TCP transfer loops.
#include "net/sockethandlers.h"

#include "base/vunmessages.h"
#include "net/instancefields.h"
#include "net/tcphelpers.h"
#include "values/callframe.h"
#include "values/classinstancevalues.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace {

// The extra wait of Receive's readiness checks, in milliseconds.
constexpr int kReceiveSlackMs = 6;
constexpr int kDefaultTimeout = 30;

// `True` and `False` become logical values for the script. `Failed` means that a message has been
// written and the script gets no value.
enum class Outcome { True, False, Failed };

Value* failed(const char* message) {
    vun_wrer("%s", message);
    return nullptr;
}

Value* logical(Outcome o) {
    return o == Outcome::Failed ? nullptr : sharedLogical(o == Outcome::True);
}

// 30 gives 30000, and zero or less gives no wait. INT_MAX / 1000 is 2147483, so from 2147484
// seconds on the product would overflow and the result is capped at INT_MAX.
int timeoutMs(int seconds) {
    if (seconds <= 0) return 0;
    return seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000;
}

// The function value among the optional arguments, or null.
Value* functionArgument(Value* v, Interpreter* I) {
    if (v == nullptr) return nullptr;
    Value* content = v->getValue(I);
    // A value that is not a function is ignored without a message, and the transfer runs without
    // progress calls.
    return isFunctionValue(content) ? content : nullptr;
}

// The text and the optional progress function of Send and SendAndWait;
// false when the arguments fit neither form.
bool sendArguments(int n, Value** arguments, Interpreter* I, VunString& buf, Value*& fsend) {
    return gefuar(0, arguments, n, I, "s_", &buf, &fsend) || gefuar(0, arguments, n, I, "s", &buf);
}

// The open connection's descriptor, or -1 after "Not connected to the
// server".
int connectedSocket(ClassInstanceValue* self) {
    // The flag decides, not the number in `socket`: a closed instance stores 0 there, which is
    // itself a valid descriptor.
    if (!logicalField(self, "connected")) {
        vun_wrer("Not connected to the server\n");
        return -1;
    }
    return intField(self, "socket");
}

Outcome sendText(ClassInstanceValue* self, const VunString& buf, Value* progress, Interpreter* I) {
    int fd = connectedSocket(self);
    if (fd < 0) return Outcome::Failed;
    // Comes after the connection check, so sending an empty text on a closed instance still fails.
    if (buf.isEmpty()) return Outcome::True;
    int status = 0;
    TransferEnd end = sendWithin(fd, buf.cs(), buf.length(), timeoutMs(intField(self, "timeout")),
                                 true, status, progress, I);
    // A timeout is an ordinary answer and writes no message, while the error ends write theirs and
    // give `Failed`.
    switch (end) {
    case TransferEnd::Done: return Outcome::True;
    case TransferEnd::TimedOut: return Outcome::False;
    case TransferEnd::PollError: vun_wrer("Error in socket (check for write)\n"); break;
    case TransferEnd::IoError: vun_wrer("Error while communicating\n"); break;
    case TransferEnd::TooLarge: break;  // sending has no cap
    }
    return Outcome::Failed;
}

// True as soon as data waits to be read. A close by the peer (readable
// with nothing waiting) can bring no data, so it answers false at once.
Outcome waitForData(ClassInstanceValue* self) {
    int fd = connectedSocket(self);
    if (fd < 0) return Outcome::Failed;
    int ready = waitForSocket(fd, POLLIN, timeoutMs(intField(self, "timeout")));
    if (ready < 0) {
        vun_wrer("Error in socket ( wait )\n");
        return Outcome::Failed;
    }
    if (ready == 0) return Outcome::False;
    int waiting = 0;
    // If the count cannot be read, it is taken as nothing waiting.
    if (ioctl(fd, FIONREAD, &waiting) != 0) waiting = 0;
    return waiting > 0 ? Outcome::True : Outcome::False;
}

// The text received, or null after the message.
Value* receiveText(ClassInstanceValue* self, bool useTimeout, Value* progress, Interpreter* I) {
    int fd = connectedSocket(self);
    if (fd < 0) return nullptr;
    // Without `useTimeout` the wait is only these 6 ms, enough to collect data that is already
    // there. With a timeout of 30 seconds it becomes 30006.
    int wait = kReceiveSlackMs;
    if (useTimeout) {
        // Added in 64 bits because `timeoutMs` may already return INT_MAX, and adding 6 to that
        // would overflow an int.
        long long ms = static_cast<long long>(timeoutMs(intField(self, "timeout"))) + wait;
        wait = ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
    }
    VunString text("");
    int status = 0;
    TransferEnd end = receiveUntilSilence(fd, wait, text, status, progress, I);
    if (end == TransferEnd::PollError) return failed("Socket error (receive)\n");
    if (end == TransferEnd::IoError) {
        vun_wrer("error reading from socket '%s'\n", std::strerror(errno));
        return nullptr;
    }
    if (end == TransferEnd::TooLarge) return failed("reply larger than misc.max_unpacked_mb\n");
    return new StringValue(text);
}

ClassInstanceValue* receiver(Interpreter* I) {
    ClassInstanceValue* self = methodInstance(I);
    if (self == nullptr) wrarer("");
    return self;
}

}  // namespace

Value* fSocket(int n, Value** arguments, Interpreter* I) {
    ClassInstanceValue* self = receiver(I);
    if (self == nullptr) return nullptr;
    VunString host("");
    int port = 0;
    // The setting supplies the timeout unless the three-argument form replaces it.
    int timeout = integerSetting(I, "misc.mail_transfer_timeout", kDefaultTimeout);
    // Called without arguments, the constructor skips this check and leaves an empty host and port
    // 0.
    if (n > 0 && !gefuar(0, arguments, n, I, "sii", &host, &port, &timeout) &&
        !gefuar(0, arguments, n, I, "si", &host, &port))
        return wrarer("");
    setTextField(self, "host", host.isNull() ? VunString("") : host);
    setIntField(self, "port", port);
    setIntField(self, "timeout", timeout);
    setIntField(self, "socket", 0);
    setLogicalField(self, "connected", false);
    return untypedEmpty(I);
}

Value* fSocket_Connect(int n, Value** arguments, Interpreter* I) {
    ClassInstanceValue* self = receiver(I);
    if (self == nullptr) return nullptr;
    int wait = 0;
    int bits = 0;
    if (!gefuar(0, arguments, n, I, "l", &wait, &bits)) return wrarer("");
    VunString host = textField(self, "host");
    VunString ip = get_host_ip(host.cs());
    VunString reason;
    // The timeout is passed in seconds here, unlike in the send and wait calls, which convert it
    // with `timeoutMs`.
    int fd = connectWithTimeout(ip.cs(), intField(self, "port"), intField(self, "timeout"), reason);
    if (fd < 0) return failed("Cannot connect to the server\n");
    // Both fields must be set before `waitForData`, which finds the connection through them.
    setIntField(self, "socket", fd);
    setLogicalField(self, "connected", true);
    // The outcome of this wait is dropped: Connect answers true once the connection stands, even
    // if no data arrives in time.
    if (wait != 0) waitForData(self);
    return sharedLogical(true);
}

Value* fSocket_Disconnect(int n, Value** arguments, Interpreter* I) {
    ClassInstanceValue* self = receiver(I);
    if (self == nullptr) return nullptr;
    if (!gefuar(0, arguments, n, I, "")) return wrarer("");
    int fd = connectedSocket(self);
    if (fd < 0) return nullptr;
    // The fields are cleared before the descriptor is closed, with `fd` keeping the number. The
    // destructor then finds `connected` false and does not close it again.
    setIntField(self, "socket", 0);
    setLogicalField(self, "connected", false);
    disconnect_socket(fd);
    return sharedLogical(true);
}

Value* fSocket_Wait(int n, Value** arguments, Interpreter* I) {
    ClassInstanceValue* self = receiver(I);
    if (self == nullptr) return nullptr;
    if (!gefuar(0, arguments, n, I, "")) return wrarer("");
    return logical(waitForData(self));
}

Value* fSocket_Send(int n, Value** arguments, Interpreter* I) {
    ClassInstanceValue* self = receiver(I);
    if (self == nullptr) return nullptr;
    VunString buf;
    Value* fsend = nullptr;
    if (!sendArguments(n, arguments, I, buf, fsend)) return wrarer("");
    return logical(sendText(self, buf, functionArgument(fsend, I), I));
}

Value* fSocket_SendAndWait(int n, Value** arguments, Interpreter* I) {
    ClassInstanceValue* self = receiver(I);
    if (self == nullptr) return nullptr;
    VunString buf;
    Value* fsend = nullptr;
    if (!sendArguments(n, arguments, I, buf, fsend)) return wrarer("");
    // Timeouts and errors both answer false here, whereas Send gives no value on an error.
    if (sendText(self, buf, functionArgument(fsend, I), I) != Outcome::True)
        return sharedLogical(false);
    // True means only that the text was sent. Whether data arrived during the wait is not
    // reported, so the script has to call Receive to find out.
    waitForData(self);
    return sharedLogical(true);
}

Value* fSocket_Receive(int n, Value** arguments, Interpreter* I) {
    ClassInstanceValue* self = receiver(I);
    if (self == nullptr) return nullptr;
    int useTimeout = 0;
    int bits = 0;
    Value* frcv = nullptr;
    // `useTimeout` decides how long `receiveText` waits: the instance's timeout plus the slack, or
    // the slack alone.
    if (!gefuar(0, arguments, n, I, "l_", &useTimeout, &bits, &frcv) &&
        !gefuar(0, arguments, n, I, "l", &useTimeout, &bits))
        return wrarer("");
    return receiveText(self, useTimeout != 0, functionArgument(frcv, I), I);
}

Value* fSocket_SendAndReceive(int n, Value** arguments, Interpreter* I) {
    ClassInstanceValue* self = receiver(I);
    if (self == nullptr) return nullptr;
    VunString buf;
    Value* fsend = nullptr;
    Value* frcv = nullptr;
    if (!gefuar(0, arguments, n, I, "s__", &buf, &fsend, &frcv) &&
        !gefuar(0, arguments, n, I, "s_", &buf, &fsend) && !gefuar(0, arguments, n, I, "s", &buf))
        return wrarer("");
    sendText(self, buf, functionArgument(fsend, I), I);
    Outcome waited = waitForData(self);
    // `waitForData` has already written its message, so nothing is added.
    if (waited == Outcome::Failed) return nullptr;
    if (waited == Outcome::False) return failed("Timeout expired. \"SendAndReceive\"\n");
    // Data is known to be waiting at this point, so the short wait is enough and the full timeout
    // is not spent a second time.
    return receiveText(self, false, functionArgument(frcv, I), I);
}

Value* f_Socket(int n, Value** arguments, Interpreter* I) {
    ClassInstanceValue* self = destructorInstance(n, arguments, I);
    if (self == nullptr) return nullptr;
    // Closes only a connection that is still open. After Disconnect, or when Connect never
    // succeeded, there is nothing to do.
    if (logicalField(self, "connected")) disconnect_socket(intField(self, "socket"));
    return untypedEmpty(I);
}
