// The global-function table: its order, its counts, the templates of the
// functions whose matching depends on their attributes, the reserved words
// and the options the functions carry.
#include "shell/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <set>
#include <span>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "base/vtype.h"
#include "shell/interpreter.h"
#include "shell/vunsh.h"
#include "values/classvalues.h"
#include "values/foldervalue.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/valuemakers.h"
#include "values/vunobjects.h"

namespace catalogfunctions_test {

namespace {

using cat::kExact;
using cat::kObjects;
using cat::kStrict;
// Both attribute bits together. In a registered record kExact shows up as strictCount being true
// and kStrict as intRealMix being false, as the last test of the file checks.
constexpr unsigned kExactStrict = kExact | kStrict;

// Every global function, in the order the catalogue registers them.
const char* const kOrder[] = {
    "Ord",      "Blob",      "RaiseError",  "Serialize", "Unserialize",  "Type",       "Match",
    "Replace",  "Nof",       "Object2ID",   "ID2Object", "Length",       "Size",       "Insert",
    "Unique",   "Concat",    "Regexp",      "Sort",      "Random",       "Shuffle",    "Getenv",
    "Putenv",   "Existenv",  "Min",         "Max",       "Quantile",     "Percentile", "Median",
    "Unix",     "Index",     "Split",       "Equal",     "Align",        "Name",       "Find",
    "Join",     "Eval",      "Crypt",       "Decrypt",   "Test",         "Transform",  "DatePart",
    "DateAdd",  "DateDiff",  "ReopenTable", "ExecSql",   "Acos",         "Cos",        "Asin",
    "Sin",      "Acosh",     "Asinh",       "Atan",      "Atan2",        "Atanh",      "Cosh",
    "Exp",      "Corr",      "Disgeo",      "Log",       "Tan",          "Tanh",       "Augment",
    "Axis",     "Boltzmann", "GammaLn",     "Gamma",     "GammaInc",     "BetaLn",     "Beta",
    "BetaInc",  "Ceil",      "Floor",       "Mod",       "Remainder",    "Tensor",     "Distance",
    "Norm",     "Normalize", "Smooth",      "Angle",     "Histogram",    "Integral",   "LinearFit",
    "Pi",       "Rmsd",      "Rot",         "Sign",      "Sinh",         "Sqrt",       "Square",
    "Trans",    "Vector",    "Score",       "Help",      "Extension",    "Tolower",    "Toupper",
    "Path",     "Volume",    "Money",       "Transpose", "Trace",        "Det",        "Eigen",
    "Erfc",     "Gauss",     "Power",       "Field",     "Abs",          "Group",      "Count",
    "Mean",     "Sum",       "Indexx",      "Time",      "Trim",         "Ask",        "Version",
    "SendMail", "Comp",      "Complement",  "Minimize",  "CloseConsole",
};

// Every local reserved word of the catalogue with its number.
const std::map<std::string, int> kWordNumbers = {
    {"crypt", 400},        {"dot", 402},       {"all", 403},       {"simple", 404},
    {"stack", 405},        {"version", 406},   {"history", 407},   {"index", 408},
    {"session", 409},      {"mute", 410},      {"object", 411},    {"number", 412},
    {"unique", 413},       {"reverse", 414},   {"link", 415},      {"remote", 416},
    {"command", 417},      {"get", 418},       {"put", 419},       {"read", 422},
    {"write", 423},        {"path", 432},      {"regexp", 433},    {"string", 434},
    {"class", 435},        {"func", 436},      {"for", 437},       {"buffer", 441},
    {"full", 443},         {"toHex", 446},     {"fromHex", 447},   {"oem2ansi", 448},
    {"ansi2oem", 449},     {"file", 450},      {"attach", 451},    {"default", 453},
    {"money2string", 454}, {"url", 455},       {"toBase64", 456},  {"fromBase64", 457},
    {"binary", 459},       {"directory", 460}, {"fromHtml", 462},  {"fromXml", 463},
    {"GOSTOFB", 472},      {"max", 475},       {"distance", 476},  {"array", 478},
    {"row", 480},          {"column", 481},    {"left", 482},      {"right", 483},
    {"inner", 485},        {"icase", 486},     {"classtree", 487}, {"compress", 488},
    {"decompress", 489},   {"standard", 490},  {"L1", 491},        {"L2", 492},
    {"range", 493},        {"rmsd", 494},      {"tanimoto", 495},  {"diff", 496},
};

// The span only points at the catalogue's entries and copies nothing. Helpers below hand out
// subspans and pointers taken from it after the local CatTable is gone, so the entries must live
// in storage that outlasts that object.
std::span<const CatEntry> table() {
    CatTable t = functionCatalogue();
    return {t.entries, static_cast<size_t>(t.count)};
}

// Blanks alone separate words, not tabs or line ends, and a run of blanks counts as one separator.
// An empty text gives an empty list; a null pointer must not be passed, since the first test reads
// through it.
std::vector<std::string> blankSeparated(const char* text) {
    std::vector<std::string> out;
    const char* p = text;
    while (*p != '\0') {
        while (*p == ' ') ++p;
        const char* start = p;
        while (*p != '\0' && *p != ' ') ++p;
        // After trailing blanks the inner loops stop at the terminator with p equal to start.
        // Without this check "a " would give "a" and then an empty word.
        if (p > start) out.emplace_back(start, p);
    }
    return out;
}

// The steps that follow the making step of `name`, up to the next making
// step; empty when the table does not make `name`.
std::span<const CatEntry> stepsOf(const char* name) {
    const std::span<const CatEntry> all = table();
    for (size_t i = 0; i < all.size(); ++i) {
        // The first making step with the name wins. catMakes also accepts folders, so a folder's
        // name can be looked up the same way as a function's.
        if (!catMakes(all[i].op) || std::strcmp(all[i].name(), name) != 0) continue;
        size_t end = i + 1;
        while (end < all.size() && !catMakes(all[end].op)) ++end;
        // With the making step at index 10 and the next making step at 14, end is 14 and the
        // result is the 3 steps 11 to 13. Two making steps in a row give an empty span, the same
        // result as for an unknown name.
        return all.subspan(i + 1, end - i - 1);
    }
    return {};
}

// The result points into the catalogue's entries, not into the local table object, so it stays
// usable after the return. Callers have to check for null, which means that no step makes the
// name.
const CatEntry* makingStepOf(const char* name) {
    CatTable t = functionCatalogue();
    for (int i = 0; i < t.count; ++i) {
        if (catMakes(t.entries[i].op) && std::strcmp(t.entries[i].name(), name) == 0)
            return &t.entries[i];
    }
    return nullptr;
}

// One template as a value that can be compared. Text and handler name are held as strings, so the
// defaulted equality compares their characters and not the addresses of the catalogue's literals.
struct Tpl {
    std::string text;
    std::string handler;
    unsigned bits;
    bool operator==(const Tpl&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup and uses it to print a mismatch. It
// has to stay in the namespace of Tpl to be found.
void PrintTo(const Tpl& t, std::ostream* os) {
    *os << '"' << t.text << "\" " << t.handler << " bits " << t.bits;
}

// The templates of `name` in registration order; a constructor's first
// template has the default attributes (0).
std::vector<Tpl> templatesOf(const char* name) {
    std::vector<Tpl> out;
    const CatEntry* making = makingStepOf(name);
    if (making == nullptr) return out;
    // The text of a declared function is its declaration and not a template, so the op is checked
    // as well as the text. A missing handler becomes an empty string, because building a
    // std::string from a null pointer is undefined. The bits are set to 0 because those of a
    // making step, such as kAlwaysMade, are not template attributes.
    if (making->op == CatOp::Function && making->text() != nullptr)
        out.push_back({making->text(), making->handler() ? making->handler() : "", 0});
    for (const CatEntry& e : stepsOf(name)) {
        // Text and handler go into strings unchecked here. That relies on template steps having
        // both, which the test of Ord asserts for the whole table. For Putenv the constructor's
        // "s_env" comes first and this line adds "s_name _value" after it.
        if (e.op == CatOp::Template) out.push_back({e.text(), e.handler(), e.bits});
    }
    return out;
}

// Keeps table order, so tests may index the result by registration position. The pointers refer to
// the catalogue's own entries; an unknown name gives an empty list.
std::vector<const CatEntry*> stepsOfKind(const char* name, CatOp op) {
    std::vector<const CatEntry*> out;
    for (const CatEntry& e : stepsOf(name)) {
        if (e.op == op) out.push_back(&e);
    }
    return out;
}

TEST(FunctionCatalogueTest, FunctionsComeInRegistrationOrder) {
    std::vector<std::string> names;
    for (const CatEntry& e : table()) {
        // catMakesCallable leaves out the folder step, which catMakes would let through, so "math"
        // is absent from kOrder. Whole lists are compared: a function that is added, dropped or
        // moved has to be changed in kOrder at the same position.
        if (catMakesCallable(e.op)) names.push_back(e.name());
    }
    std::vector<std::string> expected(std::begin(kOrder), std::end(kOrder));
    EXPECT_EQ(names, expected);
}

// The catalogue counts 125 global functions: these 124, five of them made
// from declaration texts, and `Sprintf`, which is registered among the
// commands.
TEST(FunctionCatalogueTest, CountsTheGlobalFunctionsWithTheDeclaredOnes) {
    // The sum is 119 plain functions and 5 declared ones here, 124 in all, plus Sprintf from the
    // command table, which makes 125. A new global function changes one of the first two numbers
    // as well as the total.
    int functions = 0, declared = 0;
    for (const CatEntry& e : table()) {
        if (e.op == CatOp::Function) ++functions;
        if (e.op == CatOp::DeclaredFunction) ++declared;
    }
    EXPECT_EQ(functions, 119);
    EXPECT_EQ(declared, 5);

    CatTable commands = commandCatalogue();
    // The skip leaves the test at once, but the two counts above have been checked by then. With
    // an empty command table just the Sprintf part and the total go unchecked.
    if (commands.count == 0) GTEST_SKIP() << "the command table is still empty";
    std::vector<std::string> commandFunctions;
    for (int i = 0; i < commands.count; ++i) {
        const CatEntry& e = commands.entries[i];
        if (e.op == CatOp::Function) commandFunctions.push_back(e.name());
        // A declared function is named by the first word of its declaration.
        if (e.op == CatOp::DeclaredFunction)
            commandFunctions.push_back(blankSeparated(e.text())[0]);
    }
    EXPECT_EQ(commandFunctions, std::vector<std::string>{"Sprintf"});
    EXPECT_EQ(functions + declared + static_cast<int>(commandFunctions.size()), 125);
}

TEST(FunctionCatalogueTest, TheFolderMathComesRightBeforeMinimize) {
    std::vector<std::string> made;
    int folders = 0;
    for (const CatEntry& e : table()) {
        // This list takes folders along with functions, so "math" shows up between its neighbours.
        // The order matters because a step belongs to the last making step before it.
        if (catMakes(e.op)) made.push_back(e.name());
        folders += e.op == CatOp::Folder;
    }
    EXPECT_EQ(folders, 1);
    // Guards the iterator arithmetic below: with fewer than four names, made.end() - 4 would point
    // before the start of the vector.
    ASSERT_GE(made.size(), 4u);
    const std::vector<std::string> tail(made.end() - 4, made.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Complement", "math", "Minimize", "CloseConsole"}));
}

TEST(FunctionCatalogueTest, OnlyTheListedFunctionsGetTheirFirstTemplateInTheConstructor) {
    const std::vector<std::string> expected = {
        "Ord",       "Blob",      "RaiseError", "Serialize",  "Unserialize",  "Nof",
        "Object2ID", "ID2Object", "Length",     "Size",       "Regexp",       "Getenv",
        "Putenv",    "Existenv",  "Quantile",   "Percentile", "Median",       "Unix",
        "Eval",      "Test",      "Comp",       "Complement", "CloseConsole",
    };
    std::vector<std::string> withFirst;
    for (const CatEntry& e : table()) {
        // A text that is not null marks a first template given to the constructor, so Ord is
        // listed although it has no handler. Declared functions also carry a text, but their op
        // differs and keeps them out.
        if (e.op == CatOp::Function && e.text() != nullptr) withFirst.push_back(e.name());
    }
    EXPECT_EQ(withFirst, expected);
}

TEST(FunctionCatalogueTest, OrdIsAlwaysMadeWithOneEmptyTemplateWithoutHandler) {
    const CatEntry* ord = makingStepOf("Ord");
    ASSERT_NE(ord, nullptr);
    EXPECT_STREQ(ord->text(), "");
    EXPECT_EQ(ord->handler(), nullptr);
    // Equality, not a bit test: Ord may carry no other bit. The flag is what gets Ord made
    // although no handler could qualify it, and the loop below makes sure that no other plain
    // function has it.
    EXPECT_EQ(ord->bits, cat::kAlwaysMade);
    EXPECT_TRUE(stepsOf("Ord").empty());
    for (const CatEntry& e : table()) {
        // Steps such as templates may have no name, and the trace needs a real string. The
        // comparison with "Ord" below is reached for Function steps alone, since the op is tested
        // first.
        SCOPED_TRACE(e.name() ? e.name() : "");
        if (e.op == CatOp::Function && std::strcmp(e.name(), "Ord") != 0) {
            EXPECT_EQ(e.bits & cat::kAlwaysMade, 0u);
            EXPECT_EQ(e.bits & cat::kInShell, 0u);
            // Text and handler come as a pair: a plain function other than Ord has both, when its
            // constructor takes a first template, or neither, when all its templates come from
            // later steps.
            EXPECT_EQ(e.text() == nullptr, e.handler() == nullptr);
        }
        if (e.op == CatOp::Template) {
            ASSERT_NE(e.text(), nullptr);
            ASSERT_NE(e.handler(), nullptr);
        }
    }
}

TEST(FunctionCatalogueTest, TemplatesOfFunctionsThatMatchByAttributes) {
    // A function with its full list of expected templates. The comparison covers order and number
    // as well as content, so inserting a template in the catalogue means inserting it at the same
    // place here.
    struct Row {
        const char* name;
        std::vector<Tpl> templates;
    };
    // The bits decide which calls a template accepts. Without kExact surplus arguments are not
    // examined, so "s_" of Ask could also take a call meant for one of its longer templates.
    // Without kStrict integers and reals are interchangeable, and "i_ i_" and "r_ r_" of Min would
    // no longer be told apart.
    const Row rows[] = {
        {"Random",
         {{"", "fRandom_", kExactStrict},
          {"i_", "fRandom_i", kExactStrict},
          {"r_prob [l_of=yes]", "fRandom_rl", kExactStrict},
          {"r_prob l_of i_n", "fRandom_rl", kExactStrict},
          {"i_from i_to", "fRandom_ii", kExactStrict},
          {"r_from r_to", "fRandom_rr", kExactStrict},
          {"r_from r_to i_n", "fRandom_rri", kExactStrict},
          {"i_from i_to i_n", "fRandom_iii", kExactStrict},
          {"I_freq i_n", "fRandom_freq", kExactStrict},
          {"R_freq i_n", "fRandom_freq", kExactStrict},
          {"r_from r_to i_nRows i_nColumns", "fRandom_rrii", kExactStrict},
          {"i_from i_to i_nRows i_nColumns", "fRandom_rrii", kExactStrict}}},
        {"Min",
         {{"", "fMin", 0},
          {"_array", "fMin", 0},
          {"M_", "fMin", 0},
          {"_groupColumn _dataColumn [s_groupName='Key'] [s_dataName='Min']", "fMin_T", 0},
          {"i_ i_", "fMin", kExactStrict},
          {"r_ r_", "fMin", kExactStrict},
          {"{I_array|R_array} r_min", "fMin", 0}}},
        {"Max",
         {{"", "fMax", 0},
          {"_array", "fMax", 0},
          {"M_", "fMax", 0},
          {"_groupColumn _dataColumn [s_groupName='Key'] [s_dataName='Max']", "fMax_T", 0},
          {"i_ i_", "fMax", kExactStrict},
          {"r_ r_", "fMax", kExactStrict},
          {"{I_array|R_array} r_max", "fMax", 0}}},
        {"Tolower",
         {{"i_", "fTolower_i", kExactStrict},
          {"s_ [i_index]", "fTolower_s", 0},
          {"S_ [i_index]", "fTolower_S", 0}}},
        {"Toupper",
         {{"i_", "fToupper_i", 0},
          {"s_ [i_index]", "fToupper_s", 0},
          {"S_ [i_index]", "fToupper_S", 0}}},
        {"Index",
         {{"", "fIndex_", 0},
          {"N_array _value [w_]", "fIndex_N_", 0},
          {"s_ _substring", "fIndex_ss", kExact},
          {"s_ _substring w_=regexp", "fIndex_ssr", kExact},
          {"S_ _substring w_=regexp", "fIndex_Ssr", kExact}}},
        {"Find",
         {{"T_ s_", "fFind_ts", 0},
          {"R_array r_value", "fFind_Rr", 0},
          {"I_array i_value", "fFind_Ii", 0},
          {"s_ s_find [i_field=0] [i_offset=1]", "fFind_ss", 0},
          {"s_ s_find I_field [i_offset=1]", "fFind_ss", 0},
          {"B_fromTable s_toTable", "fSlideSearch", 0},
          {"B_fromTable s_toTable s_fields", "fSlideSearch", 0},
          {"B_fromTable s_toTable s_fields s_relationName", "fSlideSearch", 0}}},
        {"Transform",
         {{"w_=toHex {s_|S_|L_}", "fTRANSDataToHex", 0},
          {"w_=fromHex {s_|S_}", "fTRANSHexToData", 0},
          {"w_=toBase64 {s_|S_}", "fTRANSstrTObase64", 0},
          {"w_=fromBase64 {s_|S_}", "fTRANSbase64TOstr", 0},
          {"w_=compress s_ i_itemSize", "fTRANScompress", 0},
          {"w_=decompress s_compressed i_itemSize i_nofItems", "fTRANSdecompress", 0}}},
        {"Putenv", {{"s_env", "fPutenv", 0}, {"s_name _value", "fPutenv_ss", 0}}},
        {"Minimize",
         {{"f_function [i_n=1] [R_start]", "fMinimize", kObjects},
          {"f_function f_gradient [i_n=1] [R_start]", "fMinimize", kObjects}}},
        {"Ask",
         {{"s_", "fAsk", kExactStrict},
          {"s_ {i_default|r_default|l_default}", "fAsk", 0},
          {"s_ S_answers [s_default='']", "fAsk", 0},
          {"s_ s_default [w_simple]", "fAsk", 0}}},
        {"Match",
         {{"s_ s_find [i_field=0] [i_offset=1]", "fMatch", kObjects},
          {"S_ s_find [i_field=0] [i_offset=1]", "fMatch_S", kObjects},
          {"s_ s_find I_field [i_offset=1]", "fMatch", kObjects},
          {"S_ s_find I_field [i_offset=1]", "fMatch_S", kObjects},
          {"w_=max M_weights", "fMatch_graph", kObjects}}},
        {"Smooth",
         {{"R_ [i_window]", "fSmooth_R_Ri", 0},
          {"R_ R_weight", "fSmooth_RR", 0},
          {"M_ [r_r=3.] [r_yScale=1.]", "fSmooth_Mr", 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(templatesOf(row.name), row.templates);
    }
}

TEST(FunctionCatalogueTest, EveryTemplateOfTheExactFamiliesIsExactAndStrict) {
    // A template added to one of these functions needs both bits and no third one, because the
    // bits are compared for equality.
    const char* const families[] = {"Random", "Shuffle",   "Mod",    "Remainder",
                                    "Sign",   "Histogram", "Replace"};
    for (const char* name : families) {
        SCOPED_TRACE(name);
        std::vector<Tpl> templates = templatesOf(name);
        // Without this check a name that the table no longer makes would give an empty list, and
        // the loop after it would pass without testing anything.
        EXPECT_FALSE(templates.empty());
        for (const Tpl& t : templates) EXPECT_EQ(t.bits, kExactStrict) << t.text;
    }
}

TEST(FunctionCatalogueTest, EachLocalWordHasItsOneNumber) {
    // Several functions may register the same word. The map keeps each word once, so its final
    // size is the number of distinct words in this table: 39 of the 64 that kWordNumbers lists.
    std::map<std::string, int> seen;
    for (const CatEntry& e : table()) {
        if (e.op != CatOp::LocalWords) continue;
        SCOPED_TRACE(e.name());
        std::vector<std::string> words = blankSeparated(e.name());
        std::vector<std::string> numbers = blankSeparated(e.extra());
        // Words and numbers are two parallel texts, joined by position: the second word belongs to
        // the second number. The assertion stops the test before the loop can read past the
        // shorter list.
        ASSERT_EQ(words.size(), numbers.size());
        for (size_t i = 0; i < words.size(); ++i) {
            int number = std::stoi(numbers[i]);
            auto known = kWordNumbers.find(words[i]);
            ASSERT_NE(known, kWordNumbers.end()) << words[i];
            EXPECT_EQ(number, known->second) << words[i];
            // emplace leaves an existing entry alone and returns it, so a repeated word is
            // compared with the number it had the first time.
            auto [it, added] = seen.emplace(words[i], number);
            EXPECT_EQ(it->second, number) << words[i];
            (void)added;
        }
    }
    EXPECT_EQ(seen.size(), 39u);
}

// A template default "w_=word" is looked up among the callable's words when
// the template is parsed, so the word must already be registered.
TEST(FunctionCatalogueTest, WordsComeBeforeTheTemplatesWhoseDefaultsNameThem) {
    std::vector<std::string> words;
    int checked = 0;
    for (const CatEntry& e : table()) {
        // Words are local to the function that registers them. Clearing at each making step keeps
        // a template from passing because an earlier function happened to own the word.
        if (catMakes(e.op)) words.clear();
        if (e.op == CatOp::LocalWords) {
            for (std::string& w : blankSeparated(e.name())) words.push_back(w);
        }
        const char* text = e.op == CatOp::Template ? e.text() : nullptr;
        // strstr moves p to the next "w_=" or ends the loop with null, and a step that is not a
        // template never enters it. A parameter without a default, such as "[w_]", does not match
        // and is not examined.
        for (const char* p = text; p != nullptr && (p = std::strstr(p, "w_=")) != nullptr;) {
            p += 3;
            // The word ends at a blank, a closing bracket or the end of the text. In "w_=toHex
            // {s_|S_|L_}" p stands on the "t" after the skip, n is 5 and the word is "toHex".
            size_t n = std::strcspn(p, " ]");
            std::string word(p, n);
            SCOPED_TRACE(text);
            EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << word;
            ++checked;
        }
    }
    // Makes sure the scan really met defaults. If the templates changed their notation, the loop
    // would find nothing and the test would otherwise pass empty.
    EXPECT_GT(checked, 20);
}

TEST(FunctionCatalogueTest, AskRegistersItsWordAfterItsTemplates) {
    // Ask may register "simple" last because its template says "[w_simple]", without the equals
    // sign. No word is looked up for a default there, so the order required by the test above does
    // not apply.
    const std::span<const CatEntry> steps = stepsOf("Ask");
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back().op, CatOp::LocalWords);
    EXPECT_STREQ(steps.back().name(), "simple");
    EXPECT_STREQ(steps.back().extra(), "404");
}

TEST(FunctionCatalogueTest, DeclarationTextsAreVerbatim) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Match", "Match {global=no all=no}"},
        {"Replace", "Replace {global=yes exact=no}"},
        {"Split", "Split {exact=no skipEmptyEnds=no field=0}"},
        {"Group", "Group {separator=','}"},
        {"Ask", "Ask {only=no password=no}"},
    };
    std::vector<std::pair<std::string, std::string>> declared;
    for (const CatEntry& e : table()) {
        // The registration takes option names from these texts, so a change in spelling or braces
        // can change which options exist. The pairs are compared in table order, and a sixth
        // declared function would fail here too.
        if (e.op == CatOp::DeclaredFunction) declared.emplace_back(e.name(), e.text());
    }
    EXPECT_EQ(declared, expected);
}

TEST(FunctionCatalogueTest, OptionsCarryTypedDefaults) {
    // The expected default of one option. Which field carries it depends on the kind: Smooth's
    // window has 7 in integer, Split's delimiter has its pattern in text, and the typed null of
    // Sort keeps the type VTFunction in integer.
    struct Row {
        const char* function;
        const char* option;
        CatValueKind kind;
        long long integer;
        const char* text;
    };
    const Row rows[] = {
        {"Concat", "separator", CatValueKind::String, 0, ""},
        {"Sort", "compare", CatValueKind::TypedNull, VTFunction, nullptr},
        {"Min", "index", CatValueKind::Logical, 0, nullptr},
        {"Max", "index", CatValueKind::Logical, 0, nullptr},
        {"Split", "delimiter", CatValueKind::Regexp, 0, "\\s+"},
        {"Find", "local", CatValueKind::Logical, 0, nullptr},
        {"Smooth", "window", CatValueKind::Integer, 7, nullptr},
        {"Field", "delimiter", CatValueKind::String, 0, "\\s+"},
    };
    int total = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.function) + "." + row.option);
        std::vector<const CatEntry*> options = stepsOfKind(row.function, CatOp::Option);
        // Each function in this list has exactly one option step, so index 0 is the option meant.
        // The assertion also protects that access.
        ASSERT_EQ(options.size(), 1u);
        const CatEntry& o = *options[0];
        EXPECT_STREQ(o.name(), row.option);
        EXPECT_EQ(o.value.kind, row.kind);
        EXPECT_EQ(o.value.integer, row.integer);
        // EXPECT_STREQ treats two null pointers as equal but a null pointer and an empty string as
        // different. Logical and integer options must therefore have a null text.
        EXPECT_STREQ(o.value.text(), row.text);
        EXPECT_EQ(o.value.flags, 13u);
    }
    // Counting over the whole table catches an option added to a function that has no row here: 8
    // rows and the 4 options of Minimize make 12.
    for (const CatEntry& e : table()) total += e.op == CatOp::Option;
    EXPECT_EQ(total, 12) << "the eight above and the four of Minimize";
}

TEST(FunctionCatalogueTest, MinimizeHasItsOptionsSearchPathAndAnyArgumentOrder) {
    std::vector<const CatEntry*> options = stepsOfKind("Minimize", CatOp::Option);
    // The checks below index the options by registration order, so the number has to be asserted
    // first and a reordering in the catalogue fails here.
    ASSERT_EQ(options.size(), 4u);
    EXPECT_STREQ(options[0]->name(), "method");
    EXPECT_EQ(options[0]->value.kind, CatValueKind::Preference);
    EXPECT_STREQ(options[0]->value.text(), "auto|gradient|newton|simplex");
    EXPECT_EQ(options[0]->value.integer, 0);
    EXPECT_EQ(options[0]->value.flags, 13u);
    EXPECT_STREQ(options[1]->name(), "mncalls");
    EXPECT_EQ(options[1]->value.kind, CatValueKind::Integer);
    EXPECT_EQ(options[1]->value.integer, 100);
    EXPECT_STREQ(options[2]->name(), "tolgrad");
    EXPECT_EQ(options[2]->value.kind, CatValueKind::Real);
    EXPECT_DOUBLE_EQ(options[2]->value.real, 1e-10);
    EXPECT_STREQ(options[3]->name(), "printIterations");
    EXPECT_EQ(options[3]->value.kind, CatValueKind::Logical);
    EXPECT_EQ(options[3]->value.integer, 0);

    std::vector<const CatEntry*> paths = stepsOfKind("Minimize", CatOp::SearchPath);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_STREQ(paths[0]->name(), "Minimize.options.method");
    EXPECT_EQ(paths[0]->extra(), nullptr);
    EXPECT_EQ(stepsOfKind("Minimize", CatOp::Reorder).size(), 1u);

    // One reordering step in Minimize and one in the whole table together mean that no other
    // function has its arguments reordered.
    int reorders = 0;
    for (const CatEntry& e : table()) reorders += e.op == CatOp::Reorder;
    EXPECT_EQ(reorders, 1);
}

TEST(FunctionCatalogueTest, SearchPathsFlagsAndShellReferences) {
    std::map<std::string, std::string> paths;
    std::map<std::string, unsigned> flags;
    std::map<std::string, ShellRef> refs;
    // Name of the function or folder whose steps are being read. It is updated before the other
    // checks in the loop, so a shell reference on the making step itself is booked under the right
    // name.
    std::string current;
    for (const CatEntry& e : table()) {
        if (catMakes(e.op)) current = e.name();
        if (e.op == CatOp::SearchPath) paths[current] = e.name();
        // Flag steps add up, so the result is the same whether a function sets its bits in one
        // step or several. The 0x6000 of Type is 0x4000, which Serialize has, together with
        // 0x2000, which Index has.
        if (e.op == CatOp::Flags) flags[current] |= e.bits;
        if (e.ref != ShellRef::None) refs[current] = e.ref;
    }
    const std::map<std::string, std::string> expectedPaths = {
        {"DatePart", "date.options.part"},
        {"DateAdd", "date.options.part"},
        {"DateDiff", "date.options.part"},
        {"Minimize", "Minimize.options.method"},
    };
    const std::map<std::string, unsigned> expectedFlags = {
        {"Serialize", 0x4000},
        {"Type", 0x6000},
        {"Index", 0x2000},
        {"ExecSql", 0x200},
    };
    const std::map<std::string, ShellRef> expectedRefs = {
        {"Unix", ShellRef::UnixFunction},
        {"ExecSql", ShellRef::ExecSqlFunction},
    };
    // Comparing whole maps also catches the unexpected: a path, flag or reference on a function
    // that is not listed makes the map larger and fails.
    EXPECT_EQ(paths, expectedPaths);
    EXPECT_EQ(flags, expectedFlags);
    EXPECT_EQ(refs, expectedRefs);
}

// ---- the registration ----

Value* standIn(int, Value**, Interpreter*) { return nullptr; }
// Binds every handler name to a stand-in, as the registration will once
// every subsystem is built.
BuiltinHandler everyHandler(const char*) { return standIn; }

// A shell whose catalogue the test registers; the script errors caught.
class FunctionRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitLogicalValues();
        // The error text is shared by all tests of the process, so what an earlier test left there
        // has to go before this one starts.
        errors().clear();
        shell = std::make_unique<VUNShell>();
        VunHooks& hooks = vunHooks();
        installShellClassHooks(hooks);
        installClassHooks(hooks);
        installShellHooks(hooks);
        // Set after the install calls, so none of them can put another writer in its place.
        // errors() is static, which lets the lambda do without a capture. Messages are added one
        // after another, and one longer than 511 characters is cut to fit the buffer.
        hooks.errorWriter = [](const void*, const char* format, va_list args) {
            char text[512];
            std::vsnprintf(text, sizeof text, format, args);
            errors() += text;
            return 0;
        };
    }

