// The function catalogue (entries, folders, filters, option words, syntax
// forms), its message sink, and the evaluator's built-in table with its
// routines.
#include "eval/vunevalfunctions.h"

#include <climits>
#include <cmath>

#include "base/debug_env.h"
#include "base/vunregex.h"
#include "base/vunstringrep.h"
#include "base/vunts.h"
#include "containers/uvector.h"
#include "containers/vunmath.h"
#include "containers/vunnorm.h"
#include "variant/vunnorm.h"

// ---- Message sink ------------------------------------------------------------------

void FuncMessageIO::info(const VunString& text) const {
    // Without a callback the text is dropped; unlike error(), nothing is counted or collected
    // here.
    if (info_f != nullptr) info_f(text.cs());
}

void FuncMessageIO::warn(const VunString& text) const {
    if (warn_f != nullptr) warn_f(text.cs());
}

// Reports a failure of the current function and returns Null, so a routine can write `return
// io.error(...)`. Counting is per error type, not per function: two functions failing with the
// same type share one counter until resetErrorCounts.
VunVariant FuncMessageIO::error(ErrorType t, const VunString& text) {
    // The message starts with the function's name, so setFunction must have run before; evalFunc
    // does that ahead of its own checks.
    VUN_CHECK_TEXT(fd_ != nullptr, "fd_");
    int c = 0;
    // With a null counter vector c stays 0, and every message below passes the limits.
    if (errorCounts_.notNull()) {
        VUN_CHECK(t >= 0 && t < kErrorTypes);
        VUN_CHECK(errorCounts_.isUnlinked());
        c = ++errorCounts_.refAt(t);
    }
    const VunString message = VunStringRep("[%1]: %2").arg(fd_->name()).arg(text).s();
    if (t == ET_REPEATED) {
        // Repeated errors pass up to kMaxRepeated times; the next one is replaced by a single
        // notice of the limit, and later ones are silent. The other types are reported the first
        // time only.
        if (c <= kMaxRepeated)
            addError(message);
        else if (c == kMaxRepeated + 1)
            addError(VunStringRep("limit exceeded for this class of errors: more than %1 errors")
                         .arg(kMaxRepeated + 1)
                         .s());
    } else if (c <= 1) {
        addError(message + " [this error message will be only reported once]");
    }
    return VunVariant();
}

// The callback gets every text passed here, but the collected list is bounded: after kMaxMessages
// texts one closing line is appended, so it holds at most kMaxMessages + 1 entries.
void FuncMessageIO::addError(const VunString& text) {
    if (error_f != nullptr) error_f(text.cs());
    if (messages_.size() < kMaxMessages)
        messages_.append(text);
    else if (messages_.size() == kMaxMessages)
        messages_.append(
            VunStringRep("total error limit exceeded: more than %1 errors").arg(kMaxMessages).s());
}

void FuncMessageIO::resetErrorCounts() {
    if (messages_.isNull())
        messages_ = VunStringVector(0);
    else
        messages_.clear();
    // Assigning a non-null vector also switches on the counting in error(), which skips it while
    // the vector is null.
    errorCounts_ = GVector<int>(kErrorTypes, 0);
}

// ---- Option words ------------------------------------------------------------------

bool LocalPreference::fromString(const VunString& text) {
    // Empty text is a success that leaves the words already held unchanged.
    if (text.isEmpty()) return true;
    // Words are separated by bars and numbered like the members of a C enum: "a|b=5|c" gives a 0,
    // b 5 and c 6. Empty parts are kept and use up a number too, so in "a||c" the word c has the
    // value 2.
    const VunStringVector parts = text.split('|', KeepEmptyParts);
    const int n = parts.size();
    names_.resizeDataSafe(n, VunString());
    values_.resizeDataSafe(n, 0);
    int running = 0;
    for (int i = 0; i < n; ++i) {
        const VunString& part = parts[i];
        const int eq = part.index('=');
        VunString word = part;
        int value = running;
        if (eq >= 0) {
            word = part.at(0, eq);
            bool ok = false;
            value = part.at(eq + 1, part.length() - eq - 1).toInt(&ok, 10);
            // A value that is not a decimal number ends the parse; the words stored before it
            // stay, so the object should not be used after false.
            if (!ok) return false;
        }
        names_.setAt(i, word);
        values_.setAt(i, value);
        // An explicit value restarts the count, so the next bare word gets that value plus one.
        running = value + 1;
    }
    return true;
}

VunString LocalPreference::syntax(int i) const {
    VUN_CHECK_TEXT(i >= 0 && i < size(), "i>=0&&i<size()");
    // The syntax list may be shorter than the word list or have null entries; in both cases the
    // word itself is its syntax.
    if (i < syntaxes_.size() && !syntaxes_[i].isNull()) return syntaxes_[i];
    return names_[i];
}

