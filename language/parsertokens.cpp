// The compiler's token reader: every advance to the next token goes through
// `getLexem`, which expands aliases and carries out the conditional words
// IFDEF, IFNDEF, ELSE and ENDIF, so that the compile routines see only the
// tokens of the branches in force.
#include "language/parser.h"

#include "values/scaner.h"

namespace {

bool isRword(const Lexem& token, int word) { return token.kind == LexRword && token.op == word; }

bool isConditionalWord(const Lexem& token) {
    return token.kind == LexRword && token.op >= RwIfdef && token.op <= RwEndifDirective;
}

}  // namespace

// The hot path is the first test after the read: ordinary tokens (neither
// alias nor reserved word) leave at once, and nothing here allocates.
Lexem* Parser::getLexem(bool makeValues, bool resolve, bool read) {
    if (read) {
        lexem = scaner->getLexem(makeValues);
        if (status != EvalNone) return nullptr;
    }
    if (!resolve) return curLexem;
    for (;;) {
        if (lexem.kind == LexAlias) {
            if (!aliasExpansion || aliasSuppression) return curLexem;
            if (!aliasI()) return nullptr;
            continue;
        }
        if (!isConditionalWord(lexem)) return curLexem;
        // A conditional word leaves the current token on what follows the
        // construct, which may be an alias or another conditional word.
        if (!conditionalI(makeValues)) return nullptr;
    }
}

// One conditional word as the current token; the token after it (or after
// the skipped branch) becomes current. 0 on failure.
int Parser::conditionalI(bool makeValues) {
    // Blocks counted by an earlier pass without code generation are over
    // once code is emitted again.
    if (codeGeneration != 0) scanConditionalCount = 0;
    switch (lexem.op) {
    case RwIfdef:
    case RwIfndef: return ifdefI(makeValues);
    case RwElseDirective: return elseDirectiveI(makeValues);
    default: return endifDirectiveI(makeValues);
    }
}

int Parser::ifdefI(bool makeValues) {
    const bool wantDefined = lexem.op == RwIfdef;
    if (openConditionals() >= kMaxConditionals) {
        setError(EvalReported);
        return vun_wrer("maximum number %d of nested IFDEF-ENDIF exeeded\n", kMaxConditionals);
    }
    // The symbol comes straight from the scanner: an alias here is only
    // tested, never expanded.
    lexem2 = scaner->getLexem(false);
    if (status != EvalNone) return 0;
    const bool holds = (lexem2.kind == LexAlias) == wantDefined;
    pushConditional(holds ? kBranchCompiled : kBranchSkipped);
    if (holds) return readConditionalToken(makeValues);
    const int ending = skipBranch(true);
    if (ending < 0) return 0;
    if (ending == RwEndifDirective) popConditional();
    return readConditionalToken(makeValues);
}

int Parser::elseDirectiveI(bool makeValues) {
    const int top = topConditional();
    if (top == 0) {
        setError(EvalReported);
        return vun_wrer("unexpected word 'ELSE'\n");
    }
    if (top == kBranchSkipped) return readConditionalToken(makeValues);
    // The first branch was compiled: the ELSE branch is skipped to its ENDIF.
    if (skipBranch(false) < 0) return 0;
    popConditional();
    return readConditionalToken(makeValues);
}

int Parser::endifDirectiveI(bool makeValues) {
    do {
        if (!readConditionalToken(makeValues)) return 0;
        if (codeGeneration != 0 && conditionals.empty()) {
            setError(EvalReported);
            return vun_wrer("unexpected word 'ENDIF'\n");
        }
        popConditional();
    } while (isRword(lexem, RwEndifDirective));
    return 1;
}

// Reads the token after a conditional construct into the current slot.
int Parser::readConditionalToken(bool makeValues) {
    lexem = scaner->getLexem(makeValues);
    return status == EvalNone ? 1 : 0;
}

// Skips tokens of a branch, counting nested IFDEF/IFNDEF blocks: an ENDIF at
// depth 1 ends the skip, as does an ELSE at depth 1 when `stopAtElse`. The
// ending word (RwEndifDirective or RwElseDirective), or -1 at the end of the
// text or after a parse status. Skipped constants make no values.
int Parser::skipBranch(bool stopAtElse) {
    int depth = 1;
    for (;;) {
        lexem = scaner->getLexem(false);
        if (status != EvalNone || lexem.kind == LexEnd) return -1;
        if (lexem.kind != LexRword) continue;
        switch (lexem.op) {
        case RwIfdef:
        case RwIfndef: ++depth; break;
        case RwEndifDirective:
            if (depth == 1) return RwEndifDirective;
            --depth;
            break;
        case RwElseDirective:
            if (depth == 1 && stopAtElse) return RwElseDirective;
            break;
        default: break;
        }
    }
}

// While code generation is off the compiler's conditional stack is left
// alone (the emitting pass over the same text pushes and pops it); the
// blocks opened during such a pass are counted on a stack of their own, so
// that their ELSE and ENDIF still find the branch they belong to.
int Parser::openConditionals() const {
    static_assert(sizeof(scanConditionals) / sizeof(scanConditionals[0]) == kMaxConditionals,
                  "one scanning entry per block the conditional stack may hold");
    const int scanning = codeGeneration != 0 ? 0 : scanConditionalCount;
    return static_cast<int>(conditionals.size()) + scanning;
}

void Parser::pushConditional(int entry) {
    if (codeGeneration != 0) {
        conditionals.push_back(entry);
    } else {
        scanConditionals[scanConditionalCount++] = entry;
    }
}

void Parser::popConditional() {
    if (codeGeneration != 0) {
        if (!conditionals.empty()) conditionals.pop_back();
    } else if (scanConditionalCount > 0) {
        --scanConditionalCount;
    }
}

void Parser::clearConditionals() {
    conditionals.clear();
    scanConditionalCount = 0;
}

int Parser::topConditional() const {
    if (codeGeneration == 0 && scanConditionalCount > 0) {
        return scanConditionals[scanConditionalCount - 1];
    }
    return conditionals.empty() ? 0 : conditionals.back();
}