    void registerWith(CatalogueBinding binding) {
        registerCatalogue(*shell, nullptr, nullptr, binding);
    }
    static std::string& errors() {
        static std::string text;
        return text;
    }
    // Looks the name up directly and gives null when the object found is not a function. Where a
    // class plural may share the name, listedFunction is the one to use.
    BuildFunctionValue* function(const char* name) {
        return dynamic_cast<BuildFunctionValue*>(shell->objects->atObj(name, false));
    }
    // The names of the functions in the global table's list. A lookup by
    // name would not do: the plural of a class may hold a function's name.
    std::set<std::string> listedFunctions() {
        std::set<std::string> names;
        // The list is completed before count is read, so the loop runs over the finished list and
        // not over a state that complete() may still change.
        shell->objects->complete();
        for (int i = 0; i < shell->objects->count; ++i) {
            VunObjectValue* object = shell->objects->atObj(i);
            if (!object->isPlural() && dynamic_cast<BuildFunctionValue*>(object) != nullptr)
                names.insert(object->name.cs());
        }
        return names;
    }

    // The function `name` of the global table's list (not a plural of the
    // same name); null when there is none.
    BuildFunctionValue* listedFunction(const char* name) {
        shell->objects->complete();
        for (int i = 0; i < shell->objects->count; ++i) {
            VunObjectValue* object = shell->objects->atObj(i);
            // Plurals are passed over before the names are compared; otherwise a plural listed
            // earlier could end the search. The first match decides, so an object of that name
            // that is not a function gives null.
            if (!object->isPlural() && std::strcmp(object->name.cs(), name) == 0)
                return dynamic_cast<BuildFunctionValue*>(object);
        }
        return nullptr;
    }