// Gives the syntax of the first equal word, or a null string when the word is unknown.
VunString LocalPreference::syntaxByName(const VunString& word) const {
    for (int i = 0; i < size(); ++i)
        if (names_[i] == word) return syntax(i);
    return VunString();
}

// Finds the first equal word. On false `*value` is left untouched; a null `value` only asks
// whether the word exists.
bool LocalPreference::valueByName(const VunString& word, int* value) const {
    int ix = 0;
    while (ix < size() && !(names_[ix] == word)) ++ix;
    if (ix == size()) return false;
    VUN_CHECK_TEXT(ix < values_.size(), "(ix < values_.size())");
    if (value != nullptr) *value = values_[ix];
    return true;
}

// ---- FuncDesc ----------------------------------------------------------------------

FuncDesc::FuncDesc(const VunString& name) : name_(name) {}

// The extra signatures are owned here; the parent is not, and must outlive this entry because
// lookups walk up to it.
FuncDesc::~FuncDesc() {
    for (int i = 0; i < extraSigns_.size(); ++i) delete extraSigns_[i];
}

// The notes are stored even when the signature text does not parse; the result tells only about
// the signature.
bool FuncDesc::setSignature(const VunString& signature, const VunString& note1,
                            const VunString& note2) {
    note1_ = note1;
    note2_ = note2;
    return sign_.fromString(signature);
}

bool FuncDesc::setConstValue(const VunVariant& v) {
    // An entry is either a constant or has its own routine, so a constant cannot be set once
    // setEvalFunc has stored one.
    VUN_CHECK_TEXT(eval_f == nullptr, "!eval_f");
    constValue_ = v;
    return true;
}

void FuncDesc::setEvalFunc(EvalFunction f) {
    // The flag and the pointer go together: isEvalFunc looks at the flag, while evalFunc searches
    // for the pointer.
    flags_ |= FD_EVAL_FUNC;
    eval_f = f;
}

// Takes ownership of `fd`, which the destructor deletes, so it must come from new and belong to no
// other owner.
void FuncDesc::addExtraSign(FuncDesc* fd) { extraSigns_.append(fd); }

void FuncDesc::setLocalWords(int argi, const LocalPreference& words) {
    // Setting the words of a later argument first fills the skipped positions with empty
    // preferences.
    if (argi >= localWords_.size()) localWords_.resizeDataSafe(argi + 1, LocalPreference());
    localWords_.setAt(argi, words);
}

bool FuncDesc::isEvalFunc() const {
    return (flags_ & FD_EVAL_FUNC) != 0 || (parent_ != nullptr && parent_->isEvalFunc());
}

// The nearest routine going up from this entry through its parents, so an entry can override an
// inherited one. Calling it for an entry that is not an eval function, such as a built-in
// constant, fails the check.
EvalFunction FuncDesc::evalFunc() const {
    VUN_CHECK_TEXT(isEvalFunc(), "isEvalFunc()");
    for (const FuncDesc* d = this; d != nullptr; d = d->parent_)
        if (d->eval_f != nullptr) return d->eval_f;
    return nullptr;
}

bool FuncDesc::hasTest() const {
    return test_f != nullptr || (parent_ != nullptr && parent_->hasTest());
}

bool FuncDesc::test(const VunString& text) const {
    // This check is what lets the loop below run without a null test: some entry on the parent
    // chain is known to have a test.
    VUN_CHECK_TEXT(hasTest(), "hasTest()");
    const FuncDesc* d = this;
    while (d->test_f == nullptr) d = d->parent_;
    return d->test_f(text);
}

int FuncDesc::nSign() const { return (hasSignature() ? 1 : 0) + extraSigns_.size(); }

// Numbers the signatures that nSign counts. With an own signature, number 0 is this entry and the
// extras are shifted by one: with two extras, i = 2 gives extraSigns_[1]. Without an own one, i =
// 0 gives extraSigns_[0].
const FuncDesc* FuncDesc::templDesc(int i) const {
    VUN_CHECK_TEXT(i >= 0 && i < nSign(), "i>=0 && i<nSign()");
    if (hasSignature()) return i == 0 ? this : extraSigns_[i - 1];
    return extraSigns_[i];
}

// Checks only the lower limit, and only against the own signature. With two arguments of which one
// has a default, a single argument is enough. Surplus arguments pass, which is how Min and Max can
// take a plain list of numbers; a routine that cares, like ef_Split, must check again.
bool FuncDesc::checkSignatureMatch(const VunVariantVector& args, VunString* error) const {
    const int n = sign_.size();
    if (args.size() >= n - sign_.nofDefaults()) return true;
    if (error != nullptr) *error = VunStringRep("%1 arguments required").arg(n).s();
    return false;
}

