// The evaluator's typed function catalogue and its built-in table.
//
// Map of the folder: README.md beside this file.
//
// The shared built-in table: vunEvalBuiltins() returns the one counted
// pointer that holds it. It is made during static initialisation (a static
// object of vunevalfunctions.cpp asks for it before main; whoever asks
// first makes it), filled by initBuiltin (a failure is the failed check
// "initBuiltin()"), and released when the program's static objects are
// destroyed, after which the pointer is null. VunEval::builtins is a
// reference to this pointer. Building it touches no other file's static
// object except through function-local statics.
#pragma once

#include "base/vunbitset.h"
#include "base/vunstring.h"
#include "base/vunstringvector.h"
#include "containers/ugvector.h"
#include "containers/urefpointer.h"
#include "containers/vunstringhash.h"
#include "eval/utypedesc.h"
#include "variant/vunvariant.h"

class FuncDesc;

// Collects what catalogue routines report: errors in four classes, each
// class reported a limited number of times between two resets, prefixed
// with the running function's name; at most 11 recorded texts.
class FuncMessageIO {
public:
    // Error classes, the index into the per-class counts.
    enum ErrorType : int {
        ET_ARG_COUNT = 0,  // wrong number of arguments; once per reset
        ET_ARG_TYPE = 1,   // argument of a wrong type; once per reset
        ET_ARG_VALUE = 2,  // argument value out of its domain; once per reset
        ET_REPEATED = 3,   // may repeat: 10 texts, then one limit text
    };
    static constexpr int kErrorTypes = 4;
    // Recorded texts kept before the total-limit text.
    static constexpr int kMaxMessages = 10;
    // Texts of one ET_REPEATED class before its limit text.
    static constexpr int kMaxRepeated = 10;

    using Callback = int (*)(const char*);

    // Receivers of information, of every recorded error, of warnings; each
    // may be null.
    Callback info_f = nullptr;
    Callback error_f = nullptr;
    Callback warn_f = nullptr;

    // The characters of `text` (empty for null) to info_f or warn_f when set.
    void info(const VunString& text) const;
    void warn(const VunString& text) const;
    // Counts an error of class `t` and records "[name]: text" within the
    // class's limit (see ErrorType). Always returns Null, the value the
    // failing routine returns. The running function must be set.
    VunVariant error(ErrorType t, const VunString& text);
    // Passes `text` to error_f, then appends it while fewer than 10 texts
    // are kept; the eleventh entry is the total-limit text, later ones are
    // dropped.
    void addError(const VunString& text);
    // Empties the recorded texts and sets the four counts to 0.
    void resetErrorCounts();

    // The recorded texts (null before the first record or reset).
    const VunStringVector& messages() const { return messages_; }
    // The counts per class; null before the first reset.
    const GVector<int>& errorCounts() const { return errorCounts_; }
    // The running function, whose name prefixes every error text.
    const FuncDesc* function() const { return fd_; }
    void setFunction(const FuncDesc* fd) { fd_ = fd; }

private:
    VunStringVector messages_;
    GVector<int> errorCounts_;
    const FuncDesc* fd_ = nullptr;
};

// An evaluation routine: the argument values and the sink for its errors.
using EvalFunction = VunVariant (*)(const VunVariantVector& args, FuncMessageIO& io);
// A test of a text.
using TextTest = bool (*)(const VunString& text);

class FuncSearch;

// The option words of one argument: each word with an integer value and
// optionally its form in call syntax; or, with a global name, the words of
// the catalogue's global preference of that name.
class LocalPreference {
public:
    // Words separated by '|', each optionally "=value"; a word without a
    // value takes the previous value + 1 (the first 0). A null or empty text
    // changes nothing. False for a value that is not an integer.
    bool fromString(const VunString& text);
    int size() const { return names_.size(); }
    // The call-syntax form of word i, the word itself when it has none.
    VunString syntax(int i) const;
    // syntax() of the first word equal to `word`; null when none.
    VunString syntaxByName(const VunString& word) const;
    // The value of the first word equal to `word` through `value`; false
    // when there is none.
    bool valueByName(const VunString& word, int* value) const;

    VunString globalName_;
    VunStringVector names_;
    VunStringVector syntaxes_;
    GVector<int> values_;
};

// One catalogue entry: a function with its signatures and routine, or a
// constant. Made with new and owned by the FuncSearch it is added to.
class FuncDesc {
public:
    // Flag bits.
    static constexpr int FD_EVAL_FUNC = 1;       // evaluated by a routine
    static constexpr int FD_NO_CALL_SYNTAX = 2;  // left out of the call-syntax list
    static constexpr int FD_NO_SYNTAX = 4;       // left out of both syntax lists

    explicit FuncDesc(const VunString& name);
    ~FuncDesc();
    FuncDesc(const FuncDesc&) = delete;
    FuncDesc& operator=(const FuncDesc&) = delete;