    // Declared before shell, so it is constructed first and destroyed last. The shell is gone
    // before the guard's destructor runs; swapping the two members would reverse that.
    HooksGuard guard;
    std::unique_ptr<VUNShell> shell;
};

TEST_F(FunctionRegistrationTest, OrdIsMadeWithoutTemplatesAndEveryCallFails) {
    registerWith(catalogueHandler);
    BuildFunctionValue* ord = function("Ord");
    ASSERT_NE(ord, nullptr);
    // The catalogue gives Ord a template text but no handler, and no record comes of it. The
    // function exists, yet has nothing a call could match, which is why both calls below end in
    // the same message.
    EXPECT_EQ(ord->overloads().count, 0);
    struct Row {
        const char* what;
        std::vector<Value*> arguments;
    };
    Row rows[] = {{"no argument", {}}, {"an integer", {new IntValue(1)}}};
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The writer appends, so without this the second call would be compared with the messages
        // of both.
        errors().clear();
        Value* result = ord->run(static_cast<int>(row.arguments.size()), row.arguments.data(),
                                 shell->interpreter);
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(errors(), "can not find suitable function template\n");
        // The arguments were made with new in the table of rows and are given up here, after run
        // has returned and the message has been checked.
        for (Value* v : row.arguments) v->release();
    }
}

