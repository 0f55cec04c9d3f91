// The fixed vocabulary of the compiler and the small collections it keeps
// its state in: the reserved words of the language (`RWord`, `rwdStr`), the
// parse status codes with their prompt texts (`EvalError`, `errMessages`),
// and the label, scope and token-list collections. The registry of option
// words of built-ins (`Rwords`) is in values/wordvalues.h.
#pragma once

#include <memory>

#include "base/collect.h"
#include "base/vunstring.h"
#include "values/lexem.h"
#include "values/wordvalues.h"

class RWordValue;
class VunInstr;
class VunObjects;

// Reserved-word number: the position of the word in `rwdStr`.
enum RWord : int {
    RwWhile = 0,
    RwIf = 1,
    RwEndwhile = 2,
    RwEndif = 3,
    RwThen = 4,
    RwElse = 5,
    RwElseif = 6,
    RwFor = 7,
    RwEndfor = 8,
    RwTry = 9,
    RwEndtry = 10,
    RwOnError = 11,
    RwContinue = 12,
    RwBreak = 13,
    RwEndfunction = 14,
    RwReturn = 15,
    RwGoto = 16,
    RwCall = 17,
    RwImport = 18,
    RwLocal = 19,
    RwGlobal = 20,
    RwEndmacro = 21,
    RwEndclass = 22,
    RwThis = 23,
    RwSuperclass = 24,
    RwThisclass = 25,
    RwRemote = 26,
    RwEndremote = 27,
    RwSwitch = 28,
    RwEndswitch = 29,
    RwCase = 30,
    RwDefault = 31,
    RwNull = 32,
    RwCd = 33,
    RwExternal = 34,
    RwIfdef = 35,
    RwIfndef = 36,
    RwElseDirective = 37,
    RwEndifDirective = 38,
    RwProfile = 39,
    RwEndprofile = 40,
    RwStatic = 41,
    RwProperty = 42,
    RwPrivate = 43,
};

// The 44 reserved words by number, then an empty text.
inline constexpr int kRwdStrCount = 45;
extern const char* const rwdStr[kRwdStrCount];

// The parse status of the compiler. The "open" codes mean the text ended
// inside an unfinished construct; the prompt shows their texts.
enum EvalError : int {
    EvalNone = 0,
    EvalReported = 1,  // the message was printed where it arose
    EvalSemicolon = 2,
    EvalAssignment = 3,
    EvalExpression = 4,
    EvalOpenFor = 5,  // open
    EvalOpenIf = 6,   // open
    EvalThen = 7,
    EvalOpenWhile = 8,   // open
    EvalOpenSwitch = 9,  // open
    EvalOpenClass = 10,  // open
    EvalEquals = 11,
    EvalBracket = 12,
    EvalParen = 13,
    EvalComma = 14,
    EvalTypeMismatch = 15,
    EvalLogical = 16,
    EvalIndex = 17,
    EvalParameters = 18,
    EvalFunctionName = 19,
    EvalParen2 = 20,
    EvalOpenFunction = 21,  // open
    EvalOpenMacro = 22,     // open
    EvalReturn = 23,
    EvalMember = 24,
    EvalOpenGoto = 25,  // open: a goto whose label is still ahead
    EvalDuplicateLabel = 26,
    EvalScriptName = 27,
    EvalLocal = 28,
    EvalIdentifier = 29,
    EvalNameExists = 30,
    EvalSql = 31,
    EvalNotFound = 32,
    EvalColumn = 33,
    EvalExec = 34,
    EvalSystem = 35,
    EvalOpenRemote = 36,  // open
    EvalOpenTry = 37,     // open
    EvalOpenOther = 38,   // open: any other unfinished construct
};

// Whether `status` is one of the "open" codes: the text ended inside an
// unfinished construct, which more text may still close.
constexpr bool isOpenEvalStatus(int status) {
    switch (status) {
    case EvalOpenFor:
    case EvalOpenIf:
    case EvalOpenWhile:
    case EvalOpenSwitch:
    case EvalOpenClass:
    case EvalOpenFunction:
    case EvalOpenMacro:
    case EvalOpenGoto:
    case EvalOpenRemote:
    case EvalOpenTry:
    case EvalOpenOther: return true;
    default: return false;
    }
}

// Whether a status stands for an unfinished construct (the prompt asks for
// more) rather than an error.
constexpr bool isOpenCode(int code) {
    switch (code) {
    case EvalOpenFor:
    case EvalOpenIf:
    case EvalOpenWhile:
    case EvalOpenSwitch:
    case EvalOpenClass:
    case EvalOpenFunction:
    case EvalOpenMacro:
    case EvalOpenGoto:
    case EvalOpenRemote:
    case EvalOpenTry:
    case EvalOpenOther: return true;
    default: return false;
    }
}

// The text of each parse status, by code.
inline constexpr int kErrMessagesCount = 39;
extern const char* const errMessages[kErrMessagesCount];

// A stack of item pointers; frees only its pointer array.
class TStack : public TCollection {
public:
    TStack(int aLimit = 10, int aDelta = 5) : TCollection(aLimit, aDelta) {}
    void push(void* item) { Insert(item); }
    // The top item, taken off; null when empty.
    void* pop();
    // The top item; null when empty.
    void* top() const { return count > 0 ? items[count - 1] : nullptr; }
};

// One goto label of a level of local names.
struct LabelRecord {
    VunString name;
    int position = -1;              // the labelled instruction, -1 while only gotos name it
    VunInstr* gotoInstr = nullptr;  // the shared goto instruction
    int reserved = 0;
};

// The goto labels of one level: sorted by name (inverted), no duplicates;
// owns its records.
class Labels : public TStringCollection {
public:
    Labels();
    ~Labels() override;
    void* KeyOf(void* item) override;
    void FreeItem(void* item) override;
};

// One level of local names of the compiler.
class LocalData {
public:
    // `shared` is the table of local names common to every level (not
    // owned); `labels` and `own` (the level's local functions) are taken
    // over.
    LocalData(VunObjects* shared, Labels* labels, VunObjects* own);
    ~LocalData();
    LocalData(const LocalData&) = delete;
    LocalData& operator=(const LocalData&) = delete;

    VunObjects* shared;
    std::unique_ptr<Labels> labels;
    std::unique_ptr<TCollection> collection;
    std::unique_ptr<VunObjects> own;
    // The block level of the callable's own statements (its body's
    // statement list), at which the variables its assignments make are
    // filed; set by the compiler when the body starts.
    int bodyLevel = 0;
};

// One kept token of a braced list and the read position it started at.
struct ParamRecord {
    int position;
    Lexem token;
};

// The tokens of a braced list kept by the constant-array reader; owns its
// records.
class ParamCollection : public TCollection {
public:
    ParamCollection(int aLimit = 10, int aDelta = 5) : TCollection(aLimit, aDelta) {}
    ~ParamCollection() override;
    void FreeItem(void* item) override;
};