    // Stores the notes and reads the own signature; false when the text does
    // not parse.
    bool setSignature(const VunString& signature, const VunString& note1, const VunString& note2);
    // Stores the value of a constant; no routine may be set. True.
    bool setConstValue(const VunVariant& v);
    const VunVariant& constValue() const { return constValue_; }

    const VunString& name() const { return name_; }
    const FuncSignature& signature() const { return sign_; }
    // The own signature exists (after any setSignature).
    bool hasSignature() const { return !sign_.types().isNull(); }
    int flags() const { return flags_; }
    void setFlags(int flags) { flags_ = flags; }
    FuncDesc* parent() const { return parent_; }
    void setParent(FuncDesc* parent) { parent_ = parent; }
    // Makes this an evaluated entry with `f` as its routine.
    void setEvalFunc(EvalFunction f);
    void setTest(TextTest f) { test_f = f; }
    // Appends a further signature; the entry takes ownership of `fd`.
    void addExtraSign(FuncDesc* fd);
    // The option words of argument `argi` (the list grows as needed).
    void setLocalWords(int argi, const LocalPreference& words);
    void setShowSyntax(const VunString& s) { showSyntax_ = s; }
    void setSqlSyntax(const VunString& s) { sqlSyntax_ = s; }
    // The folders this entry is filed in, in filing order.
    const GVector<int>& folders() const { return folders_; }
    void addFolder(int folder) { folders_.append(folder); }

    // FD_EVAL_FUNC is set here or along the parents.
    bool isEvalFunc() const;
    // The nearest routine along the parents (isEvalFunc() must hold).
    EvalFunction evalFunc() const;
    bool hasTest() const;
    // The nearest test along the parents (hasTest() must hold).
    bool test(const VunString& text) const;

    // Signatures: the own one when set, then the extra ones.
    int nSign() const;
    // The entry whose own signature is signature i.
    const FuncDesc* templDesc(int i) const;

    // True when `args` has at least as many values as the own signature has
    // arguments without default; else "N arguments required" (N the full
    // count) into `*error` when given.
    bool checkSignatureMatch(const VunVariantVector& args, VunString* error) const;
    // The set signatures of `signs` whose argument `argi` contains `t`.
    VunBitSet filterSignByArg(const VunBitSet& signs, int argi, const TypeDesc& t) const;
    // The union of argument `argi` over the set signatures of `signs`.
    TypeDesc allowedForArg(int argi, const VunBitSet& signs) const;

    bool hasLocalWords(int argi) const { return argi < localWords_.size(); }
    LocalPreference getLocalWords(int argi) const;

    // "name" + open + "%1" sep "%2" ... + close, with "argname=" before
    // each number when `withNames` (null open, close: left out).
    VunString stdCall(bool withNames, const char* sep, const char* open, const char* close) const;
    // The display form of a call.
    VunString syntaxShow(bool noDefault) const;
    // The SQL form of a call, null when none.
    VunString syntaxSql() const;
    // The name decapitalised, blanks as "_", other non-word runs removed.
    VunString stdAlnumName() const;
    // The call-syntax form of option word `word` of argument `argi`.
    VunString preferenceAsSyntax(FuncSearch* fs, int argi, const VunString& word) const;
    // Fills the argument texts from `from` on with the defaults' call-syntax
    // forms; false at the first argument without default.
    bool addDefaultsToSyntaxCall(FuncSearch* fs, VunStringVector& args, int from) const;

private:
    FuncSignature sign_;
    FuncDesc* parent_ = nullptr;
    int flags_ = 0;
    GVector<FuncDesc*> extraSigns_;
    GVector<LocalPreference> localWords_;
    GVector<int> folders_;
    TextTest test_f = nullptr;
    EvalFunction eval_f = nullptr;
    VunVariant constValue_;
    VunString name_;
    VunString note1_;
    VunString showSyntax_;
    VunString sqlSyntax_;
    VunString note2_;
};

// A folder of the catalogue; owned by its FuncSearch.
class FuncFolder {
public:
    // The title is the key when `title` is empty.
    FuncFolder(FuncFolder* parent, const VunString& key, const VunString& title,
               const VunString& descr);

    // How many of the functions filed here have their bit set in `mask`.
    int countFunc(const VunBitSet& mask) const;
    // The number of ancestors.
    int depth() const;

    FuncFolder* parent_;
    VunString key_;
    VunString title_;
    VunString descr_;
    GVector<int> funcIndexes_;
    // Null, or the cached set of the functions of this folder and its
    // sub-folders.
    VunBitSet storedBS_;
};

// A catalogue of functions in a tree of folders, answering filter questions
// with bit sets over its functions (bit i for function i). Counted for
// URefPointer through `nofRef_`.
class FuncSearch {
public:
    FuncSearch();
    // Deletes every folder and every function.
    virtual ~FuncSearch();
    FuncSearch(const FuncSearch&) = delete;
    FuncSearch& operator=(const FuncSearch&) = delete;

