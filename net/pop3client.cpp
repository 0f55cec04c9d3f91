// The POP3 client: the dialogue on a socket and the handlers of its script
// class.
#include "net/pop3client.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "arrays/collectionvalues.h"
#include "base/hooks.h"
#include "base/vunmessages.h"
#include "io/vunfile.h"
#include "net/instancefields.h"
#include "net/mailconnection.h"
#include "net/tcphelpers.h"
#include "values/callframe.h"
#include "values/intvalues.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"
#include "values/values.h"

namespace {

// The longest message line accepted: far above any mail line, so that only
// a peer that never ends its line is refused.
constexpr size_t kMaxMessageLine = size_t(64) << 20;

constexpr const char* kNotConnected = "Not connected to the server\n";
constexpr const char* kLineBreak = "CR or LF in a protocol argument\n";

using Clock = MailConnection::Clock;

// True when `line`, its end cut, is the "." that ends a multi-line reply.
bool isEndMark(const VunString& line) {
    const VunString bare = withoutLineEnd(line);
    return bare.length() == 1 && bare.cs()[0] == '.';
}

// `line` without the first of two leading full stops.
VunString unstuffed(const VunString& line) {
    if (line.length() >= 2 && line.cs()[0] == '.' && line.cs()[1] == '.')
        return VunString(line.cs() + 1, line.length() - 1);
    return line;
}

// Sends `command` and reads one status line within `timeout` seconds; true
// when it starts with "+OK".
bool command(MailConnection& conn, const VunString& command, int timeout) {
    if (!conn.send(command, timeout)) return false;
    VunString status;
    return conn.readLine(status, MailConnection::deadlineIn(timeout)) == LineRead::Ok &&
           isPop3Ok(status);
}

const char* bodyFailure(LineRead got) {
    switch (got) {
    case LineRead::TimedOut: return "Timeout while receiving mail body\n";
    case LineRead::Closed: return "Connection closed while receiving mail body\n";
    default: return "Error in socket\n";
    }
}

const char* headerFailure(LineRead got) {
    switch (got) {
    case LineRead::TimedOut: return "Timeout while receiving mail header\n";
    case LineRead::Closed: return "Connection closed while receiving mail body\n";
    case LineRead::TooLong: return "Invalid message header\n";
    default: return "Error in socket\n";
    }
}

// ---- the instance ------------------------------------------------------------------------

// True when the client `instance` holds an open session.
bool isConnected(Value* instance) {
    return instance != nullptr && logicalField(instance, "connected");
}

// The session's socket; -1 when the field is missing.
int socketOf(Value* instance) { return intField(instance, "socket", -1); }

Value* report(const char* message) {
    vun_wrer("%s", message);
    return nullptr;
}

}  // namespace

// ---- on a socket -------------------------------------------------------------------------

int pop3Open(const VunString& host, int port, const VunString& user, const VunString& password,
             int timeout, const char*& message) {
    if (hasLineBreak(user) || hasLineBreak(password)) {
        message = kLineBreak;
        return -1;
    }
    VunString reason;
    const VunString ip = get_host_ip(host.cs());
    const int fd = connectWithTimeout(ip.cs(), port, timeout, reason);
    message = "Cannot connect to the server\n";
    if (fd < 0) return -1;
    MailConnection conn(fd);
    VunString greeting;
    if (conn.readLine(greeting, MailConnection::deadlineIn(timeout)) != LineRead::Ok ||
        !isPop3Ok(greeting)) {
        close(fd);
        return -1;
    }
    message = "Invalid user name or password\n";
    if (!command(conn, VunString("USER ") + user + "\r\n", timeout) ||
        !command(conn, VunString("PASS ") + password + "\r\n", timeout)) {
        close(fd);
        return -1;
    }
    message = nullptr;
    return fd;
}

bool pop3List(int fd, int timeout, std::vector<Pop3ListItem>& items) {
    items.clear();
    MailConnection conn(fd);
    if (!command(conn, VunString("LIST\r\n"), timeout)) return false;
    const Clock::time_point deadline = MailConnection::deadlineIn(timeout);
    VunString line;
    while (conn.readLine(line, deadline) == LineRead::Ok) {
        if (isEndMark(line)) return true;
        VunString id;
        VunString info;
        if (splitListLine(withoutLineEnd(unstuffed(line)), id, info)) items.emplace_back(id, info);
    }
    items.clear();
    return false;
}