// Also called for plain functions without a first template, whose handler name is null. The
// binding has to cope with a null name and answer null for it.
bool hasHandler(const CatEntry& step) { return catalogueHandler(step.handler()) != nullptr; }

// A function is made only when one of its templates has a handler the
// program binds; the others stay out of the table until their handlers come.
TEST_F(FunctionRegistrationTest, OnlyFunctionsWithABoundHandlerAreMade) {
    registerWith(catalogueHandler);
    int made = 0;
    const std::set<std::string> listed = listedFunctions();
    const std::span<const CatEntry> all = table();
    for (size_t i = 0; i < all.size(); ++i) {
        if (!catMakesCallable(all[i].op)) continue;
        // Works out from the table alone whether the function should exist: it is always made, its
        // constructor template is bound, or one of its later templates is. Putenv qualifies as
        // soon as either fPutenv or fPutenv_ss is bound. A declared function can qualify through
        // template steps only.
        bool bound = (all[i].bits & cat::kAlwaysMade) != 0 ||
                     (all[i].op == CatOp::Function && hasHandler(all[i]));
        for (size_t k = i + 1; k < all.size() && !catMakes(all[k].op); ++k)
            bound = bound || (all[k].op == CatOp::Template && hasHandler(all[k]));
        SCOPED_TRACE(all[i].name());
        // A set holds a name at most once, so the count is 0 or 1 and the check works both ways: a
        // function without a bound handler must be absent.
        EXPECT_EQ(listed.count(all[i].name()), bound ? 1u : 0u);
        made += bound;
    }
    EXPECT_GE(made, 1) << "Ord at least";
    // The folder is expected whatever the binding offers, since it is not a callable and needs no
    // handler.
    EXPECT_NE(dynamic_cast<FolderValue*>(shell->objects->atObj("math", false)), nullptr);
}

