// Reserved words, parse status texts and the compiler's small collections.
#include "values/rwords.h"

#include "values/vunobjects.h"

// Holds the two text tables the compiler indexes by number, reserved words by RWord and status
// texts by EvalError, and the small collections that keep its labels, scopes and tokens. An
// entry's place in a table is its meaning, so it must move together with its enumerator. The
// owning collections free their records through FreeItem, set off by their own destructors.
const char* const rwdStr[kRwdStrCount] = {
    "while",       "if",        "endwhile", "endif",      "then",      "else",       "elseif",
    "for",         "endfor",    "try",      "endtry",     "onError",   "continue",   "break",
    "endfunction", "return",    "goto",     "call",       "import",    "local",      "global",
    "endmacro",    "endclass",  "this",     "superclass", "thisclass", "remote",     "endremote",
    "switch",      "endswitch", "case",     "default",    "null",      "cd",         "external",
    "IFDEF",       "IFNDEF",    "ELSE",     "ENDIF",      "profile",   "endprofile", "static",
    "property",    "private",   "",
};

const char* const errMessages[kErrMessagesCount] = {
    "",
    "",
    "';' expected",
    "illegal assignment",
    "expression expected",
    "for",
    "if ",
    "'then' expected",
    "whi",
    "swi",
    "cls",
    "'=' expected",
    "']' expected",
    "')' expected",
    "',' expected",
    "type mismatch",
    "logical expected",
    "bad '[index]' expression",
    "wrong function parameter(s)",
    "function name expected",
    "')' expected",
    "fun",
    "mac",
    "'return' used outside a function or macro",
    "bad '.member' expression",
    "got",
    "duplicate label",
    "script name expected",
    "bad local usage",
    "identifier expected",
    "name already exists",
    "SQL error",
    "object not found",
    "column expected",
    "unknown exec error",
    "can not execute system command",
    "srv",
    "try",
    "...",
};

// ---- compiler collections ----

void* TStack::pop() {
    if (count == 0) return nullptr;
    void* item = items[count - 1];
    Delete(count - 1);
    return item;
}

Labels::Labels() : TStringCollection(10, 5) { sorted = 1; }

// FreeAll has to run here: in the base destructor the object is no longer a Labels, and a virtual
// call would not reach this FreeItem.
Labels::~Labels() { FreeAll(); }

void* Labels::KeyOf(void* item) {
    // The key points into the record's own name, so the name must not change while the record sits
    // in the sorted collection.
    return const_cast<char*>(static_cast<LabelRecord*>(item)->name.cs());
}

void Labels::FreeItem(void* item) { delete static_cast<LabelRecord*>(item); }

LocalData::LocalData(VunObjects* sharedTable, Labels* levelLabels, VunObjects* ownTable)
    : shared(sharedTable),
      labels(levelLabels),
      collection(std::make_unique<TCollection>(10, 5)),
      own(ownTable) {}

// Defaulted here because unique_ptr needs the complete VunObjects to delete it, and the header
// only declares that class.
LocalData::~LocalData() = default;

ParamCollection::~ParamCollection() { FreeAll(); }

void ParamCollection::FreeItem(void* item) { delete static_cast<ParamRecord*>(item); }
