// The registration table of the built-in classes: the class objects in
// order with their codes, short names and bases, the templates and methods of
// every class, the places of the templates that wait for a later class, the
// class options, and the four script-like classes; then what registering
// them makes in a new shell.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "arrays/collectionvalues.h"
#include "base/hooks.h"
#include "consolecapture.h"
#include "shell/catalogue.h"
#include "shell/vunsh.h"
#include "values/classvalues.h"
#include "values/functionvalues.h"
#include "values/preferencevalue.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"
#include "values/vunobjects.h"

namespace {

// Turns a possibly null C string into a comparable value. Null becomes "(null)" and an empty
// string stays "", so a comparison of two such results passes when both are null and still tells a
// null name from an empty one.
std::string str(const char* s) { return s == nullptr ? std::string("(null)") : std::string(s); }

// Built-in and script-like classes both open a new section of the table, so both advance the index
// kept in ClassTableView::classAt.
bool isClassStep(const CatEntry& e) { return e.op == CatOp::Class || e.op == CatOp::ScriptClass; }

// These steps open a new callable; the Template, SearchPath, Option and unnamed LocalWords steps
// that follow attach to it until the next callable or class step.
bool makesCallable(CatOp op) {
    return op == CatOp::Constructor || op == CatOp::Method || op == CatOp::ClassMethod ||
           op == CatOp::OptionsChange || op == CatOp::ClassChange;
}

// One callable of the table with everything the steps give it.
struct Callable {
    std::string owner;  // the class
    std::string name;   // the method's name; the class's name for a constructor
    CatOp op;
    bool firstGiven;                     // made with its first template
    // Holds the first template, if the opening step gave one, then those of the Template and
    // LateTemplate steps. A late template therefore stands behind those of the callable's own
    // section.
    std::vector<std::string> templates;  // in registration order
    // Each entry is "word=number", for example "url=455", so a test can compare word and number at
    // once.
    std::vector<std::string> words;
    // Counts of the SearchPath and Option steps that came while this was the current callable; the
    // steps' contents are tested separately.
    int searchPaths = 0;
    int options = 0;
};

// The table read the way the walker reads it.
struct ClassTableView {
    // The pointers lead into the catalogue's entries, not to copies. They are used after readTable
    // has returned, so those entries must outlive the local CatTable.
    std::vector<const CatEntry*> classes;
    std::vector<Callable> callables;
    // Per step: index of the class made last before it (or at it).
    std::vector<int> classAt;

