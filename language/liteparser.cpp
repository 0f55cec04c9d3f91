// The run-time substitution parser and the two `evalString` forms.
#include "language/liteparser.h"

#include <cstring>
#include <memory>
#include <utility>

#include "arrays/collectionvalues.h"
#include "base/vunmessages.h"
#include "language/compilecontext.h"
#include "values/foldervalue.h"
#include "values/nullvalues.h"
#include "values/rwords.h"
#include "values/stringvalues.h"
#include "values/valueoperators.h"
#include "values/values.h"
#include "values/vunobjects.h"

namespace {

// Compiler statuses the parser records.
constexpr int kErrReported = 1;
constexpr int kErrExpressionExpected = 4;
constexpr int kErrBracketExpected = 13;

bool isComparison(const Lexem& t) {
    if (t.kind != LexOperator) return false;
    switch (t.op) {
    case OpEq:
    case OpLs:
    case OpGt:
    case OpLse:
    case OpGte:
    case OpNeq:
    case OpMatch:
    case OpNMatch:
    case OpIn:
    case OpCompare: return true;
    default: return false;
    }
}

bool isOperator(const Lexem& t, int a, int b, int c = -1, int d = -1, int e = -1) {
    return t.kind == LexOperator && (t.op == a || t.op == b || t.op == c || t.op == d || t.op == e);
}

void release(Value* v) {
    if (v != nullptr) v->release();
}

void releaseAll(Value** items, int n) {
    for (int i = 0; i < n; ++i) release(items[i]);
}

// `v` with one reference added (null stays null).
Value* held(Value* v) {
    if (v != nullptr) v->addRef();
    return v;
}

bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

IndexedVunObjects* tableOf(Interpreter* I) { return I != nullptr ? globalObjects(I) : nullptr; }

}  // namespace

// ---- lifecycle ----

LiteParser::HeldItems::~HeldItems() { releaseAll(items, count); }

LiteParser::LiteParser(const char* text, Interpreter* I, bool createVariables, Value* context)
    : scanner(text, tableOf(I), true),
      createVariables(createVariables ? 1 : 0),
      context(context),
      interpreter(I) {
    scanner.setPluralNames(true);
}

LiteParser::~LiteParser() {
    release(heldConstant_);
    releaseResults();
}

// The caller sets `interpreter` first, as `ParserLease` does, because the scanner's table is taken
// from it here. The last text's constant stays held until the next `getLexem`.
void LiteParser::Reset(const char* text, bool create, Value* ctx) {
    scanner.Reset(text, true);
    scanner.setPluralNames(true);
    scanner.setObjects(tableOf(interpreter));
    createVariables = create ? 1 : 0;
    context = ctx;
    errorCode = 0;
    errorPosition = 0;
    lookUp = 1;
}

void LiteParser::releaseResults() {
    for (Value*& slot : results) {
        if (slot == nullptr) break;
        slot->release();
        slot = nullptr;
    }
}

// An earlier code stays unless `isOpenEvalStatus` lets it be replaced; the position follows the
// latest call either way.
void LiteParser::setError(int code) {
    if (errorCode == 0 || isOpenEvalStatus(errorCode)) errorCode = code;
    errorPosition = scanner.position();
}

// The reader owns the constants of its tokens: each is held while it is
// the current token, so an unused constant is freed on the next read.
Lexem* LiteParser::getLexem() {
    token = scanner.getLexem(true);
    Value* constant =
        (token.kind == LexConstant || token.kind == LexShellCommand) ? token.value : nullptr;
    // The new constant is held before the old one is released: were both the same value, the
    // reverse order could free it in between.
    held(constant);
    release(heldConstant_);
    heldConstant_ = constant;
    return current;
}

// ---- entry points ----

Value* LiteParser::eval(int& end, int start) {
    scanner.setPosition(start);
    getLexem();
    // One operand and its suffixes, with no operator outside brackets: "x+1" gives x and leaves
    // "+1", while "(x+1)" gives the sum. A bracketed start takes no suffix, so in "(x).b" the ".b"
    // stays text.
    Value* v = F2(!atChar('('));
    // The token after the operand has already been read, so its start is where the substitution
    // stops; at the end of the text the length serves instead.
    end = atEnd() ? scanner.length() : scanner.tokenStart();
    return v;
}

