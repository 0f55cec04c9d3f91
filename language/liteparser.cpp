// The run-time substitution parser and the two `evalString` forms.
#include "language/liteparser.h"

#include <cstring>
#include <memory>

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
    held(constant);
    release(heldConstant_);
    heldConstant_ = constant;
    return current;
}

// ---- entry points ----

Value* LiteParser::eval(int& end, int start) {
    scanner.setPosition(start);
    getLexem();
    Value* v = F2(!atChar('('));
    end = atEnd() ? scanner.length() : scanner.tokenStart();
    return v;
}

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

Value* LiteParser::expression(bool& noProgress) {
    const int startPos = scanner.position();
    const Lexem first = token;
    Value* v = E();
    while (v != nullptr && isComparison(token)) {
        const int op = token.op;
        getLexem();
        if (atEnd()) {
            release(v);
            return nullptr;
        }
        v = makeOp(op, v, E(), interpreter);
    }
    noProgress = scanner.position() == startPos && token.kind == first.kind &&
                 (token.kind != LexChar || token.ch == first.ch);
    return v;
}

Value* LiteParser::E() {
    Value* v = T();
    while (v != nullptr && isOperator(token, OpAdd, OpSub, OpAppend, OpAppendCol)) {
        const int op = token.op;
        getLexem();
        v = makeOp(op, v, T(), interpreter);
    }
    return v;
}

Value* LiteParser::T() {
    Value* v = F1();
    while (v != nullptr && isOperator(token, OpMul, OpDiv, OpShl, OpShr, OpPower)) {
        const int op = token.op;
        getLexem();
        v = makeOp(op, v, F1(), interpreter);
    }
    return v;
}

Value* LiteParser::F1() {
    if (!isOperator(token, OpSub, OpBitNot, OpNot)) return F2(true);
    const int op = token.op;
    getLexem();
    if (atEnd()) return nullptr;
    Value* operand = F2(true);
    if (operand == nullptr) return nullptr;
    Value* current = operand->getValue(interpreter);
    Value* result = held(op == OpNot ? current->nnot() : current->neg());
    operand->release();
    return result;
}

Value* LiteParser::F2(bool suffixes) {
    Value* v = nullptr;
    switch (token.kind) {
    case LexConstant:
    case LexCommand:
    case LexAlias:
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

Value* LiteParser::classI(Value* cls) {
    getLexem();
    if (atChar('(')) return argsI(cls);
    return atEnd() ? held(cls) : nullptr;
}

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
    if (context != nullptr) found->setValue(context, I);
    return found;
}

Value* LiteParser::memberI(Value* v) {
    getLexem();
    if (atEnd()) {
        setError(kErrReported);
        vun_wrer("'.member' field expected\n");
        release(v);
        return nullptr;
    }
    const VunString name = token.AsString();
    getLexem();
    if (name.length() == 0 || atChar('(')) {
        release(v);
        return nullptr;
    }
    ValueRef index(new StringValue(name));
    Value* result = v->getValue(interpreter)->At(index.get(), interpreter);
    v->release();
    return result;
}

Value* LiteParser::indexI(Value* v) {
    Value* indexes[kMaxIndexes];
    const int n = listI(']', indexes, kMaxIndexes);
    Value* result = nullptr;
    if (n == 1)
        result = v->At(indexes[0], interpreter);
    else if (n > 1)
        result = v->At(n, indexes, interpreter);
    if (n > 0) releaseAll(indexes, n);
    v->release();
    return result;
}

Value* LiteParser::argsI(Value* callable) {
    Value* args[kMaxArgs];
    const int n = listI(')', args, kMaxArgs);
    if (n < 0) return nullptr;
    Value* result = callable->run(n, args, interpreter);
    releaseAll(args, n);
    return result;
}

// The current token is the opening bracket. An empty list reads nothing;
// more than `room` items fail the list.
int LiteParser::listI(char closing, Value** items, int room) {
    getLexem();
    int n = 0;
    while (!atChar(closing)) {
        bool noProgress = false;
        Value* item = n < room && !atEnd() ? expression(noProgress) : nullptr;
        if (item == nullptr || noProgress) {
            release(item);
            releaseAll(items, n);
            return -1;
        }
        items[n++] = item;
        if (atChar(',')) getLexem();
    }
    getLexem();
    return n;
}

Value* LiteParser::constArrayI() {
    ValueRef list(new CollectionValue(0, nullptr));
    auto* items = static_cast<CollectionValue*>(list.get());
    VType common = VType(0);
    bool mixed = false;
    getLexem();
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
        Value* item = expression(noProgress);
        if (item == nullptr || noProgress) {
            release(item);
            return nullptr;
        }
        items->Insert(item, name.length() > 0 ? name.cs() : "", -1, false);
        item->release();  // the collection holds it now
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
    return held(items);
}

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
    Value* result = nullptr;
    if (left != nullptr && right != nullptr) {
        Value* a = left->getValue(I);
        Value* b = right->getValue(I);
        switch (op) {
        case OpAdd: result = add(a, b, I); break;
        case OpSub: result = sub(a, b, I); break;
        case OpMul: result = mul(a, b, I); break;
        case OpDiv: result = dv(a, b, I); break;
        default: break;
        }
    }
    held(result);
    release(left);
    release(right);
    return result;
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
            busy_ = &busy;
            busy = true;
        } else {
            own_ = std::make_unique<LiteParser>(text, I, true, nullptr);
            parser_ = own_.get();
        }
    }
    ~ParserLease() {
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

}  // namespace

int evalString(const char* text, SubstInfo* table, int room, bool singleQuote, Interpreter* I) {
    if (I == nullptr) I = Current_Interpreter;
    if (text == nullptr || *text == '\0') return 0;
    ParserLease lease(text, I);
    LiteParser& parser = *lease;
    const int length = static_cast<int>(std::strlen(text));
    bool inQuotes = false;
    int count = 0;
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
            if (count == room) break;  // a full table stops recording
            int end = 0;
            Value* v = parser.eval(end, i + 1);
            if (v == nullptr) continue;
            Value* current = v->getValue(I);
            if (current == nullptr || current->type() == 0) {
                v->release();
                continue;
            }
            table[count++] = SubstInfo{i, end - i, inQuotes, v};
        }
    }
    return count;
}

int evalString(const char* text, VunString& result, bool singleQuote, Interpreter* I) {
    if (I == nullptr) I = Current_Interpreter;
    SubstInfo table[LiteParser::kMaxSubsts];
    const int n = evalString(text, table, LiteParser::kMaxSubsts, singleQuote, I);
    if (n == 0) {
        result = VunString(text != nullptr ? text : "");
        return result.length();
    }
    result = VunString(text, table[0].start);
    int copied = table[0].start;  // text before `copied` is in the result
    for (int k = 0; k < n; ++k) {
        const SubstInfo& s = table[k];
        // A substitution inside one already replaced is skipped: the outer
        // replacement stands.
        if (s.start >= copied) {
            result += VunString(text + copied, s.start - copied);
            result += s.value->getValue(I)->asPrintString(nullptr, nullptr);
            copied = s.start + s.length;
        }
        s.value->release();
    }
    result += VunString(text + copied);
    return result.length();
}

Value* Eval(const char* text) {
    LiteParser parser(text, Current_Interpreter, true, nullptr);
    int end = 0;
    return parser.eval(end, 0);
}