    // Gives write access, because late templates and words are added to constructors made earlier
    // in the walk. The pointer holds only until the next callable is appended, since the vector
    // may move its elements.
    Callable* constructorOf(const std::string& owner) {
        for (Callable& c : callables)
            if (c.op == CatOp::Constructor && c.owner == owner) return &c;
        return nullptr;
    }
    // Returns the first match in table order, or null. Change functions carry no name in the table
    // and are stored as "(null)", so they can't be mistaken for a constructor, which is stored
    // under its class's name.
    const Callable* find(const std::string& owner, const std::string& name) const {
        for (const Callable& c : callables)
            if (c.owner == owner && c.name == name) return &c;
        return nullptr;
    }
};

// Replays the table in a single pass, keeping the last class and the last callable as context.
// Steps that name their target look it up among the constructors seen so far, and a late step
// whose constructor has not been made yet is dropped, which the template counts and lists would
// then show.
ClassTableView readTable() {
    ClassTableView view;
    const CatTable table = classCatalogue();
    // Points into view.callables, which may reallocate when it grows. It is set again right after
    // each push_back, so it always refers to the present storage.
    Callable* current = nullptr;
    for (int i = 0; i < table.count; ++i) {
        const CatEntry& e = table.entries[i];
        if (isClassStep(e)) {
            view.classes.push_back(&e);
            // Without this reset, a Template or Option step standing before the first callable of
            // a new class would be credited to the last callable of the class before.
            current = nullptr;
        }
        // Runs after the class step has been added, so a class step gets its own index. Steps
        // before the first class would get -1.
        view.classAt.push_back(static_cast<int>(view.classes.size()) - 1);
        // A constructor step naming its class belongs to that earlier class.
        const std::string owner = e.op == CatOp::Constructor && e.name() != nullptr ? str(e.name())
                                  : view.classes.empty()                            ? ""
                                                         : view.classes.back()->name();
        // The step makes a callable. A constructor is stored under its owner's name, so
        // find("string", "string") reaches the string constructor.
        if (makesCallable(e.op)) {
            const std::string name = e.op == CatOp::Constructor ? owner : str(e.name());
            // The text decides firstGiven: a step with text makes its callable together with a
            // template, while a step without text leaves that to a later Template step. The two
            // counters are not listed and start at 0.
            view.callables.push_back({owner, name, e.op, e.text() != nullptr, {}, {}});
            current = &view.callables.back();
            if (e.text() != nullptr) current->templates.push_back(e.text());
            continue;
        }
        switch (e.op) {
        case CatOp::Template:
            // An empty text is a real template, the one without parameters, and is counted like
            // the others.
            if (current != nullptr) current->templates.push_back(str(e.text()));
            break;
        case CatOp::LateTemplate:
            // The step names its owner because another class is current by now. For example
            // "siv_v" comes after the class sparseIVector but joins the constructor of
            // sparseRVector. The current callable is left as it is.
            if (Callable* c = view.constructorOf(str(e.name()))) c->templates.push_back(e.text());
            break;
        case CatOp::LocalWords: {
            // A words step has two forms. With a text it names the class whose constructor takes
            // the word, as "standard" does with "string"; without one it belongs to the callable
            // made last.
            Callable* c = e.text() != nullptr ? view.constructorOf(e.text()) : current;
            if (c != nullptr) c->words.push_back(str(e.name()) + "=" + str(e.extra()));
            break;
        }
        case CatOp::SearchPath:
            if (current != nullptr) ++current->searchPaths;
            break;
        case CatOp::Option:
            if (current != nullptr) ++current->options;
            break;
        // Class options, fields and flags add nothing to a callable here; the tests that need them
        // read the table directly.
        default: break;
        }
    }
    return view;
}

// One expected class step. The code is both the low part of the step's bits and the index of the
// class in the shell. A null base means no base class, and inserted mirrors the kInTable bit.
struct ClassRow {
    const char* name;
    const char* shortName;
    int code;
    const char* base;
    bool inserted;
};

// The rows stand in table order, because the first test compares them by index. The registration
// tests use the same rows to look classes up by code, so a new built-in class needs its row at the
// right place here.
const ClassRow kClassRows[] = {
    {"globalvariable", "&", '&', nullptr, false}, {"localvariable", "%", '%', nullptr, false},
    {"index", ".", '.', nullptr, false},          {"range", ".", ':', nullptr, false},
    {"char", "ch", 'h', nullptr, true},           {"class", "cla", 'x', nullptr, true},
    {"link", "lnk", 'k', nullptr, true},          {"folder", "fol", 'F', nullptr, true},
    {"unknown", "u", 0, nullptr, true},           {"null", "0", '0', nullptr, true},
    {"rword", "w", 'w', nullptr, true},           {"pointer", "pnt", 'P', nullptr, true},
    {"property", "prp", 'E', nullptr, false},     {"integer", "int", 'i', nullptr, true},
    {"long", "lng", 'e', nullptr, true},          {"real", "rea", 'r', nullptr, true},
    {"string", "str", 's', nullptr, true},        {"blob", "b", 'o', nullptr, true},
    {"preference", "pre", 'p', nullptr, true},    {"basearray", "bar", 'N', nullptr, false},
    {"rarray", "rar", 'R', "basearray", true},    {"logical", "log", 'l', nullptr, true},
    {"date", "dat", 'd', nullptr, true},          {"iarray", "iar", 'I', "basearray", true},
    {"sarray", "sar", 'S', "basearray", true},    {"larray", "lar", 'L', "basearray", true},
    {"array", "arr", 'Y', "basearray", true},     {"collection", "cll", 'c', nullptr, true},
    {"table", "tab", 'T', nullptr, true},         {"function", "fun", 'f', nullptr, true},
    {"macro", "mac", 'z', nullptr, true},         {"command", "cmd", '#', nullptr, true},
    {"selection", "sel", 'y', nullptr, true},     {"module", "mod", 'u', nullptr, true},
    {"alias", "als", 'G', nullptr, true},         {"matrix", "mat", 'M', nullptr, true},
    {"dbtable", "dtf", 'B', nullptr, true},       {"dbtablefield", "dtf", 'b', nullptr, true},
    {"database", "dbs", 'D', nullptr, true},      {"qtable", "qtb", 'Q', nullptr, true},
    {"remoteObject", "rob", '>', nullptr, true},  {"sparseRVector", "srv", ';', nullptr, true},
    {"sparseIVector", "siv", ',', nullptr, true}, {"infint", "ifi", 'j', nullptr, true},
};

// Leaves out the script-like classes and keeps the table order, so the result can be compared with
// kClassRows index by index.
std::vector<const CatEntry*> builtinClasses(const ClassTableView& view) {
    std::vector<const CatEntry*> out;
    for (const CatEntry* e : view.classes)
        if (e->op == CatOp::Class) out.push_back(e);
    return out;
}

// Compares each class step with the row at the same index. The size is asserted first because the
// loop indexes kClassRows by the number of classes found.
TEST(CatalogClassesTest, TheFortyFourClassesComeInOrderWithTheirNamesCodesAndBases) {
    const ClassTableView view = readTable();
    const std::vector<const CatEntry*> classes = builtinClasses(view);
    ASSERT_EQ(classes.size(), std::size(kClassRows));
    for (size_t i = 0; i < classes.size(); ++i) {
        const ClassRow& row = kClassRows[i];
        const CatEntry& e = *classes[i];
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(e.name(), row.name);
        EXPECT_STREQ(e.text(), row.shortName);
        // The bits word holds the code together with the flags, so the code has to be masked out
        // before it is compared.
        EXPECT_EQ(static_cast<int>(e.bits & cat::kCodeMask), row.code);
        // Goes through str because most classes have no base, and null must equal null.
        EXPECT_EQ(str(e.extra()), str(row.base));
        EXPECT_EQ((e.bits & cat::kInTable) != 0, row.inserted);
        // Only "preference" is made with the ordinary flags.
        EXPECT_EQ((e.bits & cat::kFlags13) != 0, std::strcmp(row.name, "preference") == 0);
        EXPECT_EQ(e.bits & (cat::kKindFile | cat::kKindNFile), 0u);
    }
    // The script-like classes follow the built-in ones.
    for (size_t i = 0; i < view.classes.size(); ++i)
        EXPECT_EQ(view.classes[i]->op == CatOp::Class, i < std::size(kClassRows)) << i;
}

// Collects the codes in a set and the names by short name, so codes must be unique while short
// names may repeat only for the two known pairs. The count of 38 is the 44 classes less
// globalvariable, localvariable, index, range, property and basearray.
TEST(CatalogClassesTest, ThirtyEightClassesAreInsertedWithDistinctCodesAndShortNames) {
    const std::vector<const CatEntry*> classes = builtinClasses(readTable());
    int inserted = 0;
    std::set<unsigned> codes;
    std::map<std::string, std::vector<std::string>> byShortName;
    for (const CatEntry* e : classes) {
        SCOPED_TRACE(e->name());
        if ((e->bits & cat::kInTable) != 0) ++inserted;
        // The second member is false when the code was already in the set, which is how a
        // duplicate shows up.
        EXPECT_TRUE(codes.insert(e->bits & cat::kCodeMask).second);
        EXPECT_LT(e->bits & cat::kCodeMask, 900u);
        ASSERT_NE(e->text(), nullptr);
        EXPECT_GE(std::strlen(e->text()), 1u);
        EXPECT_LE(std::strlen(e->text()), 3u);
        byShortName[e->text()].push_back(e->name());
    }
    EXPECT_EQ(inserted, 38);
    // Two pairs share a short name.
    const std::map<std::string, std::vector<std::string>> shared = {
        {".", {"index", "range"}}, {"dtf", {"dbtable", "dbtablefield"}}};
    for (const auto& [shortName, names] : byShortName) {
        SCOPED_TRACE(shortName);
        auto it = shared.find(shortName);
        // For a short name outside the shared map the expected list is just its first name, so the
        // check fails as soon as a second class uses that short name. For the shared ones the
        // order counts too: index before range, dbtable before dbtablefield.
        EXPECT_EQ(names, it == shared.end() ? std::vector<std::string>{names.front()} : it->second);
    }
}

// One expected callable, with the number of its templates only; the texts of the less plain ones
// are compared in the test of the constructor templates. An empty name stands for a change
// function.
struct CallableRow {
    const char* owner;
    const char* name;
    int templates;
    bool firstGiven;
};

// Every callable of the built-in classes with its number of templates. The
// constructors get their first template when they are made; the other
// methods of the built-in classes are made without templates.
const CallableRow kBuiltinCallables[] = {
    {"globalvariable", "globalvariable", 1, true},
    {"localvariable", "localvariable", 1, true},
    {"range", "range", 1, true},
    {"char", "char", 1, true},
    {"link", "link", 1, true},
    {"folder", "folder", 1, true},
    {"unknown", "unknown", 1, true},
    {"null", "null", 1, true},
    {"rword", "rword", 1, true},
    {"integer", "integer", 3, true},
    {"long", "long", 1, true},
    {"real", "real", 1, true},
    {"class", "class", 1, true},  // its template names the string class
    {"string", "string", 12, true},
    {"blob", "blob", 1, true},
    {"preference", "preference", 4, true},
    {"basearray", "Each", 1, false},
    {"basearray", "Collect", 1, false},
    {"basearray", "Filter", 1, false},
    {"basearray", "Insert", 1, false},
    {"rarray", "rarray", 4, true},
    {"logical", "logical", 5, true},
    {"date", "", 1, true},  // the options collection's change function
    {"date", "", 1, true},  // the class's change function
    {"date", "date", 2, true},
    {"iarray", "iarray", 2, true},
    {"sarray", "sarray", 2, true},
    {"larray", "larray", 4, true},
    {"array", "array", 5, true},
    {"collection", "collection", 3, true},
    {"table", "table", 2, true},
    {"function", "function", 1, true},
    {"selection", "selection", 1, true},
    {"matrix", "matrix", 4, true},
    {"dbtable", "dbtable", 2, true},
    {"database", "database", 2, true},
    {"database", "StartTransaction", 1, false},
    {"database", "CommitTransaction", 1, false},
    {"database", "RollbackTransaction", 1, false},
    {"database", "SetAutoCommit", 1, false},
    {"sparseRVector", "sparseRVector", 7, true},
    {"sparseRVector", "AddElement", 1, false},
    {"sparseRVector", "AppendArray", 1, false},
    {"sparseRVector", "InnerProduct", 1, false},
    {"sparseRVector", "Norm1", 1, false},
    {"sparseRVector", "SqrNorm2", 1, false},
    {"sparseRVector", "Dist1", 1, false},
    {"sparseRVector", "SqrDist2", 1, false},
    {"sparseRVector", "TanimotoDist", 1, false},
    {"sparseRVector", "GetZero", 1, false},
    {"sparseRVector", "SetZero", 1, false},
    {"sparseIVector", "sparseIVector", 7, true},
    {"sparseIVector", "AddElement", 1, false},
    {"sparseIVector", "AppendArray", 1, false},
    {"sparseIVector", "InnerProduct", 1, false},
    {"sparseIVector", "Norm1", 1, false},
    {"sparseIVector", "SqrNorm2", 1, false},
    {"sparseIVector", "Dist1", 1, false},
    {"sparseIVector", "SqrDist2", 1, false},
    {"sparseIVector", "TanimotoDist", 1, false},
    {"sparseIVector", "GetZero", 1, false},
    {"sparseIVector", "SetZero", 1, false},
    {"infint", "infint", 1, true},
};

// Filters out the callables of the script-like classes and compares the rest with
// kBuiltinCallables by index. The order is that of the steps, so the constructor of "class" stands
// behind that of "real": its step comes only once the string class, which its template needs, has
// been made.
TEST(CatalogClassesTest, EveryBuiltinClassHasItsConstructorAndMethodsWithTheirTemplates) {
    const ClassTableView view = readTable();
    std::vector<const Callable*> builtin;
    // Owners are excluded by name, not by position in the table, so this test doesn't rely on
    // where the script-like section begins.
    std::set<std::string> scriptLike;
    for (const CatEntry* e : view.classes)
        if (e->op == CatOp::ScriptClass) scriptLike.insert(e->name());
    for (const Callable& c : view.callables)
        if (scriptLike.count(c.owner) == 0) builtin.push_back(&c);
    // Has to stop the test on a mismatch, since the loop below indexes the rows by the same
    // number.
    ASSERT_EQ(builtin.size(), std::size(kBuiltinCallables));
    int templates = 0;
    int given = 0;
    for (size_t i = 0; i < builtin.size(); ++i) {
        const CallableRow& row = kBuiltinCallables[i];
        const Callable& c = *builtin[i];
        SCOPED_TRACE(std::string(row.owner) + "." + row.name);
        EXPECT_EQ(c.owner, row.owner);
        // A change function has a null name in the table and is stored as "(null)", while its row
        // has "". This maps the first to the second and leaves other names alone.
        const bool change = c.op == CatOp::OptionsChange || c.op == CatOp::ClassChange;
        EXPECT_EQ(change ? std::string() : c.name, row.name);
        EXPECT_EQ(static_cast<int>(c.templates.size()), row.templates);
        EXPECT_EQ(c.firstGiven, row.firstGiven);
        templates += static_cast<int>(c.templates.size());
        if (c.firstGiven) ++given;
    }
    // 33 constructors, 28 methods, 2 change functions.
    EXPECT_EQ(templates, 116);
    // The 33 constructors and the 2 change functions of "date" bring a template along, which makes
    // 35. The 28 methods are made first and get their template from the next step.
    EXPECT_EQ(given, 35);
}

// Checks the full text lists, where order matters as much as content. The string constructor shows
// the late ones best: five templates of its own, then "c_ w_=url" added after the class
// collection, then six added after the class matrix, which makes twelve.
TEST(CatalogClassesTest, ConstructorTemplatesKeepTheirOrderIncludingTheLateOnes) {
    const ClassTableView view = readTable();
    struct Row {
        const char* owner;
        std::vector<std::string> templates;
    };
    const Row rows[] = {
        {"integer", {"", "i_", "s_ i_base"}},
        {"string",
         {"", "s_ i_repeat", "s_ s_default", "s_ i_offset i_length", "i_from i_to s_", "c_ w_=url",
          "M_ [s_translate]", "R_ [s_translate]", "I_ [s_translate]", "S_", "d_ s_format",
          "d_ w_format"}},
        {"sparseRVector",
         {"", "i_approxSizeToAllocate", "L_bitVector", "s_asString", "I_indices R_values",
          "I_indices R_values i_dimensionality [r_zero=0]", "siv_v"}},
        {"logical", {"", "r_ r_min r_max i_n", "R_ r_min r_max i_n", "i_ i_n", "s_"}},
        {"class", {"[s_name='']"}},
        {"dbtable", {"s_TableName", "T_tab [s_name='']"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.owner);
        const Callable* c = view.find(row.owner, row.owner);
        // Asserted rather than expected, because the next line reads through the pointer.
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->templates, row.templates);
    }
}

// Pairs each LateTemplate step with the next expected row, and checks which class was made last
// before it. The integer template "s_ i_base", for instance, can only stand after the class
// "string", since its first parameter is of that class.
TEST(CatalogClassesTest, LateTemplatesComeRightAfterTheClassTheyWaitFor) {
    const CatTable table = classCatalogue();
    const ClassTableView view = readTable();
    struct Row {
        const char* owner;
        const char* text;
        const char* after;
    };
    const Row rows[] = {
        {"integer", "s_ i_base", "string"},          {"string", "c_ w_=url", "collection"},
        {"string", "M_ [s_translate]", "matrix"},    {"string", "R_ [s_translate]", "matrix"},
        {"string", "I_ [s_translate]", "matrix"},    {"string", "S_", "matrix"},
        {"string", "d_ s_format", "matrix"},         {"string", "d_ w_format", "matrix"},
        {"sparseRVector", "siv_v", "sparseIVector"},
    };
    // Counts the late steps met so far. The check inside the loop catches a step too many before
    // the rows are indexed, and the one after the loop catches a step too few.
    size_t next = 0;
    for (int i = 0; i < table.count; ++i) {
        const CatEntry& e = table.entries[i];
        if (e.op != CatOp::LateTemplate) continue;
        ASSERT_LT(next, std::size(rows));
        const Row& row = rows[next++];
        SCOPED_TRACE(row.text);
        EXPECT_STREQ(e.name(), row.owner);
        EXPECT_STREQ(e.text(), row.text);
        // The class made last before a step is the one the template waited for, not its owner; the
        // owner is the name on the step.
        EXPECT_STREQ(view.classes[view.classAt[i]]->name(), row.after);
        // Only class options and other late steps stand between the class
        // and the template, so no callable of that class can hold it back.
        for (int k = i - 1; !isClassStep(table.entries[k]); --k) {
            // Looks at each step between the late template and the class step before it.
            // LocalWords is allowed because "standard" is registered just before the template that
            // takes it.
            const CatOp op = table.entries[k].op;
            EXPECT_TRUE(op == CatOp::LateTemplate || op == CatOp::ClassOption ||
                        op == CatOp::LocalWords)
                << k;
        }
        // The constructor it joins was made earlier.
        bool made = false;
        for (int k = 0; k < i; ++k)
            made = made || (table.entries[k].op == CatOp::Constructor &&
                            std::strcmp(view.classes[view.classAt[k]]->name(), row.owner) == 0);
        // The search goes by the class section a constructor step stands in, not by a name on the
        // step. It therefore fits owners whose constructor stands under their own class, as is the
        // case for integer, string and sparseRVector.
        EXPECT_TRUE(made);
    }
    EXPECT_EQ(next, std::size(rows));
}

// The class a template parameter type names: its code for an empty or
// one-letter type, else the class with that short name; -1 for none.
int classNamedBy(const std::string& type, const std::vector<const CatEntry*>& made) {
    // A one-letter type is matched against codes, not short names. So "b" means dbtablefield,
    // whose code is 'b', and not blob, whose short name is "b" but whose code is 'o'. A longer
    // type such as "siv" is matched against the short names of the built-in classes and gives ','.
    for (const CatEntry* e : made) {
        const int code = static_cast<int>(e->bits & cat::kCodeMask);
        // An empty type stands for code 0, the class "unknown", as in "_object". The cast keeps a
        // character with the high bit set from turning into a negative code.
        if (type.size() <= 1 && code == (type.empty() ? 0 : static_cast<unsigned char>(type[0])))
            return code;
        if (type.size() > 1 && e->op == CatOp::Class && type == e->text()) return code;
    }
    // Zero can't mean failure here because it is the code of a real class.
    return -1;
}

// Splits each template into its parameters and looks up the type before the first underscore,
// using only the classes the table has made by that step. Moving a template ahead of the class it
// names makes this test fail.
TEST(CatalogClassesTest, EveryTemplateNamesOnlyClassesMadeBeforeIt) {
    const CatTable table = classCatalogue();
    const ClassTableView view = readTable();
    for (int i = 0; i < table.count; ++i) {
        const CatEntry& e = table.entries[i];
        // A template can arrive in three ways: by its own step, by a late step, or as the text of
        // the step that makes the callable.
        const bool templ = e.op == CatOp::Template || e.op == CatOp::LateTemplate ||
                           (makesCallable(e.op) && e.text() != nullptr);
        if (!templ) continue;
        SCOPED_TRACE(str(e.text()));
        // Takes the classes up to and including the one made last before the step, hence the + 1.
        // A template may thus name the class it belongs to.
        const std::vector<const CatEntry*> made(view.classes.begin(),
                                                view.classes.begin() + view.classAt[i] + 1);
        std::string word;
        // The added blank ends the last parameter, so the loop needs no extra handling after it.
        // An empty template becomes a single blank and yields no word at all.
        const std::string text = str(e.text()) + " ";
        for (char ch : text) {
            if (ch != ' ') {
                // Brackets only mark a parameter as optional, so they are dropped: "[s_name='']"
                // becomes "s_name=''", and its type is "s".
                if (ch != '[' && ch != ']') word += ch;
                continue;
            }
            if (word.empty()) continue;
            // The first underscore ends the type, whatever follows: "l_use_timeout=no" gives "l",
            // "siv_v" gives "siv" and "_object" gives an empty type.
            const size_t bar = word.find('_');
            ASSERT_NE(bar, std::string::npos) << word;
            // At least 0, not more than 0, because "_object" correctly resolves to code 0.
            EXPECT_GE(classNamedBy(word.substr(0, bar), made), 0) << word;
            word.clear();
        }
    }
}

// Checks the words first by the callable they end up with, then by the place of their steps. Place
// matters for "url" and "standard", which belong to the same constructor but are registered far
// apart.
TEST(CatalogClassesTest, LocalWordsBelongToTheirCallablesWithTheirNumbers) {
    const CatTable table = classCatalogue();
    const ClassTableView view = readTable();
    // "url" comes first because it is registered right after the constructor, while "standard"
    // follows only after the class matrix has been made.
    EXPECT_EQ(view.find("string", "string")->words,
              (std::vector<std::string>{"url=455", "standard=490"}));
    EXPECT_EQ(view.find("array", "array")->words, std::vector<std::string>{"default=453"});
    EXPECT_EQ(view.find("collection", "collection")->words, std::vector<std::string>{"crypt=400"});
    EXPECT_EQ(view.find("table", "table")->words, std::vector<std::string>{"crypt=400"});
    int registrations = 0;
    for (int i = 0; i < table.count; ++i) {
        const CatEntry& e = table.entries[i];
        if (e.op != CatOp::LocalWords) continue;
        ++registrations;
        if (std::strcmp(e.name(), "url") == 0) {
            // Right after the string constructor is made.
            EXPECT_EQ(table.entries[i - 1].op, CatOp::Constructor);
            EXPECT_STREQ(view.classes[view.classAt[i]]->name(), "string");
        }
        if (std::strcmp(e.name(), "standard") == 0) {
            // Just before the template whose parameter takes it.
            EXPECT_EQ(table.entries[i + 1].op, CatOp::LateTemplate);
            EXPECT_STREQ(table.entries[i + 1].text(), "d_ w_format");
            // The text has to name the owner, because the current class at this point is no longer
            // "string".
            EXPECT_STREQ(e.text(), "string");
        }
    }
    // The five steps are url, standard, default and crypt twice, once for collection and once for
    // table.
    EXPECT_EQ(registrations, 5);
}

// Compares the ClassOption steps with the rows one by one. The owner is not written on such a
// step; it is the class made last before it.
TEST(CatalogClassesTest, ClassOptionsHoldTheirDefaults) {
    const CatTable table = classCatalogue();
    const ClassTableView view = readTable();
    struct Row {
        const char* owner;
        const char* name;
        CatValueKind kind;
        // For a string option this is the default itself. For a preference it lists the choices,
        // separated by bars.
        const char* text;
        // For a preference this is the index of the default choice, counted from 0: 2 in
        // "year|month|day|hour|min|sec" is "day", and 1 in "rw|r|w" is "r". String options leave
        // it at 0.
        long long current;
        unsigned flags;
    };
    const Row rows[] = {
        {"integer", "format", CatValueKind::String, "%d", 0, 13},
        {"real", "format", CatValueKind::String, "%f", 0, 13},
        {"rarray", "format", CatValueKind::String, "", 0, 13},
        {"date", "format", CatValueKind::String, "%MM/%DD/%Y", 0, 13},
        {"date", "part", CatValueKind::Preference, "year|month|day|hour|min|sec", 2, 13},
        {"iarray", "format", CatValueKind::String, "", 0, 13},
        {"table", "style", CatValueKind::Preference,
         "default|vun|text|column|data|html|xml|csv|excel|dbf|tex", 0, 8},
        {"table", "csv_delimiter", CatValueKind::String, ",", 0, 13},
        {"matrix", "format", CatValueKind::String, "", 0, 13},
        {"file", "mode", CatValueKind::Preference, "rw|r|w", 1, 8},
    };
    size_t next = 0;
    for (int i = 0; i < table.count; ++i) {
        const CatEntry& e = table.entries[i];
        if (e.op != CatOp::ClassOption) continue;
        ASSERT_LT(next, std::size(rows));
        const Row& row = rows[next++];
        SCOPED_TRACE(std::string(row.owner) + "." + row.name);
        EXPECT_STREQ(view.classes[view.classAt[i]]->name(), row.owner);
        EXPECT_STREQ(e.name(), row.name);
        EXPECT_EQ(e.value.kind, row.kind);
        EXPECT_STREQ(e.value.text(), row.text);
        EXPECT_EQ(e.value.integer, row.current);
        EXPECT_EQ(e.value.flags, row.flags);
    }
    // Makes sure that no expected option is absent; the loop alone would also pass if the table
    // ended early.
    EXPECT_EQ(next, std::size(rows));
}

// Pins the whole date section step by step. The change function of the options stands between the
// two class options and that of the class behind both, so the order of these steps is part of what
// is tested.
TEST(CatalogClassesTest, TheDateClassMakesItsOptionsAndChangeFunctionsBeforeItsConstructor) {
    const CatTable table = classCatalogue();
    int i = 0;
    // Moves to the step that makes the class "date"; the rows then describe the steps directly
    // behind it. The last row is the next class step, which shows that nothing else belongs to the
    // section.
    while (
        !(table.entries[i].op == CatOp::Class && std::strcmp(table.entries[i].name(), "date") == 0))
        ++i;
    struct Row {
        CatOp op;
        const char* name;
        const char* handler;
    };
    const Row rows[] = {
        {CatOp::ClassOption, "format", nullptr},
        {CatOp::OptionsChange, nullptr, "fDateOptionsItemChange"},
        {CatOp::ClassOption, "part", nullptr},
        {CatOp::ClassChange, nullptr, "fDateClassItemChange"},
        {CatOp::Constructor, nullptr, "fDate"},
        {CatOp::Template, nullptr, "fDate"},
        {CatOp::SearchPath, "date.options", nullptr},
        {CatOp::SearchPath, "date.options.part", nullptr},
        {CatOp::Class, "iarray", nullptr},
    };
    for (const Row& row : rows) {
        const CatEntry& e = table.entries[++i];
        SCOPED_TRACE(i);
        EXPECT_EQ(e.op, row.op);
        // Constructor and change steps have a null name here: they belong to the class just made,
        // and only a constructor placed under another class names its own.
        EXPECT_EQ(str(e.name()), str(row.name));
        EXPECT_EQ(str(e.handler()), str(row.handler));
    }
}

// Looks for the marker on all steps, not just on the selection constructor, so a second step with
// the same marker fails the count at the end.
TEST(CatalogClassesTest, TheSelectionConstructorPassesSelectionsAndIsKeptByTheShell) {
    const CatTable table = classCatalogue();
    int refs = 0;
    for (int i = 0; i < table.count; ++i) {
        const CatEntry& e = table.entries[i];
        if (e.ref == ShellRef::SelectionMethod) {
            ++refs;
            EXPECT_EQ(e.op, CatOp::Constructor);
            EXPECT_STREQ(e.handler(), "fSelection");
            // The flags step has to come directly behind the constructor step, before a step that
            // makes another callable.
            EXPECT_EQ(table.entries[i + 1].op, CatOp::Flags);
            EXPECT_EQ(table.entries[i + 1].bits, 0x2000u);
        }
    }
    EXPECT_EQ(refs, 1);
}

// Handler and template go together. A method made without text, such as "Each" of basearray, has
// no handler on its own step and gets one with the Template step that follows.
TEST(CatalogClassesTest, StepsCarryHandlersExactlyWhereTheyMakeTemplates) {
    const CatTable table = classCatalogue();
    for (int i = 0; i < table.count; ++i) {
        const CatEntry& e = table.entries[i];
        SCOPED_TRACE(i);
        const bool makesTemplate = e.op == CatOp::Template || e.op == CatOp::LateTemplate ||
                                   (makesCallable(e.op) && e.text() != nullptr);
        if (makesTemplate) {
            // Must stop the test on null, since the next check reads the first character.
            ASSERT_NE(e.handler(), nullptr);
            EXPECT_EQ(e.handler()[0], 'f') << e.handler();
        } else {
            EXPECT_EQ(e.handler(), nullptr);
        }
        if (e.op == CatOp::Template) {
            // Clears the three known attributes and expects nothing to be left, so a bit meant for
            // another kind of step is noticed.
            EXPECT_EQ(e.bits & ~(cat::kExact | cat::kStrict | cat::kObjects), 0u);
        }
    }
}

// Collects the attribute bits of the Template steps by handler name. Templates without attributes
// stay out of the map, so comparing whole maps also fails when a handler outside the list gains a
// bit.
TEST(CatalogClassesTest, TemplateAttributesAreThoseOfTheTypedConstructors) {
    const CatTable table = classCatalogue();
    // Bits are joined with "or", so two Template steps that share a handler would show up as one
    // entry with the bits of both.
    std::map<std::string, unsigned> attributes;
    for (int i = 0; i < table.count; ++i)
        if (table.entries[i].op == CatOp::Template && table.entries[i].bits != 0)
            attributes[table.entries[i].handler()] |= table.entries[i].bits;
    const std::map<std::string, unsigned> expected = {
        {"fRarray_ir", cat::kExact | cat::kStrict},
        {"fRarray_irr", cat::kExact | cat::kStrict},
        {"fRarray_rrr", cat::kExact | cat::kStrict},
        {"fLogical_rrri", cat::kExact | cat::kObjects},
        {"fLogical_Rrri", cat::kExact | cat::kObjects},
        {"fLogical_ii", cat::kExact | cat::kStrict},
    };
    EXPECT_EQ(attributes, expected);
}

// Compares the script-like class steps in order. "FILE" and "file" are two classes whose names
// differ only in case, with different kind bits.
TEST(CatalogClassesTest, TheFourScriptLikeClassesFollowInOrder) {
    const ClassTableView view = readTable();
    struct Row {
        const char* name;
        const char* shortName;
        unsigned bits;
        ShellRef ref;
    };
    const Row rows[] = {
        {"FILE", "", cat::kKindNFile | cat::kFlags13 | cat::kInTable, ShellRef::None},
        {"file", "fil", cat::kKindFile | cat::kInTable, ShellRef::None},
        {"vunsocket", "soc", cat::kFlags13 | cat::kInTable, ShellRef::SocketClass},
        {"socket", "sct", cat::kInTable, ShellRef::None},
    };
    std::vector<const CatEntry*> scripts;
    for (const CatEntry* e : view.classes)
        if (e->op == CatOp::ScriptClass) scripts.push_back(e);
    ASSERT_EQ(scripts.size(), std::size(rows));
    for (size_t i = 0; i < scripts.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(scripts[i]->name(), rows[i].name);
        EXPECT_STREQ(scripts[i]->text(), rows[i].shortName);
        // The whole word is compared, not single flags, so an extra bit on a script-like class
        // fails as well.
        EXPECT_EQ(scripts[i]->bits, rows[i].bits);
        EXPECT_EQ(scripts[i]->ref, rows[i].ref);
    }
    // "FILE" registers its own methods: nothing follows it in the table.
    EXPECT_EQ(view.find("FILE", "FILE"), nullptr);
}

// Goes through the Field steps in order; each belongs to the class made last before it. The order
// of the rows is the order in which the fields are declared in each class.
TEST(CatalogClassesTest, ScriptLikeClassesHaveTheirFieldsInOrder) {
    const CatTable table = classCatalogue();
    const ClassTableView view = readTable();
    struct Row {
        const char* owner;
        const char* name;
        CatValueKind kind;
        long long integer;
        // Compared with the bits of the step, which a Field step uses as a plain number. Only
        // "open" has one, 65536.
        unsigned size;
    };
    const Row rows[] = {
        {"file", "name", CatValueKind::String, 0, 0},
        {"file", "ok", CatValueKind::Logical, 0, 0},
        {"file", "open", CatValueKind::Logical, 0, 65536},
        {"file", "type", CatValueKind::Preference, 0, 0},
        {"file", "fobj", CatValueKind::File, 0, 0},
        {"vunsocket", "socket", CatValueKind::Integer, 0, 0},
        {"vunsocket", "connected", CatValueKind::Logical, 0, 0},
        {"vunsocket", "just_resumed", CatValueKind::Logical, 0, 0},
        {"vunsocket", "encrypted", CatValueKind::Logical, 0, 0},
        {"vunsocket", "crypt_method", CatValueKind::String, 0, 0},
        {"vunsocket", "key", CatValueKind::String, 0, 0},
        {"vunsocket", "remote_shell_id", CatValueKind::String, 0, 0},
        {"socket", "socket", CatValueKind::Integer, 0, 0},
        {"socket", "connected", CatValueKind::Logical, 0, 0},
        {"socket", "host", CatValueKind::String, 0, 0},
        {"socket", "port", CatValueKind::Integer, 0, 0},
        {"socket", "timeout", CatValueKind::Integer, 0, 0},
    };
    size_t next = 0;
    for (int i = 0; i < table.count; ++i) {
        const CatEntry& e = table.entries[i];
        if (e.op != CatOp::Field) continue;
        ASSERT_LT(next, std::size(rows));
        const Row& row = rows[next++];
        SCOPED_TRACE(std::string(row.owner) + "." + row.name);
        EXPECT_STREQ(view.classes[view.classAt[i]]->name(), row.owner);
        EXPECT_STREQ(e.name(), row.name);
        EXPECT_EQ(e.value.kind, row.kind);
        EXPECT_EQ(e.value.integer, row.integer);
        EXPECT_EQ(e.bits, row.size);
        // Only string fields are checked for an empty text here. The preference field "type" has
        // its choices in the text and is checked after the loop.
        if (e.value.kind == CatValueKind::String) {
            EXPECT_STREQ(e.value.text(), "");
        }
    }
    EXPECT_EQ(next, std::size(rows));
    // Finds the step of the field "type" by name; among the expected fields only "file" has one by
    // that name.
    const CatEntry* type = nullptr;
    for (int i = 0; i < table.count; ++i)
        if (table.entries[i].op == CatOp::Field &&
            std::strcmp(table.entries[i].name(), "type") == 0)
            type = &table.entries[i];
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->value.text(), "unknown|f|d|l|c|p|stdin|stdout");
    EXPECT_EQ(type->value.flags, 8u);
}