// Reads the whole text as a list whose commas may be left out. The parser owns the values
// returned, until the next call or its destruction; a failure releases them and gives null.
Value** LiteParser::eval() {
    releaseResults();
    getLexem();
    int n = 0;
    for (;;) {
        if (atEnd()) {
            results[n] = nullptr;
            return results;
        }
        if (n == kMaxListValues) break;
        bool noProgress = false;
        results[n] = expression(noProgress);
        if (results[n] == nullptr || noProgress) {
            if (results[n] != nullptr) ++n;
            break;
        }
        results[++n] = nullptr;
        if (atChar(',')) getLexem();
    }
    releaseResults();
    return nullptr;
}

// ---- grammar ----
//
// An operation a substitution runs (an operator, a call, an index) may
// throw: a text beyond memory, a built-in refusing its arguments. Each
// level therefore holds what it has read in a ValueRef (a list in
// HeldItems) while it reads on or runs it, so the exception passes up to
// the instruction loop, which reports it, without leaving a value behind.

Value* LiteParser::expression(bool& noProgress) {
    const int startPos = scanner.position();
    // Kept to detect an expression that consumed nothing, which would make the loops of `eval()`,
    // `listI` and `constArrayI` spin. The position alone is not enough: it can already stand at
    // the end of the text while the last token is taken.
    const Lexem first = token;
    ValueRef v = ValueRef::adopt(E());
    while (v && isComparison(token)) {
        const int op = token.op;
        getLexem();
        if (atEnd()) return nullptr;
        v = operation(op, std::move(v), &LiteParser::E);
    }
    noProgress = scanner.position() == startPos && token.kind == first.kind &&
                 (token.kind != LexChar || token.ch == first.ch);
    return v.detach();
}

// `level` reads the right operand one level tighter than the caller's loop, which gives precedence
// and left-to-right grouping: in "2+3*4" `E` holds 2, `T` returns 12 and the sum is 14; "10-3-2"
// goes to 7, then 5. `left` is still owned here while the right side is read, so a throw there
// releases it.
ValueRef LiteParser::operation(int op, ValueRef left, Value* (LiteParser::*level)()) {
    Value* right = (this->*level)();
    return ValueRef::adopt(makeOp(op, left.detach(), right, interpreter));
}

Value* LiteParser::E() {
    ValueRef v = ValueRef::adopt(T());
    while (v && isOperator(token, OpAdd, OpSub, OpAppend, OpAppendCol)) {
        const int op = token.op;
        getLexem();
        v = operation(op, std::move(v), &LiteParser::T);
    }
    return v.detach();
}

Value* LiteParser::T() {
    ValueRef v = ValueRef::adopt(F1());
    while (v && isOperator(token, OpMul, OpDiv, OpShl, OpShr, OpPower)) {
        const int op = token.op;
        getLexem();
        v = operation(op, std::move(v), &LiteParser::F1);
    }
    return v.detach();
}

Value* LiteParser::F1() {
    if (!isOperator(token, OpSub, OpBitNot, OpNot)) return F2(true);
    const int op = token.op;
    getLexem();
    if (atEnd()) return nullptr;
    const ValueRef operand = ValueRef::adopt(F2(true));
    if (!operand) return nullptr;
    Value* current = operand->getValue(interpreter);
    return held(op == OpNot ? current->nnot() : current->neg());
}

Value* LiteParser::F2(bool suffixes) {
    Value* v = nullptr;
    switch (token.kind) {
    case LexConstant:
    case LexCommand:
    case LexAlias:
        // Held before the next read, because `getLexem` drops the parser's own reference to a
        // constant token.
        v = held(token.kind == LexConstant ? token.value : token.object);
        getLexem();
        break;
    case LexChar:
        if (token.ch == '{') {
            v = constArrayI();
        } else if (token.ch == '(') {
            getLexem();
            bool noProgress = false;
            v = atEnd() ? nullptr : expression(noProgress);
            if (v == nullptr || noProgress) {
                release(v);
                setError(kErrExpressionExpected);
                return nullptr;
            }
            if (!atChar(')')) {
                release(v);
                setError(kErrBracketExpected);
                return nullptr;
            }
            getLexem();
        }
        break;
    case LexName: {
        char name[Lexem::kMaxText + 1];
        std::memcpy(name, token.text, sizeof name);
        v = variableI(name, tableOf(interpreter));
        getLexem();
        break;
    }
    case LexFunction: {
        Value* f = token.object;
        getLexem();
        v = atChar('(') ? argsI(f) : held(f);
        break;
    }
    case LexClass: v = classI(token.object); break;
    case LexFolder:
        v = folderI(static_cast<FolderValue*>(static_cast<Value*>(token.object)));
        break;
    default: break;
    }
    return v != nullptr && suffixes ? suffixesI(v) : v;
}

