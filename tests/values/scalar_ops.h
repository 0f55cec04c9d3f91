// Binary operations of the scalar tests by name, so that tables can name the
// operation of each row.
#pragma once

#include <cstring>

#include "tests/values/scalar_fixture.h"
#include "values/values.h"

namespace scalartest {

// Calls the virtual operation `op` of `left` with `right`; null for an
// unknown name.
inline Value* apply(const char* op, Value* left, Value* right) {
    struct Entry {
        const char* name;
        // A pointer to a virtual member still dispatches on the object, so the override of the
        // left operand's class runs even though the table names Value's methods.
        Value* (Value::*fn)(Value*);
    };
    // Names equal the method names except "shl" and "shr", which stand for shift_left and
    // shift_right.
    static const Entry table[] = {
        {"add", &Value::add},         {"sub", &Value::sub},       {"mul", &Value::mul},
        {"div", &Value::div},         {"power", &Value::power},   {"eq", &Value::eq},
        {"ls", &Value::ls},           {"gt", &Value::gt},         {"lse", &Value::lse},
        {"gte", &Value::gte},         {"land", &Value::land},     {"lor", &Value::lor},
        {"bit_and", &Value::bit_and}, {"bit_or", &Value::bit_or}, {"shl", &Value::shift_left},
        {"shr", &Value::shift_right}, {"match", &Value::match},   {"nmatch", &Value::nmatch},
        {"append", &Value::append},
    };
    for (const Entry& e : table) {
        if (std::strcmp(e.name, op) == 0) return (left->*e.fn)(right);
    }
    // The null shows up as "-" in describe(), the same text as an operation that returns no value.
    return nullptr;
}

// The in-place operations by name.
inline Value* applyInPlace(const char* op, Value* left, Value* right) {
    if (std::strcmp(op, "addAssign") == 0) return left->addAssign(right, nullptr);
    if (std::strcmp(op, "subAssign") == 0) return left->subAssign(right, nullptr);
    if (std::strcmp(op, "mulAssign") == 0) return left->mulAssign(right, nullptr);
    if (std::strcmp(op, "divAssign") == 0) return left->divAssign(right, nullptr);
    if (std::strcmp(op, "andAssign") == 0) return left->andAssign(right, nullptr);
    if (std::strcmp(op, "orAssign") == 0) return left->orAssign(right, nullptr);
    if (std::strcmp(op, "appendAssign") == 0) return left->appendAssign(right, false, nullptr);
    return nullptr;
}

// The row's ValueRefs keep both operands alive, while take() disposes of the result. Messages are
// cleared before each operation, so a row that expects none fails if its own operation writes one.
inline void OpTableTest::runTable(const std::vector<OpRow>& rows) {
    for (const OpRow& row : rows) {
        // The trace is built before the operation runs, so it shows the operands as they went in,
        // for example "i:3 add i:4".
        SCOPED_TRACE(describe(row.left.get()) + " " + row.op + " " + describe(row.right.get()));
        clearMessages();
        EXPECT_EQ(take(apply(row.op, row.left.get(), row.right.get())), row.expected);
        EXPECT_EQ(errors(), row.message);
    }
}

}  // namespace scalartest