// Bit s of `signs` stands for templDesc(s). Clears the signatures whose argument `argi` does not
// accept `t`; an entry without signatures gets its bits back unchanged. Each signature still set
// must have an argument `argi`, or the check fails.
VunBitSet FuncDesc::filterSignByArg(const VunBitSet& signs, int argi, const TypeDesc& t) const {
    VunBitSet out(signs);
    if (nSign() == 0) return out;
    for (int s = 0; s < signs.size(); ++s) {
        if (!signs.at(s)) continue;
        const TypeSignature& sig = templDesc(s)->signature();
        VUN_CHECK(argi >= 0 && argi < sig.size());
        if (!sig.typeAt(argi).contains(t)) {
            out.refData();
            out.qClearBit(s);
        }
    }
    return out;
}

// The union of the types that the signatures still set in `signs` accept at position `argi`, which
// makes it the counterpart of filterSignByArg for choosing the next argument.
TypeDesc FuncDesc::allowedForArg(int argi, const VunBitSet& signs) const {
    VUN_CHECK(signs.size() >= nSign());
    TypeDesc d;
    for (int s = 0; s < nSign(); ++s)
        if (signs.at(s)) d.add(templDesc(s)->signature().typeAt(argi));
    return d;
}

LocalPreference FuncDesc::getLocalWords(int argi) const {
    VUN_CHECK_TEXT(hasLocalWords(argi), "argi<localWords_.size()");
    return localWords_[argi];
}

// Builds a call pattern from the first signature, with placeholders counted from 1. For a function
// f whose second argument alone is named format, the separator "," and round brackets give
// f(%1,format=%2). Null separators and brackets are left out; without any signature the bare name
// is returned, without brackets.
VunString FuncDesc::stdCall(bool withNames, const char* sep, const char* open,
                            const char* close) const {
    VunString out = name_;
    if (nSign() == 0) return out;
    const TypeSignature& sig = templDesc(0)->signature();
    if (open != nullptr) out += open;
    for (int i = 0; i < sig.size(); ++i) {
        if (i > 0 && sep != nullptr) out += sep;
        const VunString argName = sig.nameAt(i);
        if (withNames && !argName.isEmpty()) {
            out += argName;
            out.append('=');
        }
        out.appendf(16, "%%%d", i + 1);
    }
    if (close != nullptr) out += close;
    return out;
}

VunString FuncDesc::syntaxShow(bool noDefault) const {
    if (!showSyntax_.isEmpty()) return showSyntax_;
    if (parent_ != nullptr) {
        // The parent is asked without its fallback, since a generated call would carry the
        // parent's name; this entry then generates one with its own name.
        VunString inherited = parent_->syntaxShow(true);
        if (!inherited.isEmpty()) return inherited;
    }
    return noDefault ? VunString() : stdCall(true, ",", "(", ")");
}

// The nearest SQL syntax up the parent chain. There is no generated fallback, and
// funcsWithSqlSyntax relies on the empty result to drop such entries.
VunString FuncDesc::syntaxSql() const {
    for (const FuncDesc* d = this; d != nullptr; d = d->parent_)
        if (!d->sqlSyntax_.isEmpty()) return d->sqlSyntax_;
    return VunString();
}

VunString FuncDesc::stdAlnumName() const {
    const VunRegex blanks(VunString(" +"), 0);
    const VunRegex nonWord(VunString("\\W+"), 0);
    // Blanks must be replaced first, because the second pattern would delete them. The underscore
    // counts as a word character and survives: "Foo  bar-2" becomes "foo_bar2".
    return name_.asDecapitalized().asReplaced(blanks, "_").asReplaced(nonWord, "");
}

VunString FuncDesc::preferenceAsSyntax(FuncSearch* fs, int argi, const VunString& word) const {
    VUN_CHECK_TEXT(hasLocalWords(argi), "hasLocalWords(i)");
    LocalPreference words = localWords_[argi];
    // A named global list replaces the words stored here. The lookup in FuncSearch itself returns
    // an empty list, for which syntaxByName gives a null string.
    if (!words.globalName_.isEmpty()) words = fs->findGlobalPreference(words.globalName_);
    // Functions run by a routine receive the word itself as a quoted text, while the others get
    // the syntax that stands for it.
    if (isEvalFunc()) return VunString::dressSingleQuote(word.cs(), true);
    return words.syntaxByName(word);
}

