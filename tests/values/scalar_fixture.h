// Shared test support for the scalar values: a fake session that catches the
// error writer and the session output, operand makers, and a compact text of
// a result that tables compare against ("i:3", "e:4294967296", "r:2.5",
// "s:ab", "h:a", "0:i" for a null carrying 'i', "l:0101L", "-" for none).
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/nullvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"

namespace scalartest {

struct Session {
    std::string errors;  // what reached the script error writer
    std::string out;     // what reached the session output
};
inline Session* session = nullptr;

inline int catchError(const void*, const char* format, va_list args) {
    char buf[512];
    std::vsnprintf(buf, sizeof buf, format, args);
    session->errors += buf;
    return 0;
}
inline void catchOut(const char* bytes, size_t length) { session->out.append(bytes, length); }
inline void noFlush() {}
inline bool switchOn(ShellSwitch) { return true; }

// Installs the fake session for one test and makes the shared logicals.
class ScalarTest : public testing::Test {
protected:
    void SetUp() override {
        session = &state_;
        // From the defaults: no hook another test may have left behind.
        vunHooks() = defaultVunHooks();
        vunHooks().errorWriter = catchError;
        vunHooks().outWrite = catchOut;
        vunHooks().outFlush = noFlush;
        vunHooks().switchOn = switchOn;
        InitLogicalValues();
    }
    void TearDown() override { session = nullptr; }

    const std::string& errors() const { return state_.errors; }
    const std::string& out() const { return state_.out; }
    void clearMessages() { state_ = Session{}; }

private:
    HooksGuard guard_;
    Session state_;
};

// A compact text of `v` (see the file comment).
inline std::string describe(Value* v) {
    if (v == nullptr) return "-";
    switch (v->type()) {
    case VTNull: {
        VType carried = static_cast<NULLValue*>(v)->carriedType();
        return carried == 0 ? std::string("0:0") : std::string("0:") + static_cast<char>(carried);
    }
    case VTInteger:
        if (v->subtype() == kSubtypeChar)
            return "h:" + std::to_string(static_cast<IntValue*>(v)->value());
        if (v->subtype() == kSubtypeLong)
            return "e:" + std::to_string(static_cast<BigIntValue*>(v)->value());
        return "i:" + std::to_string(static_cast<IntValue*>(v)->value());
    case VTReal: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "r:%.17g", static_cast<RealValue*>(v)->value());
        return buf;
    }
    case VTString: {
        const VunString& t = static_cast<StringValue*>(v)->text();
        return "s:" + std::string(t.cs(), static_cast<size_t>(t.length()));
    }
    case VTLogical: return "l:" + std::string(v->asString(nullptr, nullptr).cs());
    default:
        return std::string(1, static_cast<char>(v->type())) + ":" +
               v->asString(nullptr, nullptr).cs();
    }
}

// Describes a result handed over with count 0 (or a shared value) and
// disposes of it the way a holder would.
inline std::string take(Value* v) {
    ValueRef hold(v);
    return describe(v);
}

// Operand makers; the caller holds the result (ValueRef) for the test.
inline ValueRef I(int v) { return ValueRef(new IntValue(v)); }
inline ValueRef L(long v) { return ValueRef(new BigIntValue(v)); }
inline ValueRef R(double v) { return ValueRef(new RealValue(v)); }
inline ValueRef S(const char* t) { return ValueRef(new StringValue(t)); }
inline ValueRef C(int code) { return ValueRef(new CharValue(code)); }
inline ValueRef N(VType carried) { return ValueRef(new NULLValue(carried)); }
inline ValueRef B(int bits, short count) { return ValueRef(new LogicalValue(bits, count)); }
inline ValueRef Bits(const char* text) { return ValueRef(new LogicalValue(VunString(text), 13)); }

}  // namespace scalartest

namespace scalartest {

// The elements of a container read through its 1-based `at`, described and
// joined by ",".
inline std::string elements(Value* container) {
    std::string all;
    for (int k = 1; k <= container->size(0, -1); ++k) {
        ValueRef item = ValueRef::adopt(container->at(k, nullptr));
        if (k > 1) all += ",";
        all += describe(item.get());
    }
    return all;
}

}  // namespace scalartest

namespace scalartest {

// One binary operation of a table: the operands, the operation's name (see
// scalar_ops.h), the described result and what the error writer receives.
struct OpRow {
    ValueRef left;
    const char* op;
    ValueRef right;
    std::string expected;
    std::string message = "";
};

// A scalar test that runs tables of binary operations.
class OpTableTest : public ScalarTest {
protected:
    void runTable(const std::vector<OpRow>& rows);
};

}  // namespace scalartest