bool pop3Retrieve(int fd, const VunString& number, VunString& text, const char*& message) {
    if (hasLineBreak(number)) {
        message = kLineBreak;
        return false;
    }
    MailConnection conn(fd);
    conn.drainPending();
    if (!conn.send(VunString("RETR ") + number + "\r\n", kPop3RetrieveTimeout)) {
        message = "Error in socket\n";
        return false;
    }
    VunString line;
    const LineRead status = conn.readLine(line, MailConnection::deadlineIn(kPop3RetrieveTimeout));
    if (status != LineRead::Ok) {
        message = headerFailure(status);
        return false;
    }
    if (line.length() >= 4 && memcmp(line.cs(), "-ERR", 4) == 0) {
        message = "Invalid message Id\n";
        return false;
    }
    if (!isPop3Ok(line)) {
        message = "Invalid message header\n";
        return false;
    }
    std::string body;
    for (;;) {
        const LineRead got =
            conn.readLine(line, MailConnection::deadlineIn(kPop3RetrieveTimeout), kMaxMessageLine);
        if (got != LineRead::Ok) {
            message = bodyFailure(got);
            return false;
        }
        if (isEndMark(line)) break;
        const VunString kept = unstuffed(line);
        body.append(kept.cs(), size_t(kept.length()));
    }
    text = VunString(body.data(), int(body.size()));
    message = nullptr;
    return true;
}

bool pop3Delete(int fd, const VunString& number, int timeout) {
    if (hasLineBreak(number)) return false;
    MailConnection conn(fd);
    return command(conn, VunString("DELE ") + number + "\r\n", timeout);
}

void pop3Quit(int fd, int timeout) {
    MailConnection conn(fd);
    command(conn, VunString("QUIT\r\n"), timeout);
    shutdown(fd, SHUT_RD);
    close(fd);
}

// ---- handlers ----------------------------------------------------------------------------

Value* fPOP(int n, Value** arguments, Interpreter* I) {
    VunString host;
    VunString user;
    VunString password;
    Value* self = methodReceiver(I);
    if (self == nullptr || !gefuar(0, arguments, n, I, "sss", &host, &user, &password))
        return report("wrong arguments in POP()\n");
    setTextField(self, "host", host);
    setTextField(self, "user", user);
    setTextField(self, "password", password);
    return untypedEmpty(I);
}

Value* f_POP(int n, Value** arguments, Interpreter* I) {
    Value* self = n > 0 && arguments[0] != nullptr ? arguments[0]->getValue(I) : methodReceiver(I);
    if (isConnected(self)) pop3Quit(socketOf(self), kPop3CommandTimeout);
    return new Value(VTUnknown, kOrdinaryFlags);
}

Value* fPOP_Connect(int, Value**, Interpreter* I) {
    Value* self = methodReceiver(I);
    if (self == nullptr) return report(kNotConnected);
    VunString host;
    VunString user;
    VunString password;
    geinar(self, "host", I, "s", &host);
    geinar(self, "user", I, "s", &user);
    geinar(self, "password", I, "s", &password);
    const char* message = nullptr;
    const int fd = pop3Open(host, envIntSetting(kPop3PortSetting, kDefaultPop3Port), user, password,
                            mailTransferTimeout(I), message);
    if (fd < 0) return report(message);
    setIntField(self, "socket", fd);
    setLogicalField(self, "connected", true);
    return sharedLogical(true);
}

Value* fPOP_List(int, Value**, Interpreter* I) {
    Value* self = methodReceiver(I);
    if (!isConnected(self)) return report(kNotConnected);
    std::vector<Pop3ListItem> items;
    pop3List(socketOf(self), mailTransferTimeout(I), items);
    auto* result = new CollectionValue(0, nullptr);
    for (const Pop3ListItem& item : items) {
        auto* entry = new CollectionValue(0, nullptr);
        entry->Insert(new StringValue(item.first), "Id", -1, false);
        entry->Insert(new StringValue(item.second), "Info", -1, false);
        result->Insert(entry, nullptr, -1, false);
    }
    return result;
}

Value* fPOP_GetMsg(int n, Value** arguments, Interpreter* I) {
    VunString number("");
    if (n > 0) gefuar(0, arguments, 1, I, "s", &number);
    Value* self = methodReceiver(I);
    if (!isConnected(self)) return report(kNotConnected);
    const int fd = socketOf(self);
    VunString text;
    const char* message = nullptr;
    if (!pop3Retrieve(fd, number, text, message)) return report(message);
    if (n == 1 && !pop3Delete(fd, number, kPop3CommandTimeout))
        vun_wrer("Cannot delete mail message\n");
    return new StringValue(text);
}

Value* fPOP_Delete(int n, Value** arguments, Interpreter* I) {
    VunString number;
    if (n < 1 || !gefuar(0, arguments, 1, I, "s", &number))
        return report("Invalid params for POP.Delete()\n");
    Value* self = methodReceiver(I);
    if (!isConnected(self)) return report(kNotConnected);
    if (hasLineBreak(number)) return report(kLineBreak);
    if (!pop3Delete(socketOf(self), number, kPop3CommandTimeout))
        vun_wrer("Cannot delete mail message\n");
    return untypedEmpty(I);
}

Value* fPOP_Disconnect(int, Value**, Interpreter* I) {
    Value* self = methodReceiver(I);
    if (!isConnected(self)) return report(kNotConnected);
    const int fd = socketOf(self);
    setIntField(self, "socket", 0);
    setLogicalField(self, "connected", false);
    pop3Quit(fd, kPop3CommandTimeout);
    return sharedLogical(true);
}