// One expected callable of a script-like class. Unlike CallableRow it holds the template texts
// themselves, the kind of step, and the numbers of search paths and options.
struct ScriptCallableRow {
    const char* owner;
    const char* name;
    CatOp op;
    std::vector<std::string> templates;
    int searchPaths;
    int options;
};

// Compares everything the table gives the classes "file", "vunsocket" and "socket". The class
// methods "Exist" and "Touch" come before the constructor of "file", so the order of the rows is
// not constructor first.
TEST(CatalogClassesTest, ScriptLikeClassesHaveTheirCallablesInOrder) {
    const ClassTableView view = readTable();
    const std::vector<std::string> none;
    const ScriptCallableRow rows[] = {
        {"file", "Exist", CatOp::ClassMethod, {"s_name"}, 0, 0},
        {"file", "Touch", CatOp::ClassMethod, {"s_name [d_date]"}, 0, 0},
        {"file", "file", CatOp::Constructor, {"", "s_name [p_mode]"}, 2, 3},
        {"file", "Open", CatOp::Method, {"[p_mode]", "s_name [p_mode]"}, 1, 3},
        {"file", "Read", CatOp::Method, {"[s_separator]", "i_size"}, 1, 0},
        {"file", "Write", CatOp::Method, {"_object"}, 1, 0},
        {"file", "Seek", CatOp::Method, {"[i_pos]"}, 1, 2},
        {"file", "Delete", CatOp::Method, {""}, 1, 0},
        {"file", "Close", CatOp::Method, {""}, 1, 0},
        {"file", "Time", CatOp::Method, {""}, 0, 0},
        {"file", "~", CatOp::Method, {"s_pattern"}, 0, 0},
        {"file", "!~", CatOp::Method, {"s_pattern"}, 0, 0},
        {"file", "Sarray", CatOp::Method, {""}, 0, 0},
        {"file", "Type", CatOp::Method, {""}, 0, 0},
        {"file", "<", CatOp::Method, {"_object"}, 0, 0},
        {"file", ">", CatOp::Method, {"_object"}, 0, 0},
        {"file", "Position", CatOp::Method, {""}, 0, 0},
        {"file", "Size", CatOp::Method, {""}, 0, 0},
        {"file", "~file", CatOp::Method, {""}, 0, 0},
        {"file", "Crypt", CatOp::Method, {""}, 1, 0},
        {"vunsocket", "vunsocket", CatOp::Constructor, {""}, 0, 0},
        {"vunsocket", "~vunsocket", CatOp::Method, {""}, 0, 0},
        {"vunsocket", "Connect", CatOp::Method, {"s_address i_port"}, 0, 0},
        {"vunsocket", "Reconnect", CatOp::Method, {"s_address i_port s_session"}, 0, 0},
        {"vunsocket", "Disconnect", CatOp::Method, {""}, 0, 0},
        {"vunsocket", "Goodbye", CatOp::Method, {""}, 0, 0},
        {"vunsocket", "Send", CatOp::Method, {""}, 0, 0},
        {"vunsocket", "Receive", CatOp::Method, {"", "i_timeout"}, 0, 0},
        {"vunsocket", "State", CatOp::Method, {""}, 0, 0},
        {"vunsocket", "WaitReceive", CatOp::Method, {"_packetVar"}, 0, 0},
        {"vunsocket", "SetEncryptionOn", CatOp::Method, {"s_method s_key"}, 0, 0},
        {"vunsocket", "SetEncryptionOff", CatOp::Method, {""}, 0, 0},
        {"socket",
         "socket",
         CatOp::Constructor,
         {"", "s_host i_port", "s_host i_port i_timeout"},
         0,
         0},
        {"socket", "Connect", CatOp::Method, {"[l_wait=no]"}, 0, 0},
        {"socket", "Disconnect", CatOp::Method, {""}, 0, 0},
        {"socket", "Wait", CatOp::Method, {""}, 0, 0},
        {"socket", "Send", CatOp::Method, {"s_buf [f_fsend]"}, 0, 0},
        {"socket", "SendAndWait", CatOp::Method, {"s_buf [f_fsend]"}, 0, 0},
        {"socket", "Receive", CatOp::Method, {"[l_use_timeout=no] [f_frcv]"}, 0, 0},
        {"socket", "SendAndReceive", CatOp::Method, {"s_buf [f_fsend] [f_frcv]"}, 0, 0},
        {"socket", "~socket", CatOp::Method, {""}, 0, 0},
    };
    std::vector<const Callable*> script;
    // Becomes true at the first callable of "file" and stays true, so the callables of "vunsocket"
    // and "socket" are taken in too. This works because "FILE", the class before, has no callables
    // in the table.
    bool past = false;
    for (const Callable& c : view.callables) {
        past = past || c.owner == "file";
        if (past) script.push_back(&c);
    }
    ASSERT_EQ(script.size(), std::size(rows));
    for (size_t i = 0; i < script.size(); ++i) {
        const ScriptCallableRow& row = rows[i];
        const Callable& c = *script[i];
        SCOPED_TRACE(std::string(row.owner) + "." + row.name);
        EXPECT_EQ(c.owner, row.owner);
        EXPECT_EQ(c.name, row.name);
        EXPECT_EQ(c.op, row.op);
        EXPECT_EQ(c.templates, row.templates);
        // Here the ordinary methods also get their first template with the step that makes them,
        // unlike the methods of the built-in classes.
        EXPECT_TRUE(c.firstGiven);
        EXPECT_EQ(c.searchPaths, row.searchPaths);
        EXPECT_EQ(c.options, row.options);
    }
}

