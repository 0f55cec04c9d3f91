// The class "vunsocket" in a shell with the registered catalogue, over a
// socket pair standing in for the server: a goodbye from the server sets
// the shell's state and the session's resumed flag, and the key never
// shows in display texts.
#include "net/remoteshellhandlers.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/hooks.h"
#include "base/ciphers.h"
#include "net/instancefields.h"
#include "net/remoteshell.h"
#include "shell/catalogue.h"
#include "shell/interpreter.h"
#include "shell/vunsh.h"
#include "values/classinstancevalues.h"
#include "values/classvalues.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"
#include "values/userclassvalues.h"
#include "values/valuemakers.h"

namespace {

// Each test calls the socket handlers directly against one end of a socket pair, while the test
// writes to the other end as the server. SetUp registers the catalogue, looks up the class,
// creates one instance and stores the descriptor in its fields, in that order because each step
// needs the one before. The hooks installed there capture nothing, so the instance and the
// collected text live in static functions. Output and error text go into the same string, which
// lets one comparison cover both.
class RemoteShellClass : public ::testing::Test {
protected:
    void SetUp() override {
        InitLogicalValues();
        kboxinit();
        text().clear();
        shell = std::make_unique<VUNShell>();
        I = shell->interpreter;
        VunHooks& hooks = vunHooks();
        installShellClassHooks(hooks);
        installClassHooks(hooks);
        installShellHooks(hooks);
        registerCatalogue(*shell, nullptr, nullptr, catalogueHandler);
        I->makeCurrent();
        // The prefix tells errors from normal output in the shared string; vsnprintf cuts a
        // message to 1023 characters.
        hooks.errorWriter = [](const void*, const char* format, va_list args) {
            char buffer[1024];
            std::vsnprintf(buffer, sizeof buffer, format, args);
            text() += " Error> ";
            text() += buffer;
            return 0;
        };
        hooks.outWrite = [](const char* bytes, size_t n) { text().append(bytes, n); };
        auto* cls = dynamic_cast<UserClassValue*>(shell->getClassByName("vunsocket"));
        ASSERT_NE(cls, nullptr);
        instance().reset(new ClassInstanceValue(cls, kOrdinaryFlags));
        // The handlers get no instance among their arguments, so this hook is how they reach the
        // one under test.
        hooks.methodObject = [](void*) -> void* { return instance().get(); };
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
        setIntField(self(), "socket", fds_[0]);
        setLogicalField(self(), "connected", true);
    }
    void TearDown() override {
        // The instance's destructor must not send on the pair: it is gone.
        setLogicalField(self(), "connected", false);
        // The static holder outlives the fixture, so it is emptied here, while the shell that
        // supplied the class still exists.
        instance().reset();
        // An entry of -1 is skipped: a test sets it once the handler has closed that end, and a
        // second close could hit a reused descriptor.
        for (int fd : fds_)
            if (fd >= 0) close(fd);
        shell.reset();
    }

    ClassInstanceValue* self() { return instance().get(); }
    void serverSends(const std::string& bytes) {
        ASSERT_EQ(send(fds_[1], bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }

    struct Release {
        void operator()(Value* v) const { v->release(); }
    };
    static std::unique_ptr<ClassInstanceValue, Release>& instance() {
        static std::unique_ptr<ClassInstanceValue, Release> held;
        return held;
    }
    static std::string& text() {
        static std::string t;
        return t;
    }

    HooksGuard guard;
    std::unique_ptr<VUNShell> shell;
    Interpreter* I = nullptr;
    int fds_[2] = {-1, -1};
};

TEST_F(RemoteShellClass, AGoodbyeSetsTheShellStateAndTheResumedFlag) {
    char h[kRemoteShellHeaderSize];
    putRemoteShellHeader(kRemoteShellGoodbye, 0, h);
    serverSends(std::string(h, sizeof h));
    // Shows that the state is not set beforehand, so the later check proves a change.
    ASSERT_NE(shell->getShellState(), kShellPeerGoodbye);
    Value* result = fSOCKET_Receive(0, nullptr, I);
    EXPECT_EQ(result, untypedEmpty(I));
    fds_[0] = -1;  // the client closed its end
    EXPECT_EQ(shell->getShellState(), kShellPeerGoodbye);
    EXPECT_TRUE(logicalField(self(), "just_resumed"));
    // The goodbye leaves this flag set, which is why TearDown has to clear it.
    EXPECT_TRUE(logicalField(self(), "connected"));
    EXPECT_EQ(text(), "Goodbye packet received\n");
}

TEST_F(RemoteShellClass, TheKeyIsMaskedInDisplayTextsButUsedForTheCipher) {
    const std::string key(64, 'A');
    Value* args[] = {new StringValue("gostofb"), new StringValue(key.c_str())};
    // The test holds its own reference to each argument during the call and drops it afterwards.
    for (Value* v : args) v->addRef();
    EXPECT_EQ(fSOCKET_SetEncryptionOn(2, args, I), untypedEmpty(I));
    for (Value* v : args) v->release();
    const std::string shown = self()->asString(nullptr, nullptr).cs();
    EXPECT_EQ(shown.find(key), std::string::npos) << shown;
    EXPECT_NE(shown.find("key = ***"), std::string::npos) << shown;
    // Masking belongs to the display text alone; the field keeps the full key.
    EXPECT_EQ(std::string(textField(self(), "key").cs()), key);
    // A copy is displayed too, since the mask must survive makeCopy.
    Value* copy = self()->makeCopy();
    copy->addRef();
    EXPECT_EQ(std::string(copy->asString(nullptr, nullptr).cs()).find(key), std::string::npos);
    copy->release();
}

}  // namespace