    // The global option words of `name`; none here.
    virtual LocalPreference findGlobalPreference(const VunString& name);

    // Appends `fd` (taking ownership) and indexes its name (the last entry of
    // a name wins); returns its index.
    int addFunc(FuncDesc* fd);
    // Appends a folder (taking ownership); folders go in pre-order.
    int addFolder(FuncFolder* folder);
    // Files function `f` in folder `folder`.
    void insertFuncIntoFolder(int f, int folder);

    int nFunc() const { return funcs_.size(); }
    int nFolder() const { return folders_.size(); }
    FuncDesc* func(int i) const { return funcs_[i]; }
    FuncFolder* folder(int i) const { return folders_[i]; }
    // The index of the function called `name`, -1 when none.
    int funcIndex(const VunString& name) const;
    // The index of the folder with key `key`, -1 when none.
    int folderIndex(const VunString& key) const;
    const VunString& name() const { return name_; }

    // 1 plus the number of the folder's descendants.
    int folderLength(int folder) const;
    // `bs` (nFunc() bits) AND the functions of the folder and its
    // descendants; a set covering more than nFunc() / 3 is cached.
    VunBitSet filterFuncsByFolderRecurrent(const VunBitSet& bs, int folder) const;
    VunBitSet funcsWithSyntax() const;
    VunBitSet funcsWithSqlSyntax() const;
    VunBitSet filterByReturnType(const VunBitSet& was, const TypeDesc& t) const;
    VunBitSet filterFuncsByArg0(const VunBitSet& was, const TypeDesc& t,
                                const VunString& text) const;
    // The titles of the folders of `fd`, joined with ","; null for null.
    VunString listFoldersContaining(FuncDesc* fd) const;

    unsigned nofRef_ = 0;

protected:
    VunString name_;
    GVector<FuncFolder*> folders_;
    GVector<FuncDesc*> funcs_;
    VunStringHash<int> nameIndex_;
    // Set by every change; the next folder filter drops the cached sets.
    mutable bool dirty_ = true;
};

// The evaluator's built-in table: a catalogue with a message sink, the five
// folders and twenty entries of initBuiltin, and the dispatch to their
// routines.
class VunEvalFuncSearch : public FuncSearch {
public:
    // Catalogue indexes of the entries.
    enum Entry : int {
        kYes,
        kNo,
        kNull,
        kPi,
        kNormalize,
        kReal,
        kString,
        kMin,
        kMax,
        kMean,
        kRmsd,
        kSum,
        kCeil,
        kFloor,
        kSign,
        kLog,
        kSqrt,
        kPower,
        kSplit,
        kNof,
        kEntries
    };

    VunEvalFuncSearch() = default;
    ~VunEvalFuncSearch() override;

    // Appends the folders and entries; false when a signature text fails.
    bool initBuiltin();
    // Calls entry `index` (an evaluated entry) with `arguments`: Null and a
    // recorded message for too few arguments, ND for a first argument that
    // is a Real of kind ND, else the routine's result.
    VunVariant evalFunc(int index, const VunVariantVector& arguments);

    FuncMessageIO& messageIO() { return messageIO_; }
    const FuncMessageIO& messageIO() const { return messageIO_; }

private:
    FuncMessageIO messageIO_;
};

// The shared built-in table (see the top of this file).
URefPointer<VunEvalFuncSearch>& vunEvalBuiltins();

// The routines of the built-in table.
VunVariant ef_Floor(const VunVariantVector& args, FuncMessageIO& io);
VunVariant ef_Ceil(const VunVariantVector& args, FuncMessageIO& io);
VunVariant ef_Sum(const VunVariantVector& args, FuncMessageIO& io);
VunVariant ef_Rmsd(const VunVariantVector& args, FuncMessageIO& io);
VunVariant ef_Mean(const VunVariantVector& args, FuncMessageIO& io);
VunVariant ef_Max(const VunVariantVector& args, FuncMessageIO& io);
VunVariant ef_Min(const VunVariantVector& args, FuncMessageIO& io);
VunVariant ef_String(const VunVariantVector& args, FuncMessageIO& io);
VunVariant ef_Real(const VunVariantVector& args, FuncMessageIO& io);
VunVariant ef_Nof(const VunVariantVector& args, FuncMessageIO& io);
VunVariant ef_Pow(const VunVariantVector& args, FuncMessageIO& io);
VunVariant ef_Sqrt(const VunVariantVector& args, FuncMessageIO& io);
VunVariant ef_Sign(const VunVariantVector& args, FuncMessageIO& io);
VunVariant ef_Split(const VunVariantVector& args, FuncMessageIO& io);
VunVariant ef_Log(const VunVariantVector& args, FuncMessageIO& io);
VunVariant ef_Normalize(const VunVariantVector& args, FuncMessageIO& io);
// A0 formatted as a fixed-point number with A1 decimals; in no entry.
VunVariant ef_String_dec(const VunVariantVector& args, FuncMessageIO& io);
