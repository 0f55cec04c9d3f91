// The http:// reader against raw peers: the exact request, the reply kept
// byte for byte, a silent or closing server, host and file failures, and
// the handlers of its script class with query and filter functions.
#include "net/httpclient.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "net/tcphelpers.h"
#include "tests/net/ftp_stub.h"
#include "tests/values/callable_fixture.h"
#include "values/classinstancevalues.h"
#include "values/userclassvalues.h"
#include "values/valuemakers.h"
#include "whole_file.h"

namespace httpclient_test {

namespace {

// A peer that records one request (up to its empty line) and answers with
// `reply` then closes; with `silent` it answers nothing until the client
// goes.
class HttpPeer {
public:
    HttpPeer(std::string reply, bool silent = false)
        : reply_(std::move(reply)), silent_(silent), thread_([this] { serve(); }) {}
    ~HttpPeer() { thread_.join(); }
    int port() const { return listener_.port(); }
    std::string request() {
        std::lock_guard<std::mutex> lock(mutex_);
        return request_;
    }

private:
    void serve() {
        const int fd = listener_.accept(10000);
        if (fd < 0) return;
        char buf[4096];
        std::string got;
        while (got.find("\r\n\r\n") == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0) break;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, size_t(n));
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            request_ = got;
        }
        if (silent_) {
            pollfd p{fd, POLLIN, 0};
            while (::poll(&p, 1, 10000) > 0 && ::recv(fd, buf, sizeof buf, 0) > 0) {
            }
        } else {
            sendText(fd, reply_);
        }
        ::close(fd);
    }

    LoopbackListener listener_;
    std::string reply_;
    bool silent_;
    std::mutex mutex_;
    std::string request_;
    std::thread thread_;
};

Value* gReceiver = nullptr;

// A function value whose body is a test lambda over its arguments.
class Function : public Value {
public:
    explicit Function(std::function<Value*(int, Value**)> body)
        : Value(VTFunction, kOrdinaryFlags), body_(std::move(body)) {}
    Value* run(int n, Value** arguments, Interpreter*) override {
        Value* answer = body_(n, arguments);
        answer->addRef();
        return answer;
    }
    using Value::run;

private:
    std::function<Value*(int, Value**)> body_;
};

std::string textOf(Value* v) {
    if (v == nullptr || v->type() != VTString) return "<none>";
    const VunString& t = static_cast<StringValue*>(v)->text();
    return std::string(t.cs(), size_t(t.length()));
}

class HttpClientTest : public CallableWorld {
protected:
    void SetUp() override {
        CallableWorld::SetUp();
        ASSERT_NE(globals->addUpdateVariable(interp, "misc.tcp_transfer_timeout", makeIntValue(1),
                                             false, true, false),
                  nullptr);
        local = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/http_local";
        ::unlink(local.c_str());
    }
    void TearDown() override {
        ::unlink(local.c_str());
        gReceiver = nullptr;
        CallableWorld::TearDown();
    }
    static std::string url(const HttpPeer& peer, const std::string& path = "") {
        return "http://127.0.0.1:" + std::to_string(peer.port()) + path;
    }
    std::string local;
};