// A class word without a bracket counts only at the very end of the text; with more text behind it
// the answer is null, and `evalString` leaves the words as they are.
Value* LiteParser::classI(Value* cls) {
    getLexem();
    if (atChar('(')) return argsI(cls);
    return atEnd() ? held(cls) : nullptr;
}

// Works from left to right: for "a.b[1]" `memberI` turns a into its member b, which `indexI` then
// indexes. Both take over the reference to `v` and answer a new value or null, and null ends the
// loop.
Value* LiteParser::suffixesI(Value* v) {
    while (v != nullptr) {
        if (atChar('.'))
            v = memberI(v);
        else if (atChar('['))
            v = indexI(v);
        else
            break;
    }
    return v;
}

// Tries a member of `this`, a local of the running user function, `table`, and then a new variable
// in `table` if `createVariables` is set. A name that none of them gives becomes a string of its
// own letters: "abc" yields "abc".
Value* LiteParser::variableI(const char* name, IndexedVunObjects* table) {
    if (!lookUp) return held(new StringValue(name));
    Interpreter* I = interpreter;
    Value* found = nullptr;
    if (Value* self = I != nullptr ? currentThis(I) : nullptr) {
        if (Value* member = self->at(name)) return member;
    }
    Value* running = I != nullptr ? runningCallable(I) : nullptr;
    if (running != nullptr && running->type() == VTFunction && running->isUser())
        found = held(running->getLocalValue(name, I, false));
    if (found == nullptr && table != nullptr) found = held(table->atObj(name, true));
    if (found == nullptr && table != nullptr && createVariables)
        found = held(table->addVariable(name, I, nullptr));
    if (found == nullptr) return held(new StringValue(name));
    ValueRef value = ValueRef::adopt(found);
    if (context != nullptr) found->setValue(context, I);
    return value.detach();
}

Value* LiteParser::memberI(Value* v) {
    const ValueRef value = ValueRef::adopt(v);
    getLexem();
    if (atEnd()) {
        setError(kErrReported);
        vun_wrer("'.member' field expected\n");
        return nullptr;
    }
    const VunString name = token.AsString();
    getLexem();
    if (name.length() == 0 || atChar('(')) return nullptr;
    ValueRef index(new StringValue(name));
    return v->getValue(interpreter)->At(index.get(), interpreter);
}

Value* LiteParser::indexI(Value* v) {
    const ValueRef value = ValueRef::adopt(v);
    Value* indexes[kMaxIndexes];
    HeldItems read(indexes);
    const int n = listI(']', read, kMaxIndexes);
    // One index goes to the single-value `At`, as in "x[1]", and "x[1,2]" to the array form with n
    // = 2. Empty brackets (0) and a failed list (-1) both fall through to null.
    if (n == 1) return v->At(indexes[0], interpreter);
    if (n > 1) return v->At(n, indexes, interpreter);
    return nullptr;
}

Value* LiteParser::argsI(Value* callable) {
    Value* args[kMaxArgs];
    HeldItems read(args);
    const int n = listI(')', read, kMaxArgs);
    if (n < 0) return nullptr;
    return callable->run(n, args, interpreter);
}

// The current token is the opening bracket. An empty list reads nothing;
// more than `room` items fail the list.
int LiteParser::listI(char closing, HeldItems& items, int room) {
    getLexem();
    while (!atChar(closing)) {
        bool noProgress = false;
        // A full list or the end of the text leaves `item` null and fails; the holder of `items`
        // releases what was read before. One comma may trail: "(1,)" gives one item, while "(,1)"
        // fails.
        Value* item = items.count < room && !atEnd() ? expression(noProgress) : nullptr;
        if (item == nullptr || noProgress) {
            release(item);
            return -1;
        }
        items.items[items.count++] = item;
        if (atChar(',')) getLexem();
    }
    getLexem();
    return items.count;
}