// The file methods that report through the shell restrict that search path
// to the name "error"; the constructor also searches its class option.
TEST(CatalogClassesTest, SearchPathsAndTheirNameRestrictions) {
    // Counts the SearchPath steps by path and checks the restriction on each. The constructor of
    // "file" accounts for two of them, "shell" and "file.options.mode".
    const CatTable table = classCatalogue();
    const ClassTableView view = readTable();
    std::map<std::string, int> byPath;
    int restricted = 0;
    for (int i = 0; i < table.count; ++i) {
        const CatEntry& e = table.entries[i];
        if (e.op != CatOp::SearchPath) continue;
        SCOPED_TRACE(e.name());
        ++byPath[e.name()];
        const bool shell = std::strcmp(e.name(), "shell") == 0;
        // The extra text of the step is the restriction: "error" for the path "shell" and null for
        // the others. Using str on both sides makes null a value that can be compared.
        EXPECT_EQ(str(e.extra()), shell ? std::string("error") : str(nullptr));
        if (shell) {
            ++restricted;
            EXPECT_STREQ(view.classes[view.classAt[i]]->name(), "file");
        }
    }
    const std::map<std::string, int> expected = {
        {"date.options", 2}, {"date.options.part", 1}, {"integer.options", 1}, {"real.options", 1},
        {"shell", 8},        {"file.options.mode", 1},
    };
    EXPECT_EQ(byPath, expected);
    // The eight are the callables of "file" that have a search path: the constructor, Open, Read,
    // Write, Seek, Delete, Close and Crypt.
    EXPECT_EQ(restricted, 8);
}