// Sizes `args` to the first signature and writes the defaults from position `from` on; entries
// before it are the caller's. On false `args` is already resized and may be partly filled.
bool FuncDesc::addDefaultsToSyntaxCall(FuncSearch* fs, VunStringVector& args, int from) const {
    VUN_CHECK(nSign() >= 1);
    const TypeSignature& sig = templDesc(0)->signature();
    const int n = sig.size();
    args.resizeDataSafe(n, VunString());
    for (int i = from; i < n; ++i) {
        const VunString def = sig.defaultAsString(i);
        // Null means that the argument has no default, so the call cannot be completed. An empty
        // default is a valid one, hence isNull and not isEmpty.
        if (def.isNull()) return false;
        const TypeDesc& t = sig.typeAt(i);
        // Tested before the string case, so an argument that allows both is treated as an option
        // word. Such an argument needs local words, which preferenceAsSyntax checks.
        if (t.allows(vvEnum))
            args.setAt(i, preferenceAsSyntax(fs, i, def));
        else if (t.allows(vvString))
            args.setAt(i, isEvalFunc() ? VunString::dressSingleQuote(def.cs(), true)
                                       : VunString::dress(def.cs(), true));
        else
            args.setAt(i, def);
    }
    return true;
}

// ---- Folders and the catalogue -----------------------------------------------------

FuncFolder::FuncFolder(FuncFolder* parent, const VunString& key, const VunString& title,
                       const VunString& descr)
    : parent_(parent), key_(key), title_(title.isEmpty() ? key : title), descr_(descr) {}

// Counts only functions put directly into this folder, not those of its subfolders. `mask` is
// indexed by function number and must cover all of them.
int FuncFolder::countFunc(const VunBitSet& mask) const {
    int n = 0;
    for (int i = 0; i < funcIndexes_.size(); ++i) {
        VUN_CHECK(funcIndexes_[i] < mask.size());
        if (mask.at(funcIndexes_[i])) ++n;
    }
    return n;
}

// The number of ancestors: 0 for a folder without parent, 1 for its direct children.
int FuncFolder::depth() const {
    int d = 0;
    for (const FuncFolder* f = parent_; f != nullptr; f = f->parent_) ++d;
    return d;
}

FuncSearch::FuncSearch() : nameIndex_(100) {}

// The catalogue owns its folders and functions, so pointers passed to addFunc and addFolder must
// not be deleted elsewhere.
FuncSearch::~FuncSearch() {
    for (int i = 0; i < folders_.size(); ++i) delete folders_[i];
    for (int i = 0; i < funcs_.size(); ++i) delete funcs_[i];
}

LocalPreference FuncSearch::findGlobalPreference(const VunString&) { return LocalPreference(); }

// The returned position is the function's number in the folders and in the bit sets of the
// filters. Adding one changes nFunc(), so the sets stored per folder are marked stale.
int FuncSearch::addFunc(FuncDesc* fd) {
    VUN_CHECK(fd != nullptr);
    funcs_.append(fd);
    const int index = funcs_.size() - 1;
    nameIndex_.put(fd->name(), index);
    dirty_ = true;
    return index;
}

// Order matters: a subfolder must be added after its parent and before the next folder of the
// parent's level, because folderLength finds a subtree by position and depth alone.
int FuncSearch::addFolder(FuncFolder* folder) {
    VUN_CHECK(folder != nullptr);
    folders_.append(folder);
    dirty_ = true;
    return folders_.size() - 1;
}

// Records the link on both sides, since the folder filters read the folder's list and
// listFoldersContaining reads the function's. Repeating a call stores the link twice.
void FuncSearch::insertFuncIntoFolder(int f, int folder) {
    VUN_CHECK(f >= 0 && f < nFunc());
    VUN_CHECK(folder >= 0 && folder < nFolder());
    folders_[folder]->funcIndexes_.append(f);
    funcs_[f]->addFolder(folder);
    dirty_ = true;
}

int FuncSearch::funcIndex(const VunString& name) const {
    int index = -1;
    return nameIndex_.find(name, &index) ? index : -1;
}

int FuncSearch::folderIndex(const VunString& key) const {
    for (int i = 0; i < folders_.size(); ++i)
        if (folders_[i]->key_ == key) return i;
    return -1;
}

// The size of the subtree including the folder itself: the run of following folders that lie
// deeper. The built-in table has depths 0, 1, 1, 1, 1, so its root gives 5 and each other folder
// gives 1.
int FuncSearch::folderLength(int folder) const {
    VUN_CHECK(folder >= 0 && folder < nFolder());
    const int depth = folders_[folder]->depth();
    int end = folder + 1;
    while (end < nFolder() && folders_[end]->depth() > depth) ++end;
    return end - folder;
}

