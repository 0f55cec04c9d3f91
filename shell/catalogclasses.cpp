// The built-in classes of the catalogue: the 44 class objects of the value
// types with their constructor functions, methods, options and search paths,
// then the four script-like classes for files and sockets, all in
// registration order.
#include "shell/catalogue.h"

#include <iterator>

namespace {

using cat::kExact;
using cat::kFlags13;
using cat::kInTable;
using cat::kKindFile;
using cat::kKindNFile;
using cat::kObjects;
using cat::kStrict;

// ---- option and field defaults ----

constexpr CatValue text(const char* s) {
    // The characters are stored as given: a format such as "%MM/%DD/%Y" is neither parsed nor
    // checked here. An empty string still makes a value of kind String, so `text("")` is a real
    // default and not a value left out.
    CatValue v{CatValueKind::String};
    v.text = s;
    return v;
}

// The kind has to travel with the number, because `logical` stores its value in the same member:
// `integer(1)` and `logical(true)` both hold 1 and differ only in kind.
constexpr CatValue integer(long long n) {
    CatValue v{CatValueKind::Integer};
    v.integer = n;
    return v;
}

// Takes a bool but has no member of its own for it. The value is reduced to exactly 1 or 0 in
// `integer`, so a reader must look at the kind before it treats that member as a number.
constexpr CatValue logical(bool on) {
    CatValue v{CatValueKind::Logical};
    v.integer = on ? 1 : 0;
    return v;
}

// `choices` is one string with the words split by "|", and `current` picks a word by number.
// Nothing checks the number against the list. The class "file" passes 1 with "rw|r|w"; a word
// added in front would leave the 1 standing for a different word, so list and number must be
// changed together.
constexpr CatValue preference(const char* choices, int current, unsigned flags) {
    CatValue v{CatValueKind::Preference};
    v.text = choices;
    v.integer = current;
    // These flags belong to the value, not to the step that carries it; a step has its own `bits`.
    // The table passes 13 for the date option "part" and 8 for its other preferences.
    v.flags = flags;
    return v;
}

// Sets the kind and nothing more, so the value is typed as a file while no file is attached. The
// field "fobj" of the class "file" starts out this way.
constexpr CatValue noOpenFile() { return CatValue{CatValueKind::File}; }

// ---- steps ----

constexpr CatEntry step(CatOp op, const char* name, const char* text, const char* handler) {
    // Starts from the operation alone, so whatever a builder does not set afterwards keeps its
    // initial value; a constexpr table could not hold uninitialised members. The three strings
    // that follow have the same type, so swapping two of them in a call still compiles. What
    // `name` and `text` mean depends on the operation: for a class `text` is the short name, for a
    // constructor it is a template.
    CatEntry e{op};
    // Pointers are kept, not copies of the characters, so the strings must live as long as the
    // table. The literals passed below do.
    e.name = name;
    e.text = text;
    e.handler = handler;
    return e;
}

// A class object of code `code`; `base` names the class whose methods it
// starts with.
constexpr CatEntry classObject(const char* name, const char* shortName, VType code,
                               unsigned bits = 0, const char* base = nullptr) {
    // A class has no function of its own in this step, hence the null handler. Constructor and
    // method steps further down bring the functions, and they belong to this class because they
    // come after it and before the next one.
    CatEntry e = step(CatOp::Class, name, shortName, nullptr);
    // The base is given by name, so its class must stand earlier in the table: "basearray" comes
    // before "rarray", "iarray", "sarray", "larray" and "array". Null means the class starts with
    // no methods taken over.
    e.extra = base;
    // Code and flags share one number. For "rarray" it is `VTRarray | kInTable`, for "preference"
    // `VTPreference | kInTable | kFlags13`. A flag must not overlap the bits used by the codes, or
    // the two could not be told apart again.
    e.bits = static_cast<unsigned>(code) | bits;
    return e;
}

// A script-like class on the next free code counting down from 899.
constexpr CatEntry scriptClass(const char* name, const char* shortName, unsigned bits,
                               ShellRef ref = ShellRef::None) {
    // There is no code parameter because the number depends on registration order. Putting a new
    // script-like class in front of "file", for example, shifts the codes of "file", "vunsocket"
    // and "socket", so new ones are better added at the end.
    CatEntry e = step(CatOp::ScriptClass, name, shortName, nullptr);
    // Flags only, unlike `classObject`, which mixes the class code into the same member.
    e.bits = bits;
    e.ref = ref;
    return e;
}

// The class's constructor function with its first template `first`.
constexpr CatEntry constructor(const char* first, const char* handler,
                               ShellRef ref = ShellRef::None) {
    // The name stays null because the function belongs to the class made just before it. An empty
    // `first` is a real template that takes no parameters; brackets mark a parameter that may be
    // left out, as in "[s_name='']" for "class".
    CatEntry e = step(CatOp::Constructor, nullptr, first, handler);
    // Stays at `None` except for "selection", which passes `SelectionMethod`.
    e.ref = ref;
    return e;
}

// A method with its first template, or, with no arguments past the name, a
// method made without templates (the `Template` steps after it give them).
constexpr CatEntry method(const char* name, const char* first = nullptr,
                          const char* handler = nullptr) {
    // Null and "" are different here. `method("Close", "", "fFileClose")` makes the method with
    // one template without parameters, while `method("Each")` leaves template and handler null and
    // depends on the `templ` step after it. A method written the short way with no `templ` behind
    // it would have no form to call.
    return step(CatOp::Method, name, first, handler);
}

// Has the operands of `method` but no defaults, so a class method is made with its first template
// in the same step. Only the operation tells the two apart. "Exist" and "Touch" of the class
// "file" are made this way, ahead of its constructor.
constexpr CatEntry classMethod(const char* name, const char* first, const char* handler) {
    return step(CatOp::ClassMethod, name, first, handler);
}

// Names no owner: the template goes to the constructor or method made last, so its position
// decides where it lands. After `method("Open", ...)` the options and search path may come first
// and "s_name [p_mode]" still belongs to "Open", but moved below `method("Read", ...)` it would
// belong to "Read". Several templates may share one handler, as those of "larray" do.
constexpr CatEntry templ(const char* text, const char* handler, unsigned attributes = 0) {
    CatEntry e = step(CatOp::Template, nullptr, text, handler);
    // Zero, the default, means no attributes. The array and logical constructors pass combined
    // ones, such as `kExactStrict` for "i_n [r_value]".
    e.bits = attributes;
    return e;
}

// A template for the constructor of the class `owner`, made earlier; it
// waits for the class its parameters name.
constexpr CatEntry lateTemplate(const char* owner, const char* text, const char* handler) {
    // The owner's name goes into the `name` slot, which `templ` leaves null, since the owner is no
    // longer the latest callable. Two conditions fix its place: the owner's constructor must
    // exist, and so must the class named by the parameters. "s_ i_base" for "integer" therefore
    // stands right after the class "string". Attributes cannot be given here.
    return step(CatOp::LateTemplate, owner, text, handler);
}

// Local reserved words `words` with the numbers `numbers`; `owner` names the
// class whose constructor takes them when they come late, after other
// callables were made.
constexpr CatEntry localWords(const char* words, const char* numbers,
                              const char* owner = nullptr) {
    // The slots are used in an unusual way: the words are in `name` and the owner is in `text`.
    // With a null owner the words go to the constructor made just before, as "url" does for
    // "string". "standard" comes only in the matrix part, long after that constructor, so it has
    // to name "string".
    CatEntry e = step(CatOp::LocalWords, words, owner, nullptr);
    // The numbers are passed as text, in step with the words: "url" goes with "455" and "crypt"
    // with "400". Changing one string means changing the other.
    e.extra = numbers;
    return e;
}

// Belongs to the callable made last, like `option` and `templ`, so it must stay below its
// constructor or method. A callable may have several paths: the "file" constructor gets the shell
// path first and then "file.options.mode".
constexpr CatEntry searchPath(const char* path, const char* names = nullptr) {
    CatEntry e = step(CatOp::SearchPath, path, nullptr, nullptr);
    // Null when the path comes without a list of option names. In this table only the shell paths
    // carry one.
    e.extra = names;
    return e;
}

// An option of the latest constructor or method, not of the class. Nothing is shared between
// callables, which is why "new", "delete" and "append" are listed twice, once for the "file"
// constructor and once for "Open"; a changed default has to be changed in both places.
constexpr CatEntry option(const char* name, CatValue value) {
    CatEntry e = step(CatOp::Option, name, nullptr, nullptr);
    e.value = value;
    return e;
}

// Same shape as `option`, but the operation ties the value to the class itself. It can thus stand
// before any constructor exists, and it would be wrong to swap the two builders although both
// compile.
constexpr CatEntry classOption(const char* name, CatValue value) {
    CatEntry e = step(CatOp::ClassOption, name, nullptr, nullptr);
    e.value = value;
    return e;
}

// Fields carry their starting value with them, and the kind of that value gives the type: "port"
// starts as `integer(0)`, "connected" as `logical(false)`.
constexpr CatEntry field(const char* name, CatValue value, unsigned size = 0) {
    CatEntry e = step(CatOp::Field, name, nullptr, nullptr);
    e.value = value;
    // Here `bits` is a size, not a set of flags. Only "open" passes one, `kOpenFieldSize`; other
    // fields leave it at 0.
    e.bits = size;
    return e;
}

// Needs no name, text or handler, so it builds the entry without `step`. It acts on what was made
// just before it: the one use follows the "selection" constructor and must stay directly behind
// it.
constexpr CatEntry flagBits(unsigned bits) {
    CatEntry e{CatOp::Flags};
    e.bits = bits;
    return e;
}

// The operation is a parameter because two kinds share this shape, `OptionsChange` and
// `ClassChange`. The text is "" and not null, which gives the function an empty template, as with
// a method that takes no arguments. The class "date" uses both, each after one of its class
// options.
constexpr CatEntry changeFunction(CatOp op, const char* handler) {
    return step(op, nullptr, "", handler);
}

// Template attributes used together.
constexpr unsigned kExactStrict = kExact | kStrict;
// Used by the two "logical" templates that start with a real value or a real array, "r_ r_min
// r_max i_n" and "R_ r_min r_max i_n"; the integer form "i_ i_n" takes `kExactStrict` instead.
constexpr unsigned kExactObjects = kExact | kObjects;
// Flag bit of the selection constructor: selections are passed unresolved.
constexpr unsigned kSelectionsUnresolved = 0x2000;
// The binary size of the field "open" of the class "file".
constexpr unsigned kOpenFieldSize = 65536;
// The options of the file methods that report through the shell's "error".
constexpr const char* kShell = "shell";
// Goes with `kShell` as the second argument of `searchPath`, limiting that path to the one option
// name. Each callable needs its own step, so a new file method that reports errors this way must
// repeat it.
constexpr const char* kErrorOnly = "error";

// Class options come right after their class, templates that wait for a
// class right after it as well, so that neither depends on whether the
// callables around them could be made. Callables made with their first
// template carry it in the making step; the methods of "basearray",
// "database" and the sparse vectors are made without templates.
constexpr CatEntry kClassSteps[] = {
    classObject("globalvariable", "&", VTGlobalVariable),
    constructor("", "fGlobalVariable"),
    classObject("localvariable", "%", VTLocalVariable),
    constructor("", "fLocalVariable"),
    classObject("index", ".", VTIndex),
    classObject("range", ".", VTRange),
    constructor("", "fRange"),
    classObject("char", "ch", VTChar, kInTable),
    constructor("", "fChar"),
    classObject("class", "cla", VTClass, kInTable),
    constructor("[s_name='']", "fClass"),
    classObject("link", "lnk", VTLink, kInTable),
    constructor("", "fLink"),
    classObject("folder", "fol", VTFolder, kInTable),
    constructor("", "fFolder"),
    classObject("unknown", "u", VTUnknown, kInTable),
    constructor("", "fValue"),
    classObject("null", "0", VTNull, kInTable),
    constructor("", "fNull"),
    classObject("rword", "w", VTRword, kInTable),
    constructor("", "fRWord"),
    classObject("pointer", "pnt", VTPointer, kInTable),
    classObject("property", "prp", VTProperty),

    classObject("integer", "int", VTInteger, kInTable),
    classOption("format", text("%d")),
    constructor("", "fInteger"),
    templ("i_", "fInteger"),
    classObject("long", "lng", VTLong, kInTable),
    constructor("", "fBigInteger"),
    classObject("real", "rea", VTReal, kInTable),
    classOption("format", text("%f")),
    constructor("", "fReal"),

    classObject("string", "str", VTString, kInTable),
    // Names the string class, so it waits for it.
    lateTemplate("integer", "s_ i_base", "fInteger_s_i"),
    constructor("", "fString_"),
    localWords("url", "455"),
    templ("s_ i_repeat", "fString_si"),
    templ("s_ s_default", "fString_ss"),
    templ("s_ i_offset i_length", "fString_sii"),
    templ("i_from i_to s_", "fString_iis"),
    searchPath("date.options"),
    searchPath("integer.options"),
    searchPath("real.options"),

    classObject("blob", "b", VTBlob, kInTable),
    constructor("", "fBlob"),
    classObject("preference", "pre", VTPreference, kInTable | kFlags13),
    constructor("", "fPreference"),
    templ("p_ i_", "fPreference_pi"),
    templ("s_ i_default", "fPreference_si"),
    templ("s_ s_", "fPreference_ss"),

    classObject("basearray", "bar", VTBaseArray),
    method("Each"),
    templ("", "fArrayEach"),
    method("Collect"),
    templ("", "fArrayCollect"),
    method("Filter"),
    templ("", "fArrayFilter"),
    method("Insert"),
    templ("_item [i_pos=0]", "fArrayInsert"),
    classObject("rarray", "rar", VTRarray, kInTable, "basearray"),
    classOption("format", text("")),
    constructor("", "fRarray_"),
    templ("i_n [r_value]", "fRarray_ir", kExactStrict),
    templ("i_n r_from r_to", "fRarray_irr", kExactStrict),
    templ("r_from r_to r_step", "fRarray_rrr", kExactStrict),
    classObject("logical", "log", VTLogical, kInTable),
    constructor("", "fLogical"),
    templ("r_ r_min r_max i_n", "fLogical_rrri", kExactObjects),
    templ("R_ r_min r_max i_n", "fLogical_Rrri", kExactObjects),
    templ("i_ i_n", "fLogical_ii", kExactStrict),
    templ("s_", "fLogical_s"),

    classObject("date", "dat", VTDate, kInTable),
    classOption("format", text("%MM/%DD/%Y")),
    changeFunction(CatOp::OptionsChange, "fDateOptionsItemChange"),
    classOption("part", preference("year|month|day|hour|min|sec", 2, 13)),
    changeFunction(CatOp::ClassChange, "fDateClassItemChange"),
    constructor("", "fDate"),
    templ("s_", "fDate"),
    searchPath("date.options"),
    searchPath("date.options.part"),

    classObject("iarray", "iar", VTIarray, kInTable, "basearray"),
    classOption("format", text("")),
    constructor("", "fIarray_"),
    templ("i_n [i_value=0]", "fIarray_ii"),
    classObject("sarray", "sar", VTSarray, kInTable, "basearray"),
    constructor("", "fSarray_"),
    templ("i_n [s_value]", "fSarray_is"),
    classObject("larray", "lar", VTLarray, kInTable, "basearray"),
    constructor("", "fLarray"),
    templ("i_size [l_value]", "fLarray"),
    templ("i_size i_nBits", "fLarray"),
    templ("s_mask", "fLarray"),
    classObject("array", "arr", VTArray, kInTable, "basearray"),
    constructor("", "fArray_"),
    templ("_value", "fArray_v"),
    templ("_value i_n", "fArray_vi"),
    templ("x_type _array", "fArray_c_"),
    templ("x_type [i_n=0]", "fArray_ci"),
    localWords("default", "453"),

    classObject("collection", "cll", VTCollection, kInTable),
    lateTemplate("string", "c_ w_=url", "fString_Cw"),
    constructor("", "fCollection"),
    localWords("crypt", "400"),
    templ("i_nof", "fCollection_i"),
    templ("s_url [w_]", "fCollection_s"),
    classObject("table", "tab", VTTable, kInTable),
    classOption("style",
                preference("default|vun|text|column|data|html|xml|csv|excel|dbf|tex", 0, 8)),
    classOption("csv_delimiter", text(",")),
    constructor("", "fTable"),
    localWords("crypt", "400"),
    templ("s_url [w_]", "fTable_s"),
    classObject("function", "fun", VTFunction, kInTable),
    constructor("", "fUserFunction"),
    classObject("macro", "mac", VTMacro, kInTable),
    classObject("command", "cmd", VTCommand, kInTable),
    classObject("selection", "sel", VTSelection, kInTable),
    constructor("", "fSelection", ShellRef::SelectionMethod),
    flagBits(kSelectionsUnresolved),
    classObject("module", "mod", VTModule, kInTable),
    classObject("alias", "als", VTAlias, kInTable),

    classObject("matrix", "mat", VTMatrix, kInTable),
    classOption("format", text("")),
    // The string templates that name the matrix, the typed arrays and the
    // date wait for the last of them.
    lateTemplate("string", "M_ [s_translate]", "fString_M"),
    lateTemplate("string", "R_ [s_translate]", "fString_R"),
    lateTemplate("string", "I_ [s_translate]", "fString_I"),
    lateTemplate("string", "S_", "fString_S"),
    lateTemplate("string", "d_ s_format", "fString_ds"),
    localWords("standard", "490", "string"),
    lateTemplate("string", "d_ w_format", "fString_ds"),
    constructor("", "fMatrix_"),
    templ("i_size", "fMatrix_i"),
    templ("R_vector1 R_vector2", "fMatrix_RR"),
    templ("i_nRows i_nColumns [r_value]", "fMatrix_iir"),

    classObject("dbtable", "dtf", VTDbTable, kInTable),
    constructor("s_TableName", "fDBtable"),
    templ("T_tab [s_name='']", "fDBtable_ts"),
    classObject("dbtablefield", "dtf", VTDbTableField, kInTable),
    classObject("database", "dbs", VTDatabase, kInTable),
    constructor("_sqlServer s_tableName", "fDatabase"),
    templ("D_database", "fDatabase"),
    method("StartTransaction"),
    templ("", "fDatabaseStartTrans"),
    method("CommitTransaction"),
    templ("", "fDatabaseCommitTrans"),
    method("RollbackTransaction"),
    templ("", "fDatabaseRollbackTrans"),
    method("SetAutoCommit"),
    templ("l_on", "fDatabaseSetAutoCommit"),
    classObject("qtable", "qtb", VTQtable, kInTable),
    classObject("remoteObject", "rob", VTRemoteObject, kInTable),

    classObject("sparseRVector", "srv", VTSparseRVector, kInTable),
    constructor("", "fSparseRVector"),
    templ("i_approxSizeToAllocate", "fSparseRVector"),
    templ("L_bitVector", "fSparseRVector"),
    templ("s_asString", "fSparseRVector"),
    templ("I_indices R_values", "fSparseRVector"),
    templ("I_indices R_values i_dimensionality [r_zero=0]", "fSparseRVector"),
    method("AddElement"),
    templ("i_index r_value", "fSparseRVectorAddElement"),
    method("AppendArray"),
    templ("R_values", "fSparseRVectorAppendArray"),
    method("InnerProduct"),
    templ("srv_sv", "fSparseRVectorIP"),
    method("Norm1"),
    templ("", "fSparseRVectorNorm1"),
    method("SqrNorm2"),
    templ("", "fSparseRVectorSqrNorm2"),
    method("Dist1"),
    templ("srv_sv", "fSparseRVectorDist1"),
    method("SqrDist2"),
    templ("srv_sv", "fSparseRVectorSqrDist2"),
    method("TanimotoDist"),
    templ("srv_sv", "fSparseRVectorTanimotoDist"),
    method("GetZero"),
    templ("", "fSparseRVectorGetZero"),
    method("SetZero"),
    templ("r_zero", "fSparseRVectorSetZero"),

    classObject("sparseIVector", "siv", VTSparseIVector, kInTable),
    // Names the integer vector by its short name, so it waits for it; made
    // with the real vector, the parameter would have no class and take
    // any argument.
    lateTemplate("sparseRVector", "siv_v", "fSparseRVector"),
    constructor("", "fSparseIVector"),
    templ("i_approxSizeToAllocate", "fSparseIVector"),
    templ("L_bitVector", "fSparseIVector"),
    templ("s_asString", "fSparseIVector"),
    templ("I_array [i_zero=0]", "fSparseIVector"),
    templ("I_indices I_values", "fSparseIVector"),
    templ("I_indices I_values i_dimensionality [i_zero=0]", "fSparseIVector"),
    method("AddElement"),
    templ("i_index i_value", "fSparseIVectorAddElement"),
    method("AppendArray"),
    templ("I_values", "fSparseIVectorAppendArray"),
    method("InnerProduct"),
    templ("siv_sv", "fSparseIVectorIP"),
    method("Norm1"),
    templ("", "fSparseIVectorNorm1"),
    method("SqrNorm2"),
    templ("", "fSparseIVectorSqrNorm2"),
    method("Dist1"),
    templ("siv_sv", "fSparseIVectorDist1"),
    method("SqrDist2"),
    templ("siv_sv", "fSparseIVectorSqrDist2"),
    method("TanimotoDist"),
    templ("siv_sv", "fSparseIVectorTanimotoDist"),
    method("GetZero"),
    templ("", "fSparseIVectorGetZero"),
    method("SetZero"),
    templ("i_zero", "fSparseIVectorSetZero"),

    classObject("infint", "ifi", VTInfint, kInTable),
    constructor("i_num", "fInfInt"),

    // ---- script-like classes ----
    // "FILE": its own constructor registers its methods.
    scriptClass("FILE", "", kKindNFile | kFlags13 | kInTable),

    scriptClass("file", "fil", kKindFile | kInTable),
    classOption("mode", preference("rw|r|w", 1, 8)),
    field("name", text("")),
    field("ok", logical(false)),
    field("open", logical(false), kOpenFieldSize),
    field("type", preference("unknown|f|d|l|c|p|stdin|stdout", 0, 8)),
    field("fobj", noOpenFile()),
    classMethod("Exist", "s_name", "fFileExist"),
    classMethod("Touch", "s_name [d_date]", "fFileTouch"),
    constructor("", "fFile"),
    option("new", logical(false)),
    option("delete", logical(false)),
    option("append", logical(true)),
    searchPath(kShell, kErrorOnly),
    searchPath("file.options.mode"),
    templ("s_name [p_mode]", "fFile"),
    method("Open", "[p_mode]", "fFileOpen"),
    option("new", logical(false)),
    option("delete", logical(false)),
    option("append", logical(true)),
    searchPath(kShell, kErrorOnly),
    templ("s_name [p_mode]", "fFileOpen"),
    method("Read", "[s_separator]", "fFile_ReadString"),
    searchPath(kShell, kErrorOnly),
    templ("i_size", "fFile_ReadBinary"),
    method("Write", "_object", "fFile_Write"),
    searchPath(kShell, kErrorOnly),
    method("Seek", "[i_pos]", "fFile_Seek"),
    option("end", logical(false)),
    option("line", logical(false)),
    searchPath(kShell, kErrorOnly),
    method("Delete", "", "fFile_Delete"),
    searchPath(kShell, kErrorOnly),
    method("Close", "", "fFileClose"),
    searchPath(kShell, kErrorOnly),
    method("Time", "", "fFile_MTime"),
    method("~", "s_pattern", "fFile_Match"),
    method("!~", "s_pattern", "fFile_nMatch"),
    method("Sarray", "", "fFile_sarray"),
    method("Type", "", "fFile_Type"),
    method("<", "_object", "fFile_Write"),
    method(">", "_object", "fFile_ReadObj"),
    method("Position", "", "fFile_Pos"),
    method("Size", "", "fFile_Length"),
    method("~file", "", "f_File"),
    method("Crypt", "", "fFile_Crypt"),
    searchPath(kShell, kErrorOnly),

    scriptClass("vunsocket", "soc", kFlags13 | kInTable, ShellRef::SocketClass),
    field("socket", integer(0)),
    field("connected", logical(false)),
    field("just_resumed", logical(false)),
    field("encrypted", logical(false)),
    field("crypt_method", text("")),
    field("key", text("")),
    field("remote_shell_id", text("")),
    constructor("", "fSOCKET"),
    method("~vunsocket", "", "f_SOCKET"),
    method("Connect", "s_address i_port", "fSOCKET_Connect"),
    method("Reconnect", "s_address i_port s_session", "fSOCKET_Reconnect"),
    method("Disconnect", "", "fSOCKET_Disconnect"),
    method("Goodbye", "", "fSOCKET_Goodbye"),
    method("Send", "", "fSOCKET_Send"),
    method("Receive", "", "fSOCKET_Receive"),
    templ("i_timeout", "fSOCKET_Receive"),
    method("State", "", "fSOCKET_State"),
    method("WaitReceive", "_packetVar", "fSOCKET_WaitReceive"),
    method("SetEncryptionOn", "s_method s_key", "fSOCKET_SetEncryptionOn"),
    method("SetEncryptionOff", "", "fSOCKET_SetEncryptionOff"),

    scriptClass("socket", "sct", kInTable),
    field("socket", integer(0)),
    field("connected", logical(false)),
    field("host", text("")),
    field("port", integer(0)),
    field("timeout", integer(0)),
    constructor("", "fSocket"),
    templ("s_host i_port", "fSocket"),
    templ("s_host i_port i_timeout", "fSocket"),
    method("Connect", "[l_wait=no]", "fSocket_Connect"),
    method("Disconnect", "", "fSocket_Disconnect"),
    method("Wait", "", "fSocket_Wait"),
    method("Send", "s_buf [f_fsend]", "fSocket_Send"),
    method("SendAndWait", "s_buf [f_fsend]", "fSocket_SendAndWait"),
    method("Receive", "[l_use_timeout=no] [f_frcv]", "fSocket_Receive"),
    method("SendAndReceive", "s_buf [f_fsend] [f_frcv]", "fSocket_SendAndReceive"),
    method("~socket", "", "f_Socket"),
};

}  // namespace

// The table is a constant with static storage, so the result stays valid for the whole run and can
// be asked for even while other static objects are being set up. The entries have to be applied
// from first to last, because many refer to the class or callable before them.
CatTable classCatalogue() {
    // The count is taken from the array itself, so adding or removing a step needs no other
    // change.
    return {kClassSteps, static_cast<int>(std::size(kClassSteps))};
}
