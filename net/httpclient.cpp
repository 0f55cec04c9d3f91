// The "http://" reader and the handlers of its unregistered script class.
#include "net/httpclient.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "arrays/arrayhelpers.h"
#include "base/confine.h"
#include "base/misc.h"
#include "base/vunmessages.h"
#include "io/vunfile.h"
#include "net/ftpurl.h"
#include "net/instancefields.h"
#include "net/tcphelpers.h"
#include "values/callframe.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/valuemakers.h"
#include "values/values.h"

namespace {

constexpr int kHttpPort = 80;
constexpr int kDefaultTransferTimeout = 30;

int transferTimeout() {
    return integerSetting(nullptr, "misc.tcp_transfer_timeout", kDefaultTransferTimeout,
                          BelowOne::One);
}

// Sends `request` and collects the reply into `reply`: the first bytes
// must come within `timeout` seconds, then everything until the server
// closes or stays silent that long. False when the request could not be
// sent, the socket failed, or the server neither answered nor closed.
bool exchange(int socket, const VunString& request, VunString& reply, int timeout) {
    int status = 0;
    if (!Socket_Send(socket, timeout, request, status, false, nullptr, nullptr)) return false;
    if (!Socket_Receive(socket, timeout, reply, status, false, nullptr, nullptr)) return false;
    // Silence from the start (the last wait timed out and nothing came)
    // is no reply; a server that closed at once gave an empty one.
    return !(reply.isEmpty() && status == 0);
}

// A control character (CR and LF above all) in an address would end the
// request line early and let the rest of the text pass as header lines of
// its own; such an address is refused before anything is sent.
bool hasControlCharacter(const VunString& text) {
    for (int i = 0; i < text.length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

}  // namespace

bool cls_socket(int socket) {
    if (::close(socket) == 0) return true;
    vun_wrer("error while closing socket\n");
    return false;
}

bool httpGetUrl(const VunString& url, VunString& reply) {
    reply = "";
    if (hasControlCharacter(url)) {
        vun_wrer("control character in the URL: an http:// address is one line of text\n");
        return false;
    }
    VunString host, path, user, password;
    int port = 0;
    if (!_splitURL(url, host, path, port, user, password)) {
        vun_wrer("wrong URL '%s'\n", urlWithoutPassword(url).cs());
        return false;
    }
    const VunString ip = get_host_ip(host.cs());
    if (ip.isEmpty()) {
        vun_wrer("cannot get ip for host '%s'\n", host.cs());
        return false;
    }
    const int timeout = transferTimeout();
    VunString reason;
    const int socket = connectWithTimeout(ip.cs(), port > 0 ? port : kHttpPort, timeout, reason);
    if (socket < 1) {
        vun_wrer("cannot connect to server '%s'\n", host.cs());
        return false;
    }
    VunString request("GET ");
    request += path;
    request += " \r\n\r\n";
    if (!exchange(socket, request, reply, timeout)) {
        vun_wrer("Cannot get data from the server\n");
        ::close(socket);
        return false;
    }
    cls_socket(socket);
    return true;
}

bool httpGetFile(const VunString& url, const char* localPath) {
    VunString reply;
    if (!httpGetUrl(url, reply)) return false;
    const int fd =
        openToWrite(localPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        vun_wrer("by creating of file '%s'\n", localPath);
        return false;
    }
    ssize_t written = 0;
    do {
        written = reply.isEmpty() ? 0 : ::write(fd, reply.cs(), size_t(reply.length()));
    } while (written < 0 && errno == EINTR);
    if (written != reply.length()) {
        if (::close(fd) != 0) vun_wrer("by closing of file '%s'\n", localPath);
        vun_wrer("by writing to file'%s'\n", localPath);
        return false;
    }
    if (::close(fd) != 0) {
        vun_wrer("by closing of file '%s'\n", localPath);
        return false;
    }
    wrin("'%d' bytes loaded from '%s'\n", reply.length(), urlWithoutPassword(url).cs());
    return true;
}

// ---- the class handlers ----------------------------------------------------------

Value* fHttpServer(int n, Value** arguments, Interpreter* I) {
    Value* self = methodReceiver(I);
    VunString host;
    if (self == nullptr || !gefuar(0, arguments, n, I, "s", &host)) return wrarer("");
    setTextField(self, "host", host.isNull() ? VunString("") : host);
    return I != nullptr ? valueContext(I)->noValue : new Value(kOrdinaryFlags);
}

Value* fHttpServer_Read(int n, Value** arguments, Interpreter* I) {
    Value* self = methodReceiver(I);
    if (self == nullptr || n < 1) return wrarer("");
    VunString host;
    if (!geinar(self, "host", I, "s", &host) || host.isNull()) host = "";
    if (host.isEmpty() || host.last() != '/') host += "/";

    VunString request;
    Value* query = nullptr;
    if (geinar(self, "queryFunction", I, "_", &query) && isFunctionValue(query)) {
        ValueRef hostValue(makeStringValue(host));
        Value* args[] = {hostValue.get(), arguments[0]};
        ValueRef made = ValueRef::adopt(callFunction(query, 2, args, I));
        if (!made || made->type() != VTString) {
            vun_wrer("Query function should return string\n");
            return nullptr;
        }
        request = static_cast<StringValue*>(made.get())->text();
    } else {
        request = host;
        ValueRef text(arguments[0]->asStringValue(I));
        if (text && text->type() == VTString)
            request += static_cast<StringValue*>(text.get())->text();
    }
    VunString reply;
    if (!httpGetUrl(VunString("http://") + request, reply)) return nullptr;

    ValueRef replyValue(makeStringValue(reply));
    Value* filter = nullptr;
    if (geinar(self, "readFilterFunction", I, "_", &filter) && isFunctionValue(filter)) {
        Value* args[] = {replyValue.get()};
        ValueRef filtered = ValueRef::adopt(callFunction(filter, 1, args, I));
        return handOver(filtered);
    }
    return handOver(replyValue);
}