// Keeps the functions of `bs` that lie in the folder or anywhere below it. Although const, the
// call updates the sets stored in the folders.
VunBitSet FuncSearch::filterFuncsByFolderRecurrent(const VunBitSet& bs, int folder) const {
    VUN_CHECK_TEXT(bs.size() == nFunc(), "bs.size()==nFunc()");
    VUN_CHECK(folder >= 0 && folder < nFolder());
    // Additions only set the flag; the stored sets are dropped here at the next query, because
    // they may lack new links or have the old size.
    if (dirty_) {
        for (int i = 0; i < folders_.size(); ++i) folders_[i]->storedBS_ = VunBitSet();
        dirty_ = false;
    }
    FuncFolder* f = folders_[folder];
    if (!f->storedBS_.isNull()) {
        VUN_CHECK_TEXT(f->storedBS_.size() == bs.size(), "F->storedBS_.size()==bs.size()");
        return bs & f->storedBS_;
    }
    // The union is built without `bs`, so that a stored set serves later queries with other masks.
    // For the 20 built-in functions the limit is 20 / 3 = 6, so the sets of the root (20) and of
    // Math (11) are kept, while Transformations (3) is rebuilt each time.
    VunBitSet s(nFunc(), 0);
    const int end = folder + folderLength(folder);
    for (int k = folder; k < end; ++k) {
        const GVector<int>& indexes = folders_[k]->funcIndexes_;
        for (int i = 0; i < indexes.size(); ++i) s.qSetBit(indexes[i]);
    }
    // Small sets are cheap to rebuild; only those covering over a third of
    // the catalogue are kept.
    if (s.bitWeight() > nFunc() / 3) f->storedBS_ = s;
    return bs & s;
}

VunBitSet FuncSearch::funcsWithSyntax() const {
    VunBitSet out(nFunc(), 1);
    // Either flag is enough to exclude a function.
    for (int i = 0; i < nFunc(); ++i)
        if ((funcs_[i]->flags() & (FuncDesc::FD_NO_CALL_SYNTAX | FuncDesc::FD_NO_SYNTAX)) != 0)
            out.qClearBit(i);
    return out;
}

VunBitSet FuncSearch::funcsWithSqlSyntax() const {
    VunBitSet out(nFunc(), 1);
    for (int i = 0; i < nFunc(); ++i) {
        const FuncDesc* fd = funcs_[i];
        if (fd->syntaxSql().isEmpty() || (fd->flags() & FuncDesc::FD_NO_SYNTAX) != 0)
            out.qClearBit(i);
    }
    return out;
}

// Keeps a function when at least one of its signatures returns a type containing `t`. Functions
// without a signature are dropped, unlike in filterSignByArg, which leaves the set alone for them.
VunBitSet FuncSearch::filterByReturnType(const VunBitSet& was, const TypeDesc& t) const {
    VunBitSet out(was);
    out.refData();
    for (int i = 0; i < out.size() && i < nFunc(); ++i) {
        if (!out.at(i)) continue;
        const FuncDesc* fd = funcs_[i];
        bool keep = false;
        for (int s = 0; s < fd->nSign() && !keep; ++s)
            keep = fd->templDesc(s)->signature().result().contains(t);
        if (!keep) out.qClearBit(i);
    }
    return out;
}

VunBitSet FuncSearch::filterFuncsByArg0(const VunBitSet& was, const TypeDesc& t,
                                        const VunString& text) const {
    VUN_CHECK_TEXT(was.size() == funcs_.size(), "was.size()==funcs_.size()");
    VunBitSet out(was);
    out.refData();
    // `text` matters only for an array type: a function that has or inherits a test must then
    // accept it as well. For other types the signature alone decides.
    const bool vector = t.has(TypeDesc::kArrayBit);
    for (int i = 0; i < nFunc(); ++i) {
        if (!out.at(i)) continue;
        const FuncDesc* fd = funcs_[i];
        bool keep = false;
        for (int s = 0; s < fd->nSign() && !keep; ++s) {
            const TypeSignature& sig = fd->templDesc(s)->signature();
            // The size is tested first, so a signature without arguments, such as that of a
            // constant, never matches and is not asked for its type 0.
            keep = sig.size() >= 1 && sig.typeAt(0).contains(t) &&
                   (!vector || !fd->hasTest() || fd->test(text));
        }
        if (!keep) out.qClearBit(i);
    }
    return out;
}

// The titles in the order in which the function was put into the folders, separated by commas
// without blanks; a null entry gives a null string.
VunString FuncSearch::listFoldersContaining(FuncDesc* fd) const {
    if (fd == nullptr) return VunString();
    VunString out("");
    const GVector<int>& folders = fd->folders();
    for (int i = 0; i < folders.size(); ++i) {
        if (i > 0) out.append(',');
        out += folders_[folders[i]]->title_;
    }
    return out;
}

// ---- The built-in table ------------------------------------------------------------