// Writes each option as "name=value" in table order. The first three belong to the constructor of
// "file", the next three to Open and the last two to Seek, so "append" is on by default in both of
// the first groups.
TEST(CatalogClassesTest, FileOptionsHoldLogicalDefaults) {
    const CatTable table = classCatalogue();
    std::vector<std::string> seen;
    for (int i = 0; i < table.count; ++i) {
        const CatEntry& e = table.entries[i];
        if (e.op != CatOp::Option) continue;
        EXPECT_EQ(e.value.kind, CatValueKind::Logical) << e.name();
        seen.push_back(std::string(e.name()) + "=" + std::to_string(e.value.integer));
    }
    const std::vector<std::string> expected = {"new=0",    "delete=0", "append=1", "new=0",
                                               "delete=0", "append=1", "end=0",    "line=0"};
    EXPECT_EQ(seen, expected);
}

// ---- the registration of the classes ----

Value* standIn(int, Value**, Interpreter*) { return nullptr; }
BuiltinHandler everyHandler(const char*) { return standIn; }

// Builds a shell by one of two bindings and offers lookups into it. Each test calls build first,
// since the lookups go through the shell it creates.
class ClassRegistrationTest : public ::testing::Test {
protected:
    // Runs before each test, and so before build creates a shell and registers classes that have
    // logical defaults.
    void SetUp() override { InitLogicalValues(); }