// The number of plain templates `text` stands for: the product of the
// sizes of its "{a|b}" groups.
int expansions(const char* text) {
    // The product starts at 1, so a text without groups stands for itself. "{I_array|R_array}
    // r_min" has one bar and gives 2, and "w_=toHex {s_|S_|L_}" has two and gives 3.
    int n = 1;
    for (const char* open = std::strchr(text, '{'); open != nullptr;
         open = std::strchr(open + 1, '{')) {
        // Each opening brace needs a closing one after it, and groups must not be nested: a null
        // close would make the count below run over an invalid range.
        const char* close = std::strchr(open, '}');
        n *= 1 + static_cast<int>(std::count(open, close, '|'));
    }
    return n;
}

// Checks that a word, option, flag or ordering step took effect on `function`.
void expectStep(BuildFunctionValue* function, const CatEntry& step) {
    // Templates, search paths and other kinds fall through to the default. The caller collects the
    // templates itself and compares them as records once the function's steps are done.
    switch (step.op) {
    case CatOp::Option: {
        // The copy gives getOptWord a writable buffer, which the catalogue's own name does not
        // offer.
        std::string option = step.name();
        EXPECT_NE(function->getOptWord(option.data()), nullptr) << option;
        break;
    }
    case CatOp::LocalWords: {
        std::vector<std::string> words = blankSeparated(step.name());
        std::vector<std::string> numbers = blankSeparated(step.extra());
        for (size_t k = 0; k < words.size(); ++k)
            EXPECT_EQ(function->isLocalRword(words[k].c_str()), std::stoi(numbers[k])) << words[k];
        break;
    }
    // Just the bits of this step are required. The function may have more, from other steps or
    // from its construction, so equality with the whole value would be too strict.
    case CatOp::Flags: EXPECT_EQ(function->flags() & step.bits, step.bits); break;
    case CatOp::Reorder: EXPECT_TRUE(function->reorder); break;
    case CatOp::Changes: EXPECT_EQ(function->changes & step.bits, step.bits); break;
    default: break;
    }
}

