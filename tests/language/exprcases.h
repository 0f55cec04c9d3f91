// Table helpers of the expression and operand tests, on the compiler
// fixture: a case is a text with the instructions it must emit (jump
// targets counted from the compile's first instruction) and the positions
// of the pushes that must never fold; an error row is a text with its
// status and the whole message printed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/language/parsertest.h"

namespace exprcases {

using parsertest::op;
using parsertest::push;
using parsertest::Row;

// A jump whose target is the emitted instruction `target`, counted from the
// first instruction of the compile.
inline Row jump(int code, int target) { return {BcOperation, code, target, "*"}; }

inline bool isJump(int code) {
    return (code >= OcJump && code <= OcJumpIfFalse) || code == OcJumpIfCond ||
           code == OcJumpIfNotCond;
}

struct Case {
    const char* text;
    std::vector<Row> rows;
    // The instructions that carry flag 0x20 (never folded), by position.
    std::vector<int> unfoldable = {};
};

struct ErrorRow {
    const char* text;
    int status;
    const char* message;
};

class ExprFixture : public parsertest::ParserFixture {
protected:
    // The rows with every jump target moved to the compile's start.
    std::vector<Row> placed(std::vector<Row> rows) const {
        for (Row& row : rows)
            if (row.kind == BcOperation && isJump(row.op) && row.arg != parsertest::kAny &&
                row.arg != kNoAddr)
                row.arg += start;
        return rows;
    }

    void expectCase(const Case& c) {
        SCOPED_TRACE(c.text);
        messages.clear();
        EXPECT_TRUE(compile(c.text)) << messages;
        expectCode(placed(c.rows));
        EXPECT_EQ(messages, "");
        const std::vector<VunInstr*> code = emitted();
        for (size_t i = 0; i < code.size(); ++i) {
            const bool listed = std::find(c.unfoldable.begin(), c.unfoldable.end(),
                                          static_cast<int>(i)) != c.unfoldable.end();
            EXPECT_EQ((code[i]->flags & VunInstr::kTestEnd) != 0, listed) << "instruction " << i;
        }
    }

    void expectCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) expectCase(c);
    }

    void expectErrors(const std::vector<ErrorRow>& rows) {
        for (const ErrorRow& row : rows) {
            SCOPED_TRACE(row.text);
            messages.clear();
            EXPECT_FALSE(compile(row.text));
            EXPECT_EQ(status, row.status);
            EXPECT_EQ(messages, row.message);
        }
    }

    // The first and the last emitted instructions compared with `first`
    // and `last`; the middle (an argument list's) is not compared.
    void expectEnds(const std::vector<Row>& first, const std::vector<Row>& last) {
        const std::vector<VunInstr*> code = emitted();
        ASSERT_GE(code.size(), first.size() + last.size()) << listing();
        std::vector<Row> rows = first;
        for (size_t i = first.size(); i + last.size() < code.size(); ++i)
            rows.push_back({code[i]->kind, code[i]->opCode, parsertest::kAny, "*"});
        rows.insert(rows.end(), last.begin(), last.end());
        expectCode(rows);
    }
};

}  // namespace exprcases
