// A script function read from a whole packet: its declaration goes through
// the declaration-only compile hook, and the answer is the object of that
// name in the interpreter's table; an attribute list read with it is let go.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "arrays/collectionvalues.h"
#include "tests/values/callable_fixture.h"
#include "values/valuepacket.h"

namespace valuepacket_function_test {

namespace {

constexpr char kDeclaration[] = " f() { return 1; }";

class FunctionPacketRead : public CallableWorld {
protected:
    void SetUp() override {
        CallableWorld::SetUp();
        new ClassValue("function", "fun", VTFunction, classes);
        new ClassValue("collection", "col", VTCollection, classes);
        vunHooks().classMakeInstance = [](const void* cls, void*, int) -> void* {
            int code = static_cast<const ClassValue*>(cls)->typeCode;
            if (code == VTFunction) return new UserFunctionValue(0, "");
            if (code == VTCollection) return new CollectionValue(0, nullptr);
            return nullptr;
        };
        // Stands in for the compiler: files a function of the expected name.
        vunHooks().compileDeclaration = [](const char*, int, int, const char* name,
                                           void*) -> void* {
            auto* f = new UserFunctionValue(20, name);
            static_cast<FunctionPacketRead*>(world())->globals->Insert(f);
            return f;
        };
    }

    // The whole packet of a function `name` declared by kDeclaration, with
    // an attribute list of one integer.
    std::vector<char> packet(const char* name) {
        auto* f = new UserFunctionValue(10, name);
        ValueRef hold(f);
        f->sourceStart = kDeclaration;
        f->sourceEnd = kDeclaration + std::strlen(kDeclaration);
        auto* list = new CollectionValue(0, nullptr);
        list->Insert(ValueRef(new IntValue(3)).get(), "n", -1, false);
        list->addRef();
        f->adoptAttlist(list);
        char* out = nullptr;
        int n = packet_from_value(out, f);
        std::vector<char> bytes(out, out + n);
        std::free(out);
        return bytes;
    }
};

TEST_F(FunctionPacketRead, AnswersTheFunctionOfThatNameAndDropsTheList) {
    std::vector<char> bytes = packet("f");
    int used = 0;
    Value* v = value_from_packet(bytes.data(), static_cast<int>(bytes.size()), used, interp,
                                 kPacketMagic, kPacketVersion);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v, globals->atVar("f"));
    EXPECT_EQ(used, static_cast<int>(bytes.size()));
    EXPECT_EQ(v->attlist(), nullptr);
    EXPECT_EQ(sink.errors, "");
}

TEST_F(FunctionPacketRead, ARefusedDeclarationGivesNull) {
    vunHooks().compileDeclaration = [](const char*, int, int, const char*, void*) -> void* {
        return nullptr;
    };
    std::vector<char> bytes = packet("f");
    int used = -1;
    EXPECT_EQ(value_from_packet(bytes.data(), static_cast<int>(bytes.size()), used, interp,
                                kPacketMagic, kPacketVersion),
              nullptr);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(globals->atVar("f"), nullptr);
    EXPECT_EQ(sink.errors, "corrupted value packet\n");
}

// A built-in function is written as a named object, its type and name; it
// reads back as the object of that name (once it read as a script function
// whose declaration was missing, so as nothing).
TEST_F(FunctionPacketRead, ABuiltinFunctionReadsBackAsTheObjectOfItsName) {
    auto* builtin = new BuildFunctionValue("Ord", nullptr);
    globals->Insert(builtin);
    char* out = nullptr;
    const int n = packet_from_value(out, builtin);
    ASSERT_EQ(n, 1 + 8 + 3);
    int used = 0;
    Value* v = value_from_packet(out, n, used, interp, kPacketMagic, kPacketVersion);
    std::free(out);
    EXPECT_EQ(v, builtin);
    EXPECT_EQ(used, n);
    EXPECT_EQ(sink.errors, "");
    // A name no function bears reads as nothing, as before.
    const char unknown[] = {0, 'f', 0, 0, 0, 3, 0, 0, 0, 'x', 'y', 'z'};
    EXPECT_EQ(
        value_from_packet(unknown, sizeof unknown, used, interp, kPacketMagic, kPacketVersion),
        nullptr);
}

// A built-in command is written the same way and has no empty value to fill
// (its class has no default constructor): it reads back as the command of
// that name, so that a packet holding commands reads as it was written.
TEST_F(FunctionPacketRead, ACommandReadsBackAsTheCommandOfItsName) {
    new ClassValue("command", "cmd", VTCommand, classes);
    auto* command = new CommandValue("show", 0);
    globals->Insert(command);
    char* out = nullptr;
    const int n = packet_from_value(out, command);
    ASSERT_EQ(n, 1 + 8 + 4);
    int used = 0;
    Value* v = value_from_packet(out, n, used, interp, kPacketMagic, kPacketVersion);
    std::free(out);
    EXPECT_EQ(v, command);
    EXPECT_EQ(used, n);
    EXPECT_EQ(sink.errors, "");
    // A name no command bears is refused as before.
    const char unknown[] = {0, '#', 0, 0, 0, 3, 0, 0, 0, 'x', 'y', 'z'};
    EXPECT_EQ(
        value_from_packet(unknown, sizeof unknown, used, interp, kPacketMagic, kPacketVersion),
        nullptr);
    EXPECT_EQ(sink.errors, "can not find default constructor for 'command'\n");
}

}  // namespace

}  // namespace valuepacket_function_test