// The option names of a declaration text: the words before each "=".
std::vector<std::string> declaredOptionNames(const char* text) {
    std::vector<std::string> names;
    for (const std::string& token : blankSeparated(text)) {
        size_t eq = token.find('=');
        if (eq == std::string::npos) continue;
        // A name runs from the start of the token, or from after an opening brace, up to the
        // equals sign. "Match {global=no all=no}" splits into three tokens: the first has no
        // equals sign, "{global=no" has it at 7 and gives the 6 characters "global", and "all=no}"
        // gives "all".
        names.push_back(token.substr(token[0] == '{' ? 1 : 0, eq - (token[0] == '{' ? 1 : 0)));
    }
    return names;
}

// The parse of one template record as the registration asked for it.
struct Attributes {
    // The two attributes that a record keeps from its template step. They run in opposite
    // directions: kExact turns strictCount on, while kStrict turns intRealMix off.
    bool strictCount;
    bool intRealMix;
    bool operator==(const Attributes&) const = default;
};

void PrintTo(const Attributes& a, std::ostream* os) {
    *os << "strictCount " << a.strictCount << " intRealMix " << a.intRealMix;
}

// Checks what the registration made of `function`: a record per expansion
// of its template texts with the attributes of its row, every parameter
// with a known class or a default.
void expectRecords(BuildFunctionValue* function, const std::vector<Attributes>& expected) {
    std::vector<Attributes> made;
    // Records are read in the order they were made and compared as a whole list, so a missing
    // expansion, an extra one or a swapped pair with different attributes fails.
    for (int r = 0; r < function->overloads().count; ++r) {
        const FuncTemplate* record = function->overloads().record(r);
        made.push_back({record->strictCount, record->intRealMix});
        for (int j = 0; j < record->nParams; ++j)
            EXPECT_NE(record->types[j], nullptr) << "parameter " << j << " of record " << r;
    }
    EXPECT_EQ(made, expected);
}