namespace {

// Folder indexes of the built-in table.
enum BuiltinFolder : int { kRoot, kConstants, kTrans, kMath, kStringFolder };

// The rows must follow the order of BuiltinFolder, because initBuiltin adds them in turn and the
// enumerators are then used as folder indexes. The first row becomes the parent of the others.
constexpr struct {
    const char* key;
    const char* title;
} kBuiltinFolders[] = {{"root", "All"},
                       {"constants", "Constants"},
                       {"trans", "Transformations"},
                       {"math", "Math"},
                       {"string", "String"}};

// One entry: a constant when `routine` is null.
struct BuiltinEntry {
    const char* name;
    BuiltinFolder folder;
    const char* signature;
    EvalFunction routine;
};

// The position of a row is its function number, and constantOf picks values by the numbers
// declared in VunEvalFuncSearch. Rows and those numbers must therefore change together; the
// assertion below compares only the count, not the order.
constexpr BuiltinEntry kBuiltinEntries[] = {
    {"yes", kConstants, "()->l", nullptr},
    {"no", kConstants, "()->l", nullptr},
    {"null", kConstants, "()->", nullptr},
    {"Pi", kConstants, "()->r", nullptr},
    {"Normalize", kTrans, "(r* s)->r*", ef_Normalize},
    {"Real", kTrans, "(irs)->r", ef_Real},
    {"String", kTrans, "(ir s:format='')->s", ef_String},
    {"Min", kMath, "(r*)->r", ef_Min},
    {"Max", kMath, "(r*)->r", ef_Max},
    {"Mean", kMath, "(r*)->r", ef_Mean},
    {"Rmsd", kMath, "(r*)->r", ef_Rmsd},
    {"Sum", kMath, "(r*)->r", ef_Sum},
    {"Ceil", kMath, "(ir)->i", ef_Ceil},
    {"Floor", kMath, "(ir)->i", ef_Floor},
    {"Sign", kMath, "(ir)->i", ef_Sign},
    {"Log", kMath, "(ir ir)->r", ef_Log},
    {"Sqrt", kMath, "(ir)->r", ef_Sqrt},
    {"Power", kMath, "(ir ir)->r", ef_Pow},
    {"Split", kStringFolder, "(ss)->S", ef_Split},
    {"Nof", kStringFolder, "(*)->i", ef_Nof},
};
static_assert(std::size(kBuiltinEntries) == VunEvalFuncSearch::kEntries);

// The value of constant entry `index`.
VunVariant constantOf(int index) {
    // The entry "null" needs no case of its own: the default gives the Null it stands for.
    switch (index) {
    case VunEvalFuncSearch::kYes: return VunVariant(true);
    case VunEvalFuncSearch::kNo: return VunVariant(false);
    case VunEvalFuncSearch::kPi: return VunVariant(3.141592653589793);
    default: return VunVariant();
    }
}

// Makes and fills the shared table; a table that cannot be built ends the
// program.
VunEvalFuncSearch* makeBuiltins() {
    auto* table = new VunEvalFuncSearch;
    if (!table->initBuiltin())
        TraceAssertionFailed(VUN_CHECK_FORMAT, "Failed", "initBuiltin()", "vunevalfunctions", 10,
                             "VunEvalFuncSearch");
    return table;
}

}  // namespace

VunEvalFuncSearch::~VunEvalFuncSearch() = default;

// Expects an empty table, so that folder and function numbers start at 0 and match the enumerators
// and rows. Returns false at the first signature that does not parse.
bool VunEvalFuncSearch::initBuiltin() {
    for (const auto& f : kBuiltinFolders) {
        // Only the first folder finds the list empty and so gets no parent.
        FuncFolder* parent = folders_.isEmpty() ? nullptr : folders_[kRoot];
        addFolder(new FuncFolder(parent, f.key, f.title, VunString("")));
    }
    for (const BuiltinEntry& e : kBuiltinEntries) {
        auto* fd = new FuncDesc(VunString(e.name));
        // The entry is handed to the catalogue before its signature is parsed, so it has an owner
        // even if the return below is taken.
        const int index = addFunc(fd);
        insertFuncIntoFolder(index, e.folder);
        if (!fd->setSignature(VunString(e.signature), VunString(""), VunString(""))) return false;
        if (e.routine != nullptr)
            fd->setEvalFunc(e.routine);
        else
            fd->setConstValue(constantOf(index));
    }
    return true;
}

// Runs routine `index` after the checks shared by all of them, so that routines can read their
// required arguments without testing the size. Constants have no routine and fail the first check;
// their value has to be read from the entry.
VunVariant VunEvalFuncSearch::evalFunc(int index, const VunVariantVector& arguments) {
    const FuncDesc* fd = index >= 0 && index < nFunc() ? funcs_[index] : nullptr;
    VUN_CHECK_TEXT(fd != nullptr && fd->evalFunc() != nullptr, "fd && fd->evalFunc()");
    // Must come before the argument check, whose error message already names the function.
    messageIO_.setFunction(fd);
    VunString mismatch;
    if (!fd->checkSignatureMatch(arguments, &mismatch))
        return messageIO_.error(FuncMessageIO::ET_ARG_COUNT,
                                VunStringRep("vuneval argument mismatch: %1").arg(mismatch).s());
    // A first argument that is the DBSPEC_ND real skips the routine and gives such a real again,
    // even for functions declared to return an integer, like Floor. Later arguments are not
    // tested.
    if (arguments.size() >= 1 && arguments[0].type() == vvReal &&
        arguments[0].xrealSpec() == DBSPEC_ND)
        return VunVariant::createEmptyND(vvReal);
    return fd->evalFunc()(arguments, messageIO_);
}