    // A new shell with the catalogue registered through `binding`; what
    // the registration writes to the console lands in `output`.
    void build(CatalogueBinding binding) {
        shell = std::make_unique<VUNShell>();
        // The hooks are installed before the registration starts, so that it runs with the class,
        // shell and console hooks in place.
        VunHooks& hooks = vunHooks();
        installShellClassHooks(hooks);
        installClassHooks(hooks);
        installShellHooks(hooks);
        installConsoleHooks(hooks);
        // Lives until the end of this method, so output gets what the registration writes and
        // nothing that a test causes later.
        ConsoleCapture capture(output);
        // With the program's own binding the catalogue is registered through addDefObjects, the
        // call that takes no binding. Another binding has to be handed to registerCatalogue
        // directly.
        if (binding == catalogueHandler)
            shell->objects->addDefObjects(nullptr, nullptr);
        else
            registerCatalogue(*shell, nullptr, nullptr, binding);
    }

    // Compares by identity, not by name, because a name may lead to another object: "null" finds
    // the reserved word and not the class.
    bool listed(Value* object) const {
        for (int i = 0; i < shell->objects->count; ++i)
            if (shell->objects->atObj(i) == object) return true;
        return false;
    }
    // The slot number is the type code, so classOf('s') gives the string class.
    ClassValue* classOf(int code) const { return shell->classes[code]; }
    // A constructor is kept as a method under the name of its class. The result is null if the
    // class is not found, if it has no such method, or if the method is of another type.
    BuildFunctionValue* constructor(const char* className) const {
        ClassValue* c = shell->getClassByName(className);
        return c != nullptr ? dynamic_cast<BuildFunctionValue*>(c->getMethod(className)) : nullptr;
    }
    Value* classOption(const char* className, const char* option) const {
        // The option name is copied so that getOptWord gets a writable buffer instead of the
        // caller's literal.
        std::string word = option;
        return shell->getClassByName(className)->getOptWord(word.data());
    }