// Once every handler is bound, every function of the table is made: its
// template texts parse (alternatives expanded) with their attributes, its
// words carry their numbers and its options, those of its declaration
// among them, exist.
TEST_F(FunctionRegistrationTest, WithEveryHandlerBoundEachFunctionGetsAllItsSteps) {
    registerWith(everyHandler);
    // Checked before the details: a template text that the parser complained about would show its
    // message here, ahead of the missing records further down.
    EXPECT_EQ(errors(), "");
    BuildFunctionValue* current = nullptr;
    std::vector<Attributes> records;
    // Adds one expected record for each expansion, all with the attributes of their text. Min has
    // seven texts and the last stands for two, so eight records are expected, the fifth and sixth
    // of them with {true, false}.
    auto addRecords = [&records](const char* text, Attributes attributes) {
        records.insert(records.end(), expansions(text), attributes);
    };
    const std::span<const CatEntry> all = table();
    for (size_t i = 0; i < all.size(); ++i) {
        const CatEntry& step = all[i];
        if (catMakesCallable(step.op)) {
            SCOPED_TRACE(step.name());
            current = listedFunction(step.name());
            // Has to be an assertion, since the steps that follow use current without another
            // check until the next callable.
            ASSERT_NE(current, nullptr);
            records.clear();
            // A first template given to the constructor: surplus arguments
            // not examined, integers and reals interchangeable.
            if (step.op == CatOp::Function && step.text() != nullptr && step.handler() != nullptr)
                addRecords(step.text(), {false, true});
            if (step.op == CatOp::DeclaredFunction) {
                for (std::string& option : declaredOptionNames(step.text()))
                    EXPECT_NE(current->getOptWord(option.data()), nullptr) << option;
            }
        } else if (current != nullptr) {
            SCOPED_TRACE(current->name.cs());
            // A folder step also arrives here, because it is not a callable, while current is
            // still the function before it. expectStep has no case for it and does nothing.
            expectStep(current, step);
            if (step.op == CatOp::Template)
                addRecords(step.text(), {(step.bits & kExact) != 0, (step.bits & kStrict) == 0});
        }
        // The size is tested first, so all[i + 1] is not read past the last step. A function
        // without further steps is last at its own making step and is checked at once.
        const bool last = i + 1 == all.size() || catMakes(all[i + 1].op);
        if (current != nullptr && last) {
            SCOPED_TRACE(current->name.cs());
            // The record list is cleared at the next callable and not here, so a folder step that
            // ends a group compares the preceding function with the same list again.
            expectRecords(current, records);
        }
    }
    // Ord has no handler in any binding: the registration never names one.
    EXPECT_EQ(listedFunction("Ord")->overloads().count, 0);
}

}  // namespace

}  // namespace catalogfunctions_test