URefPointer<VunEvalFuncSearch>& vunEvalBuiltins() {
    // A local static is built at the first call, so initialisers in other source files may use the
    // table whatever order they run in. The pointer holds a reference until the program ends.
    static URefPointer<VunEvalFuncSearch> builtins(makeBuiltins());
    return builtins;
}

namespace {
// Builds the table during static initialisation, before main.
[[maybe_unused]] const bool builtinsMadeBeforeMain = vunEvalBuiltins().notNull();
}  // namespace

// ---- Routines ----------------------------------------------------------------------

namespace {

VunString argumentShouldBe(int argument, const char* what) {
    return VunStringRep("argument %1 should be %2").arg(argument).arg(VunString(what)).s();
}

// A real as a 32-bit integer: truncated, clamped to the range, NaN 0.
VunVariant int32Variant(double x) { return VunVariant(vunRealToElement<int>(x)); }

// The numbers of Mean, Rmsd and Sum: the real vector of a single argument
// (empty for a plain number), else the whole argument list as reals.
NumVector<double> numbersOf(const VunVariantVector& args) {
    // A lone argument is read as a vector, so Mean of a list averages its elements; several
    // arguments are themselves the numbers.
    if (args.size() == 1) return args[0].toRVector(nullptr);
    return args.toRVector(nullptr);
}

// Max (sign 1) or Min (sign -1).
VunVariant extreme(const VunVariantVector& args, int sign) {
    const int n = args.size();
    if (n == 0) return VunVariant();
    const VunVariant& a0 = args[0];
    if (n == 1) {
        // A single string or plain value is its own extreme and keeps its type.
        if (a0.type() == vvString || !VunVariant::isVectorType(a0.type())) return a0;
        const NumVector<double> v = a0.toRVector(nullptr);
        // An empty vector has no extreme.
        if (v.size() == 0) return VunVariant();
        return VunVariant(sign > 0 ? vunFindMax(v.size(), v.getData(), nullptr, 1)
                                   : vunFindMin(v.size(), v.getData(), nullptr, 1));
    }
    // Each candidate is converted to the type of the best so far, which keeps the type of the
    // first argument throughout: an integer first argument makes the comparison and the result
    // integer even if later ones are reals. On a tie the earlier value stays.
    VunVariant best = a0;
    for (int k = 1; k < n; ++k) {
        VunVariant c = args[k].convertTo(best.type(), nullptr);
        if (c.compareTo(best) * sign > 0) best = std::move(c);
    }
    return best;
}

}  // namespace

VunVariant ef_Floor(const VunVariantVector& args, FuncMessageIO&) {
    // Rounding down comes before the truncation in int32Variant, which alone would turn -2.5 into
    // -2 where Floor gives -3.
    return int32Variant(std::floor(args[0].toReal(nullptr)));
}

VunVariant ef_Ceil(const VunVariantVector& args, FuncMessageIO&) {
    return int32Variant(std::ceil(args[0].toReal(nullptr)));
}

VunVariant ef_Sign(const VunVariantVector& args, FuncMessageIO&) {
    const double x = args[0].toReal(nullptr);
    // NaN fails both comparisons and gives 0.
    return VunVariant(x > 0 ? 1 : x < 0 ? -1 : 0);
}

VunVariant ef_Sqrt(const VunVariantVector& args, FuncMessageIO&) {
    // A negative number gives NaN without a message, unlike ef_Log, which reports its bad
    // arguments.
    return VunVariant(std::sqrt(args[0].toReal(nullptr)));
}

VunVariant ef_Pow(const VunVariantVector& args, FuncMessageIO&) {
    return VunVariant(std::pow(args[0].toReal(nullptr), args[1].toReal(nullptr)));
}

// The logarithm of the first argument to the base given by the second: Log(8, 2) is ln 8 / ln 2 =
// 3.
VunVariant ef_Log(const VunVariantVector& args, FuncMessageIO& io) {
    const double x = args[0].toReal(nullptr);
    const double b = args[1].toReal(nullptr);
    // Written as a negated comparison so that NaN is refused along with zero and negative numbers.
    if (!(x > 0)) return io.error(FuncMessageIO::ET_ARG_VALUE, argumentShouldBe(1, "positive"));
    if (!(b > 0)) return io.error(FuncMessageIO::ET_ARG_VALUE, argumentShouldBe(2, "positive"));
    const double lb = std::log(b);
    // ln of the base is the divisor; a base of 1, or so close that its logarithm is within
    // kVunRealEpsilon of 0, goes to the error below.
    if (std::fabs(lb) > kVunRealEpsilon || std::isnan(lb)) return VunVariant(std::log(x) / lb);
    return io.error(FuncMessageIO::ET_ARG_VALUE, argumentShouldBe(2, "not equal 1"));
}