    // Declared before the shell and therefore destroyed after it, since members go in reverse
    // order. What the guard does at its end happens when the shell is already gone.
    HooksGuard guard;
    std::unique_ptr<VUNShell> shell;
    std::string output;
};

// Looks each class up by its code and checks that the inserted ones, and only those, are in the
// shell's object list and have a plural object.
TEST_F(ClassRegistrationTest, EveryClassTakesTheSlotOfItsCodeAndTheInsertedOnesTheirPlurals) {
    build(catalogueHandler);
    EXPECT_EQ(output, "");
    for (const ClassRow& row : kClassRows) {
        SCOPED_TRACE(row.name);
        ClassValue* c = classOf(row.code);
        ASSERT_NE(c, nullptr);
        EXPECT_STREQ(c->name.cs(), row.name);
        EXPECT_STREQ(c->shortName, row.shortName);
        EXPECT_EQ(c->typeCode, row.code);
        EXPECT_EQ(listed(c), row.inserted);
        // The plural is the class name with a capital first letter, so "integer" gives "Integer".
        // The cast is needed because toupper is only defined for values in the range of unsigned
        // char.
        std::string plural = row.name;
        plural[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(plural[0])));
        VunObjectValue* p = shell->objects->atObj(plural.c_str(), false);
        // For a class that is not inserted, both outcomes are accepted that mean "no plural": no
        // object under that name, or one that isn't a plural.
        EXPECT_EQ(p != nullptr && p->isPlural(), row.inserted);
    }
    // The reserved word keeps the name "null"; the class is reached by code.
    EXPECT_NE(shell->objects->atObj("null", false), classOf('0'));
    int classes = 0;
    // Counts the filled slots over the whole range, so a class registered under an unexpected code
    // is noticed as well.
    for (int code = 0; code < VUNShell::kClassCount; ++code) classes += classOf(code) != nullptr;
    // The 44 classes of the value types and the 4 script-like classes.
    EXPECT_EQ(classes, 48);
}

// The two shared short names show the rule. "dtf" belongs to dbtable with code 'B' (66) and
// dbtablefield with 'b' (98), and "." to index with '.' (46) and range with ':' (58); the lower
// code is found each time.
TEST_F(ClassRegistrationTest, ShortNamesSharedByTwoClassesFindTheLowerCode) {
    build(catalogueHandler);
    const struct {
        const char* shortName;
        const char* found;
    } rows[] = {{"dtf", "dbtable"}, {".", "index"}, {"int", "integer"},
                {"u", "unknown"},   {"0", "null"},  {"srv", "sparseRVector"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shortName);
        ClassValue* c = shell->getClassByShortName(row.shortName);
        ASSERT_NE(c, nullptr);
        EXPECT_STREQ(c->name.cs(), row.found);
    }
}