Value* LiteParser::constArrayI() {
    ValueRef list(new CollectionValue(0, nullptr));
    auto* items = static_cast<CollectionValue*>(list.get());
    VType common = VType(0);
    bool mixed = false;
    getLexem();
    // True where an element is still due. In "{1,,2}" the second comma finds none and inserts a
    // null, giving three elements; in "{1,}" the closing brace follows the comma and no null is
    // added.
    bool elementStart = true;
    while (!atChar('}')) {
        if (atEnd()) return nullptr;
        if (atChar(',')) {
            if (elementStart) {
                items->Insert(new NULLValue(VType(0)), "", -1, false);
                mixed = true;  // a null is no element of a typed array
            }
            elementStart = true;
            getLexem();
            continue;
        }
        VunString name;
        if (token.kind == LexName && scanner.lookForward(1).kind == LexOperator &&
            scanner.lookForward(1).op == OpAssign) {
            name = token.text;
            getLexem();
            getLexem();
        }
        bool noProgress = false;
        const ValueRef item = ValueRef::adopt(expression(noProgress));
        if (!item || noProgress) return nullptr;
        // The collection takes a reference of its own; this one goes with
        // `item`.
        items->Insert(item.get(), name.length() > 0 ? name.cs() : "", -1, false);
        // The item's own type, not that of `getValue`: a global variable counts as a variable even
        // when it holds an integer, so a list of them stays a collection.
        const VType t = item->type();
        if (common == 0)
            common = t;
        else if (t != common)
            mixed = true;
        elementStart = false;
    }
    getLexem();
    if (!mixed && common == VTReal) return held(items->asRarrayValue(interpreter));
    if (!mixed && common == VTString) return held(items->asSarrayValue(interpreter));
    if (!mixed && common == VTInteger) return held(items->asIntegerArray(interpreter));
    // Covers an empty "{}", where `common` is still 0, as well as mixed types. The added reference
    // outlives `list`, which releases its own on return.
    return held(items);
}

// Walks down nested folders: in "a.b.x" with b a folder in a, `folder` moves to b and x is
// resolved with b's table. The first name that is not a folder ends the walk.
Value* LiteParser::folderI(FolderValue* folder) {
    getLexem();
    Value* result = held(folder);
    while (atChar('.')) {
        getLexem();
        if (token.kind == LexEnd) break;
        const VunString name = token.AsString();
        VunObjectValue* obj = folder->table->atObj(name.cs(), false);
        if (obj != nullptr && obj->type() == VTFolder) {
            release(result);
            folder = static_cast<FolderValue*>(obj);
            result = held(folder);
            getLexem();
            continue;
        }
        release(result);
        result = variableI(name.cs(), folder->table);
        getLexem();
        break;
    }
    return result;
}

Value* LiteParser::makeOp(int op, Value* left, Value* right, Interpreter* I) {
    // Held first: the operator may throw.
    const ValueRef heldLeft = ValueRef::adopt(left);
    const ValueRef heldRight = ValueRef::adopt(right);
    if (left == nullptr || right == nullptr) return nullptr;
    Value* a = left->getValue(I);
    Value* b = right->getValue(I);
    switch (op) {
    case OpAdd: return held(add(a, b, I));
    case OpSub: return held(sub(a, b, I));
    case OpMul: return held(mul(a, b, I));
    case OpDiv: return held(dv(a, b, I));
    default: return nullptr;
    }
}

// ---- finding and expanding substitutions ----

namespace {

// The interpreter's parser, reused by every expansion; a nested expansion
// (a substitution that runs a function that expands a string) gets a
// parser of its own.
class ParserLease {
public:
    explicit ParserLease(const char* text, Interpreter* I) {
        static bool busy = false;
        LiteParser* shared = !busy && I != nullptr ? sharedLiteParser(I) : nullptr;
        if (shared != nullptr) {
            parser_ = shared;
            parser_->interpreter = I;
            parser_->Reset(text, true, nullptr);
            // Set after `Reset`: a constructor that throws runs no destructor, so a flag raised
            // earlier would stay up and the shared parser would not be lent again.
            busy_ = &busy;
            busy = true;
        } else {
            own_ = std::make_unique<LiteParser>(text, I, true, nullptr);
            parser_ = own_.get();
        }
    }
    ~ParserLease() {
        // A lease with a parser of its own has `busy_` null and leaves the outer lease's flag
        // alone.
        if (busy_ != nullptr) *busy_ = false;
    }
    ParserLease(const ParserLease&) = delete;
    ParserLease& operator=(const ParserLease&) = delete;
    LiteParser& operator*() const { return *parser_; }

private:
    LiteParser* parser_ = nullptr;
    std::unique_ptr<LiteParser> own_;
    bool* busy_ = nullptr;
};

// The first `count` substitutions of a table, whose values are released
// when the holder goes unless `handOver` gave them to the caller first: a
// walk that throws leaves no value behind in a table whose count its
// caller never learns.
class HeldSubsts {
public:
    HeldSubsts(SubstInfo* table, int count) : table_(table), count_(count) {}
    ~HeldSubsts() {
        for (int k = 0; k < count_; ++k) table_[k].value->release();
    }
    HeldSubsts(const HeldSubsts&) = delete;
    HeldSubsts& operator=(const HeldSubsts&) = delete;
    void add(const SubstInfo& s) { table_[count_++] = s; }
    int count() const { return count_; }
    int handOver() {
        const int n = count_;
        count_ = 0;
        return n;
    }

private:
    SubstInfo* table_;
    int count_;
};

}  // namespace