TEST_F(HttpClientTest, RequestAndReplyBytes) {
    const std::string reply = std::string("HTTP/1.0 200 OK\r\n\r\nA\0B", 22);
    HttpPeer peer(reply);
    ASSERT_TRUE(httpGetFile(VunString(url(peer).c_str()), local.c_str())) << sink.errors;
    EXPECT_EQ(peer.request(), "GET / \r\n\r\n");
    EXPECT_EQ(readWhole(local), reply);
    struct stat st {};
    ASSERT_EQ(::stat(local.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(sink.out, " Info> '22' bytes loaded from '" + url(peer) + "'\n");
}

TEST_F(HttpClientTest, PathAndEmptyReply) {
    HttpPeer peer("");
    ASSERT_TRUE(httpGetFile(VunString(url(peer, "/a/b?c").c_str()), local.c_str()));
    EXPECT_EQ(peer.request(), "GET /a/b?c \r\n\r\n");
    EXPECT_EQ(readWhole(local), "");
    EXPECT_EQ(sink.out, " Info> '0' bytes loaded from '" + url(peer, "/a/b?c") + "'\n");
}

TEST_F(HttpClientTest, ControlCharactersInTheAddressAreRefusedBeforeAnythingIsSent) {
    // The refused address names a port nobody listens on: a connection
    // attempt would add "cannot connect" to the errors.
    for (const char* tail : {"\r\nInjected: yes", "\nX: y", "\r", "\t", "\x7f"}) {
        SCOPED_TRACE(tail);
        sink.errors.clear();
        VunString reply;
        EXPECT_FALSE(
            httpGetUrl(VunString((std::string("http://127.0.0.1:1/a") + tail).c_str()), reply));
        EXPECT_EQ(sink.errors,
                  "control character in the URL: an http:// address is one line of text\n");
    }
}

// A body without end is not held whole: the reply stops at the cap.
TEST_F(HttpClientTest, AReplyLargerThanTheCapIsRefused) {
    ASSERT_NE(globals->addUpdateVariable(interp, "misc.max_unpacked_mb", makeIntValue(1), false,
                                         true, false),
              nullptr);
    HttpPeer peer("HTTP/1.0 200 OK\r\n\r\n" + std::string(3 << 20, 'x'));
    VunString reply;
    EXPECT_FALSE(httpGetUrl(VunString(url(peer).c_str()), reply));
    EXPECT_EQ(sink.errors.rfind("reply larger than 1 MiB (misc.max_unpacked_mb)\n", 0), 0u)
        << sink.errors;
}

TEST_F(HttpClientTest, SilentServerGivesNoData) {
    HttpPeer peer("", true);
    VunString reply;
    EXPECT_FALSE(httpGetUrl(VunString(url(peer).c_str()), reply));
    EXPECT_EQ(sink.errors, "Cannot get data from the server\n");
}

TEST_F(HttpClientTest, HostAndFileFailures) {
    const HostResolver previous =
        setHostResolverForTests([](const char*) { return VunString(""); });
    VunString reply;
    EXPECT_FALSE(httpGetUrl(VunString("http:///x"), reply));
    EXPECT_FALSE(httpGetUrl(VunString("http://nowhere.test/x"), reply));
    EXPECT_EQ(sink.errors, "cannot get ip for host ''\ncannot get ip for host 'nowhere.test'\n");
    setHostResolverForTests(previous);

    // The local file is never reached through a link.
    sink.errors.clear();
    const std::string target = local + ".target";
    ASSERT_EQ(::symlink(target.c_str(), local.c_str()), 0);
    HttpPeer peer("data");
    EXPECT_FALSE(httpGetFile(VunString(url(peer).c_str()), local.c_str()));
    EXPECT_EQ(sink.errors, "by creating of file '" + local + "'\n");
    struct stat st {};
    EXPECT_NE(::stat(target.c_str(), &st), 0);
}

TEST_F(HttpClientTest, ClassReadsThroughQueryAndFilter) {
    HttpPeer peer("answer");
    UserClassValue* cls = UserClassValue::create("httptest", nullptr, classes);
    cls->addField(makeStringValue(VunString("")), "host", 0, false);
    for (const char* name : {"readFilterFunction", "queryFunction"})
        cls->addField(makeTypedNull(VType(0)), name, 0, false);
    ValueRef self(new ClassInstanceValue(cls, kOrdinaryFlags));
    gReceiver = self.get();
    vunHooks().methodObject = [](void*) -> void* { return gReceiver; };

    const std::string host = "127.0.0.1:" + std::to_string(peer.port());
    ValueRef hostText(makeStringValue(VunString(host.c_str())));
    Value* constructorArgs[] = {hostText.get()};
    ValueRef(fHttpServer(1, constructorArgs, interp));

    std::string seenHost;
    ValueRef query(new Function([&](int n, Value** a) {
        seenHost = textOf(a[0]);
        return makeStringValue(VunString((textOf(a[0]) + "q/" + textOf(a[n - 1])).c_str()));
    }));
    ValueRef filter(new Function([](int, Value** a) {
        return makeStringValue(VunString(("[" + textOf(a[0]) + "]").c_str()));
    }));
    auto* instance = static_cast<ClassInstanceValue*>(self.get());
    instance->set_at("queryFunction", query.get());
    instance->set_at("readFilterFunction", filter.get());
    ValueRef argument(makeStringValue(VunString("x")));
    Value* readArgs[] = {argument.get()};
    ValueRef result(fHttpServer_Read(1, readArgs, interp));
    EXPECT_EQ(textOf(result.get()), "[answer]") << sink.errors;
    EXPECT_EQ(seenHost, host + "/");
    EXPECT_EQ(peer.request(), "GET /q/x \r\n\r\n");

    // A query function that gives no string stops the read.
    ValueRef badQuery(new Function([](int, Value**) { return makeIntValue(1); }));
    instance->set_at("queryFunction", badQuery.get());
    EXPECT_FALSE(ValueRef(fHttpServer_Read(1, readArgs, interp)));
    EXPECT_EQ(sink.errors, "Query function should return string\n");
    gReceiver = nullptr;
}

}  // namespace

}  // namespace httpclient_test