// Class options come from steps without a handler, so they exist whether or not the class gets its
// constructor.
TEST_F(ClassRegistrationTest, ClassOptionsAreMadeEvenWithoutConstructors) {
    build(catalogueHandler);
    const struct {
        VType type;
        const char* format;
    } formats[] = {{VTInteger, "%d"},   {VTReal, "%f"},     {VTRarray, ""},
                   {VTIarray, ""},      {VTMatrix, ""},     {VTDate, "%MM/%DD/%Y"},
                   {VTString, nullptr}, {VTSarray, nullptr}};
    for (const auto& row : formats) {
        SCOPED_TRACE(static_cast<int>(row.type));
        // The null and the empty format differ: rarray has the option with an empty text, while
        // string and sarray have no format option and give null.
        EXPECT_EQ(str(shell->getClassFormat(row.type)), str(row.format));
    }
    auto* style = dynamic_cast<PreferenceValue*>(classOption("table", "style"));
    ASSERT_NE(style, nullptr);
    // Eleven choices, numbered 0 to 10, which is why choice 10 below is the last one, "tex".
    EXPECT_EQ(style->choiceCount(), 11);
    EXPECT_EQ(style->current(), 0);
    EXPECT_STREQ(style->choiceName(0).cs(), "default");
    EXPECT_STREQ(style->choiceName(10).cs(), "tex");
    // The same preference is the "style" option of the command show, whose
    // options collection gives its items its own flags (user-deletable).
    EXPECT_EQ(style->flags(), PreferenceValue("a|b", 0, 8, nullptr).flags() | kFlagUserDelete);
    auto* delimiter = dynamic_cast<StringValue*>(classOption("table", "csv_delimiter"));
    ASSERT_NE(delimiter, nullptr);
    EXPECT_STREQ(delimiter->text().cs(), ",");
    auto* part = dynamic_cast<PreferenceValue*>(classOption("date", "part"));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->choiceCount(), 6);
    // The table gives 2 as the current choice, which counted from 0 in
    // "year|month|day|hour|min|sec" is "day".
    EXPECT_STREQ(part->choiceName(part->current()).cs(), "day");
}

// Counts the members of each class with the program's own handlers. An entry whose handler is not
// found makes no member, so the sets below must grow when a handler is added for a class that has
// none yet.
TEST_F(ClassRegistrationTest, NoConstructorOrMethodIsMadeWithoutItsHandler) {
    build(catalogueHandler);
    // The handlers the program has: the constructors of "iarray",
    // "rarray", "sarray", "larray", "logical", "collection", "selection",
    // "table", "array", "function", "matrix", "date", "infint" and the two
    // sparse vectors, the text pictures, query text and date texts of
    // "string", the element methods of the array classes and the ten methods
    // of each sparse vector, the constructors of "dbtable" and "database"
    // and the four transaction methods of "database"; every other class
    // has no member.
    const std::set<std::string> withConstructor = {
        "string", "iarray", "rarray", "sarray", "larray", "logical", "collection", "selection",
        "function", "table", "array", "matrix", "date", "infint", "sparseIVector", "sparseRVector",
        // the scalar and object classes
        "globalvariable", "localvariable", "range", "char", "link", "folder", "unknown", "null",
        "rword", "integer", "long", "real", "class", "blob", "preference",
        // the SQL classes
        "dbtable", "database"};
    // The typed arrays count the four methods of basearray as members of their own, although the
    // table makes them only once, for basearray.
    const std::set<std::string> withArrayMethods = {"basearray", "rarray", "iarray",
                                                    "sarray",    "larray", "array"};
    const std::set<std::string> withSparseMethods = {"sparseIVector", "sparseRVector"};
    for (const ClassRow& row : kClassRows) {
        SCOPED_TRACE(row.name);
        ClassValue* cls = classOf(row.code);
        const bool constructor = withConstructor.count(row.name) != 0;
        // The expected size is the methods plus one for a constructor: 4 + 1 for rarray, 4 + 0 for
        // basearray, 10 + 1 for each sparse vector, 4 + 1 for database, and 0 + 1 for integer.
        const int methods = withArrayMethods.count(row.name) != 0    ? 4
                            : withSparseMethods.count(row.name) != 0 ? 10
                            : std::string(row.name) == "database"    ? 4
                                                                     : 0;
        EXPECT_EQ(cls->members()->size(0, 0), methods + (constructor ? 1 : 0));
        EXPECT_EQ(cls->getConstructor() != nullptr, constructor);
    }
}

// Checks that the methods given to basearray can be found on each class that names it as its base,
// and on basearray itself.
TEST_F(ClassRegistrationTest, WithEveryHandlerTheTypedArraysStartWithTheBaseArrayMethods) {
    build(everyHandler);
    for (const char* name : {"rarray", "iarray", "sarray", "larray", "array", "basearray"}) {
        for (const char* method : {"Each", "Collect", "Filter", "Insert"}) {
            SCOPED_TRACE(std::string(name) + "." + method);
            Value* m = shell->getClassByName(name)->getMethod(method);
            ASSERT_NE(m, nullptr);
            // Requires all bits of the mask to be set and leaves the others open, so further flags
            // on these methods don't matter.
            EXPECT_EQ(m->flags() & 0x400d, 0x400du);
        }
    }
    // The counterexamples: logical has no base and so gets no "Each", and basearray has no
    // constructor, so its own name finds no method.
    EXPECT_EQ(shell->getClassByName("logical")->getMethod("Each"), nullptr);
    EXPECT_EQ(shell->getClassByName("basearray")->getMethod("basearray"), nullptr);
    EXPECT_NE(constructor("rarray"), nullptr);
}

// Each template that waits for a later class gets that class as the type of
// its parameter once it is made.
TEST_F(ClassRegistrationTest, WithEveryHandlerLateTemplatesNameTheirClasses) {
    // Uses the binding that supplies every handler, so that each constructor looked up below
    // exists.
    build(everyHandler);
    // Every template finds its classes: registration says nothing.
    EXPECT_EQ(output, "");
    const struct {
        const char* owner;
        const char* text;
        // The index of the parameter to check, or -1 for the row whose only parameter has a
        // default.
        int parameter;
        int code;
    } rows[] = {
        {"integer", "s_ i_base", 0, 's'},       {"string", "c_ w_=url", 0, 'c'},
        {"string", "M_ [s_translate]", 0, 'M'}, {"string", "d_ w_format", 0, 'd'},
        {"sparseRVector", "siv_v", 0, ','},     {"class", "[s_name='']", -1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        BuildFunctionValue* f = constructor(row.owner);
        ASSERT_NE(f, nullptr);
        const FuncTemplate* found = nullptr;
        // The overload is found by its template text, as the place in the list depends on how many
        // templates were added before the late ones.
        for (int i = 0; i < f->overloads().count; ++i)
            if (std::strcmp(f->overloads().record(i)->text.cs(), row.text) == 0)
                found = f->overloads().record(i);
        ASSERT_NE(found, nullptr);
        if (row.parameter >= 0) {
            // The type must be the class object from the slot itself, not merely one of the same
            // name. For "siv_v" this is the class at ',', which did not exist yet when the
            // sparseRVector constructor was made.
            EXPECT_EQ(found->types[row.parameter], classOf(row.code));
        } else {
            // A parameter with a default holds the default.
            auto* def = dynamic_cast<StringValue*>(found->types[0]);
            ASSERT_NE(def, nullptr);
            EXPECT_STREQ(def->text().cs(), "");
        }
    }
    BuildFunctionValue* string = constructor("string");
    // The same numbers as in the table, now asked of the finished constructors. "standard" shows
    // that a word registered late, by naming its class, also reaches the right one.
    EXPECT_EQ(string->isLocalRword("url"), 455);
    EXPECT_EQ(string->isLocalRword("standard"), 490);
    EXPECT_EQ(constructor("array")->isLocalRword("default"), 453);
    EXPECT_EQ(constructor("collection")->isLocalRword("crypt"), 400);
    EXPECT_EQ(constructor("table")->isLocalRword("crypt"), 400);
}

}  // namespace