// Returns the number of substitutions recorded in `table`; from then on the caller must release
// their values. With "n=$x" the entry starts at 2 and, as the parser ends at 4, has length 2.
int evalString(const char* text, SubstInfo* table, int room, bool singleQuote, Interpreter* I) {
    if (I == nullptr) I = Current_Interpreter;
    if (text == nullptr || *text == '\0') return 0;
    ParserLease lease(text, I);
    LiteParser& parser = *lease;
    const int length = static_cast<int>(std::strlen(text));
    bool inQuotes = false;
    HeldSubsts recorded(table, 0);
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '\'' && !singleQuote) {
            const char* close = std::strchr(text + i + 1, '\'');
            if (close == nullptr) break;
            i = static_cast<int>(close - text);
        } else if (c == '"' && (i == 0 || text[i - 1] != '\\')) {
            inQuotes = !inQuotes;
        } else if (c == '$' && (i == 0 || text[i - 1] != '\\') &&
                   (text[i + 1] == '(' || isNameStart(text[i + 1]))) {
            if (recorded.count() == room) break;  // a full table stops recording
            int end = 0;
            // Parsing starts after the '$', but the recorded range includes it. The scan then goes
            // on from the next character, not from `end`, so a '$' inside this substitution can be
            // recorded as well.
            ValueRef v = ValueRef::adopt(parser.eval(end, i + 1));
            if (!v) continue;
            Value* current = v->getValue(I);
            // A value of type 0 is treated like a failed parse: nothing is recorded and the text
            // stays as written.
            if (current == nullptr || current->type() == 0) continue;
            recorded.add(SubstInfo{i, end - i, inQuotes, v.detach()});
        }
    }
    return recorded.handOver();
}

int evalString(const char* text, VunString& result, bool singleQuote, Interpreter* I) {
    if (I == nullptr) I = Current_Interpreter;
    SubstInfo table[LiteParser::kMaxSubsts];
    const int n = evalString(text, table, LiteParser::kMaxSubsts, singleQuote, I);
    if (n == 0) {
        result = VunString(text != nullptr ? text : "");
        return result.length();
    }
    // Takes charge of the values at once, so they are released even if printing one of them
    // throws.
    const HeldSubsts values(table, n);
    result = VunString(text, table[0].start);
    int copied = table[0].start;  // text before `copied` is in the result
    for (int k = 0; k < n; ++k) {
        const SubstInfo& s = table[k];
        // A substitution inside one already replaced is skipped: the outer
        // replacement stands.
        if (s.start >= copied) {
            result += VunString(text + copied, s.start - copied);
            // An entry may hold a variable, whose value is read now, after the scan has ended; a
            // change made by a later substitution therefore shows.
            result += s.value->getValue(I)->asPrintString(nullptr, nullptr);
            // For "n=$x" with x printing as 5, "n=" is already copied, "5" is added and `copied`
            // becomes 2 + 2 = 4, which leaves an empty tail.
            copied = s.start + s.length;
        }
    }
    result += VunString(text + copied);
    return result.length();
}

// Uses a parser of its own, not the shared one. Text after the first operand is ignored, since
// `end` is dropped. The caller owns the value.
Value* Eval(const char* text) {
    LiteParser parser(text, Current_Interpreter, true, nullptr);
    int end = 0;
    return parser.eval(end, 0);
}