VunVariant ef_Real(const VunVariantVector& args, FuncMessageIO&) {
    return args[0].convertTo(vvReal, nullptr);
}

VunVariant ef_String(const VunVariantVector& args, FuncMessageIO& io) {
    const VunVariant& a0 = args[0];
    // The format is optional; an empty one is passed on when it is missing.
    const VunString format = args.size() >= 2 ? args[1].toString(nullptr) : VunString("");
    if (a0.type() == vvInt) {
        // The text is made from a 32-bit integer: values beyond its range
        // take the nearest end.
        const int64_t v = a0.atInt();
        const int clamped = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
        return VunVariant(itoa(clamped, format.cs()));
    }
    // Only integers and reals are formatted; any other type, a string included, ends in the type
    // error.
    if (a0.type() == vvReal) return VunVariant(ftoa(a0.atReal(), format.cs()));
    return io.error(FuncMessageIO::ET_ARG_TYPE,
                    VunStringRep("argument %1 has wrong type type").arg(1).s());
}

VunVariant ef_String_dec(const VunVariantVector& args, FuncMessageIO&) {
    // The number of decimals becomes part of the format text and is first limited to the int
    // range. Both arguments are read without a size test, so the caller must supply two.
    const int64_t d = args[1].toInt(nullptr);
    const int decimals = d > INT_MAX ? INT_MAX : d < INT_MIN ? INT_MIN : int(d);
    const VunString format = VunStringRep("%%.%1f").arg(decimals).s();
    return VunVariant(ftoa(args[0].toReal(nullptr), format.cs()));
}

VunVariant ef_Max(const VunVariantVector& args, FuncMessageIO&) { return extreme(args, 1); }

VunVariant ef_Min(const VunVariantVector& args, FuncMessageIO&) { return extreme(args, -1); }

VunVariant ef_Mean(const VunVariantVector& args, FuncMessageIO&) {
    const NumVector<double> v = numbersOf(args);
    // numbersOf gives no elements for a plain number, so a single number comes back unchanged, as
    // does an empty vector. Rmsd and Sum use the same fallback.
    if (v.size() == 0) return args.size() > 0 ? args[0] : VunVariant();
    return VunVariant(vunMean(v.size(), v.getData(), true, 1));
}

VunVariant ef_Rmsd(const VunVariantVector& args, FuncMessageIO&) {
    const NumVector<double> v = numbersOf(args);
    if (v.size() == 0) return args.size() > 0 ? args[0] : VunVariant();
    return VunVariant(vunRmsd(v.size(), v.getData(), true, 1, 1));
}

VunVariant ef_Sum(const VunVariantVector& args, FuncMessageIO&) {
    // Two arguments with a string second are a join, not an addition: the list "a", "b" with "-"
    // gives "a-b". This has to be tested before numbersOf, which would read the separator as a
    // number.
    if (args.size() == 2 && args[1].type() == vvString)
        return VunVariant(
            args[0].toSVector(nullptr).join(VunString(""), args[1].atString(), VunString("")));
    const NumVector<double> v = numbersOf(args);
    if (v.size() == 0) return args.size() > 0 ? args[0] : VunVariant();
    return VunVariant(v.sum());
}

VunVariant ef_Normalize(const VunVariantVector& args, FuncMessageIO&) {
    const NumVector<double> x = args[0].toRVector(nullptr);
    const VunNormType type =
        normTypeByName(args.size() >= 2 ? args[1].toString(nullptr) : VunString());
    NumVector<double> result(x.size());
    // An empty input skips the call and gives an empty real vector; otherwise the result has as
    // many elements as the input.
    if (x.size() > 0) VunNorm::normalize(x.size(), x.getData(), result.refData(), type, true, 1, 1);
    return VunVariant(result);
}

VunVariant ef_Split(const VunVariantVector& args, FuncMessageIO& io) {
    // The signature check in evalFunc only asks for enough arguments, so a third one gets this far
    // and is refused here.
    if (args.size() != 2)
        return io.error(FuncMessageIO::ET_ARG_COUNT,
                        VunStringRep("%1 arguments expected").arg(2).s());
    bool ok = true;
    const VunRegex re = args[1].toRegex(&ok);
    if (!ok)
        return io.error(FuncMessageIO::ET_ARG_VALUE, argumentShouldBe(2, "regular expression"));
    // Empty parts are kept, so "a,,b" split at "," has three elements and the positions of the
    // fields are preserved.
    return VunVariant(args[0].toString(nullptr).split(re, KeepEmptyParts));
}

VunVariant ef_Nof(const VunVariantVector& args, FuncMessageIO&) {
    return VunVariant(long(args[0].vectorSize()));
}
