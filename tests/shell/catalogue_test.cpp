// The built-in catalogue: the counts and numbering its tables hold, the
// objects the registration makes from them (those whose handlers exist, in
// table order), and the system settings with their start-up defaults.
#include "shell/catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <cctype>
#include <map>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "arrays/basearrayvalues.h"
#include "arrays/collectionvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/date_misc.h"
#include "base/hooks.h"
#include "io/vunfile.h"
#include "shell/catalogsteps.h"
#include "shell/commands.h"
#include "shell/vunsh.h"
#include "values/classvalues.h"
#include "values/foldervalue.h"
#include "values/intvalues.h"
#include "values/preferencevalue.h"
#include "values/rwords.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"

namespace catalogue_test {

namespace {

// ---- reading the tables ----

std::vector<CatTable> allTables() {
    return {classCatalogue(), settingsCatalogue(), functionCatalogue(), commandCatalogue()};
}

// True once every table has been written (the exact counts need all four).
bool allTablesPresent() {
    for (const CatTable& table : allTables())
        if (table.count == 0) return false;
    return true;
}

std::vector<std::string> splitAt(const char* text, char separator) {
    std::vector<std::string> parts;
    if (text == nullptr) return parts;
    std::string piece;
    for (const char* p = text;; ++p) {
        if (*p == separator || *p == '\0') {
            if (!piece.empty()) parts.push_back(piece);
            piece.clear();
            if (*p == '\0') break;
        } else {
            piece += *p;
        }
    }
    return parts;
}

// A stand-in for every handler of the tables.
Value* standIn(int, Value**, Interpreter*) { return nullptr; }
BuiltinHandler everyHandler(const char*) { return standIn; }

// The handlers the registration binds.
CatalogueBinding binding = catalogueHandler;

bool bound(const char* handler) { return handler != nullptr && binding(handler) != nullptr; }

// Whether the callable of `table.entries[at]` is made: always-made, or one
// of its templates (its own, those up to the next making step, a late one
// of its class) has a handler.
bool callableMade(const CatTable& table, int at, const char* className) {
    const CatEntry& step = table.entries[at];
    if ((step.bits & cat::kAlwaysMade) != 0) return true;
    const bool ownTemplate = step.op != CatOp::DeclaredFunction &&
                             step.op != CatOp::DeclaredCommand &&
                             (step.text() != nullptr || step.op == CatOp::OptionsChange ||
                              step.op == CatOp::ClassChange || step.op == CatOp::VariableChange);
    if (ownTemplate && bound(step.handler())) return true;
    for (int i = at + 1; i < table.count && !catMakes(table.entries[i].op); ++i)
        if (table.entries[i].op == CatOp::Template && bound(table.entries[i].handler()))
            return true;
    if (step.op != CatOp::Constructor) return false;
    const CatTable classes = classCatalogue();
    for (int i = 0; i < classes.count; ++i) {
        const CatEntry& late = classes.entries[i];
        if (late.op == CatOp::LateTemplate && std::strcmp(late.name(), className) == 0 &&
            bound(late.handler()))
            return true;
    }
    return false;
}

// The name a declaration text gives: its first token.
std::string declaredName(const char* text) {
    std::string name;
    for (const char* p = text; *p != '\0' && *p != ' ' && *p != '{'; ++p) name += *p;
    return name;
}

// The number of option=default pairs in the braces of a declaration.
int declaredOptions(const char* text) {
    const char* brace = std::strchr(text, '{');
    if (brace == nullptr) return 0;
    int n = 0;
    bool quoted = false;
    char quote = 0;
    for (const char* p = brace; *p != '\0' && *p != '}'; ++p) {
        if (quoted) {
            if (*p == quote) quoted = false;
        } else if (*p == '\'' || *p == '"') {
            quoted = true;
            quote = *p;
        } else if (*p == '=') {
            ++n;
        }
    }
    return n;
}

struct Counts {
    int classes = 0, scriptClasses = 0;
    int globalFunctions = 0, shellFunctions = 0, methods = 0, classMethods = 0, changes = 0;
    int commands = 0;
    int addedTemplates = 0, constructorTemplates = 0;
    int wordRegistrations = 0;
    std::map<std::string, std::set<long>> numbersOfWord;
    std::map<long, std::set<std::string>> wordsOfNumber;
    int declarationOptions = 0, directOptions = 0;
    int searchPaths = 0, folders = 0, variables = 0, preferences = 0;
};

void countValue(const CatValue& value, Counts& c) {
    if (value.kind == CatValueKind::Preference || value.kind == CatValueKind::ErrorAction)
        ++c.preferences;
}

void countWords(const CatEntry& step, Counts& c) {
    ++c.wordRegistrations;
    const std::vector<std::string> words = splitAt(step.name(), ' ');
    const std::vector<std::string> numbers = splitAt(step.extra(), ' ');
    EXPECT_EQ(words.size(), numbers.size()) << step.name();
    for (size_t k = 0; k < words.size() && k < numbers.size(); ++k) {
        const long number = std::stol(numbers[k]);
        c.numbersOfWord[words[k]].insert(number);
        c.wordsOfNumber[number].insert(words[k]);
    }
}

void countStep(const CatEntry& step, Counts& c) {
    const bool ownTemplate = step.text() != nullptr;
    switch (step.op) {
    case CatOp::Class: ++c.classes; break;
    case CatOp::ScriptClass: ++c.scriptClasses; break;
    case CatOp::Constructor:
    case CatOp::Method:
        ++c.methods;
        c.constructorTemplates += ownTemplate;
        break;
    case CatOp::ClassMethod:
        ++c.classMethods;
        c.constructorTemplates += ownTemplate;
        break;
    case CatOp::Function:
        ++((step.bits & cat::kInShell) != 0 ? c.shellFunctions : c.globalFunctions);
        c.constructorTemplates += ownTemplate;
        break;
    case CatOp::DeclaredFunction:
        ++c.globalFunctions;
        c.declarationOptions += declaredOptions(step.text());
        break;
    case CatOp::Command:
        ++c.commands;
        c.constructorTemplates += ownTemplate;
        break;
    case CatOp::DeclaredCommand:
        ++c.commands;
        c.declarationOptions += declaredOptions(step.text());
        break;
    case CatOp::OptionsChange:
    case CatOp::ClassChange:
    case CatOp::VariableChange:
        // Made with the empty template in the constructor.
        ++c.changes;
        ++c.constructorTemplates;
        break;
    case CatOp::Folder: ++c.folders; break;
    case CatOp::Variable:
    case CatOp::Switch:
        ++c.variables;
        countValue(step.value, c);
        break;
    case CatOp::Template:
    case CatOp::LateTemplate: ++c.addedTemplates; break;
    case CatOp::LocalWords: countWords(step, c); break;
    case CatOp::SearchPath:
        c.searchPaths += static_cast<int>(splitAt(step.name(), ' ').size());
        break;
    case CatOp::Option:
    case CatOp::ClassOption:
        ++c.directOptions;
        countValue(step.value, c);
        break;
    case CatOp::Field: countValue(step.value, c); break;
    case CatOp::Flags:
    case CatOp::Reorder:
    case CatOp::HereDoc:
    case CatOp::Changes: break;
    }
}

Counts countTables() {
    Counts c;
    for (const CatTable& table : allTables())
        for (int i = 0; i < table.count; ++i) countStep(table.entries[i], c);
    return c;
}

// ---- the tables ----

TEST(CatalogueTablesTest, SettingsTableHoldsTheFoldersVariablesAndShellFunctions) {
    Counts c;
    const CatTable settings = settingsCatalogue();
    for (int i = 0; i < settings.count; ++i) countStep(settings.entries[i], c);
    EXPECT_EQ(c.folders, 4);  // "math" is made among the functions
    EXPECT_EQ(c.variables, 24);
    EXPECT_EQ(c.shellFunctions, 2);
    EXPECT_EQ(c.changes, 1);
    EXPECT_EQ(c.preferences, 1);
}

TEST(CatalogueTablesTest, EveryCountOfTheCatalogueHolds) {
    if (!allTablesPresent()) GTEST_SKIP() << "not every catalogue table is written yet";
    const Counts c = countTables();
    const struct {
        const char* what;
        int counted;
        int expected;
    } rows[] = {
        {"class objects", c.classes, 44},
        {"script-like classes", c.scriptClasses, 4},
        {"global functions", c.globalFunctions, 125},
        {"functions of the folder shell", c.shellFunctions, 2},
        {"constructors and methods", c.methods, 100},
        {"class methods", c.classMethods, 2},
        {"change functions", c.changes, 3},
        {"function objects",
         c.globalFunctions + c.shellFunctions + c.methods + c.classMethods + c.changes, 232},
        {"commands", c.commands, 28},
        {"templates added", c.addedTemplates, 423},
        {"templates in constructors", c.constructorTemplates, 109},
        {"templates", c.addedTemplates + c.constructorTemplates, 532},
        // One registration per word list of a callable, two for the string
        // constructor (its words come at two places): 36 lists in all.
        {"local word registrations", c.wordRegistrations, 36},
        {"distinct local words", static_cast<int>(c.numbersOfWord.size()), 64},
        {"options of declarations", c.declarationOptions, 47},
        {"options added directly", c.directOptions, 33},
        {"search paths", c.searchPaths, 28},
        {"folders", c.folders, 5},
        {"variables", c.variables, 24},
        {"preferences", c.preferences, 7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.counted, row.expected);
    }
}

TEST(CatalogueTablesTest, EveryLocalWordHasOneNumberAndEveryNumberOneWord) {
    const Counts c = countTables();
    for (const auto& [word, numbers] : c.numbersOfWord) {
        SCOPED_TRACE(word);
        EXPECT_EQ(numbers.size(), 1u);
    }
    for (const auto& [number, words] : c.wordsOfNumber) {
        SCOPED_TRACE(number);
        EXPECT_EQ(words.size(), 1u);
    }
    // Numbers past the 44 reserved words of the language.
    if (!c.wordsOfNumber.empty()) {
        EXPECT_GE(c.wordsOfNumber.begin()->first, 400);
    }
}

TEST(CatalogueTablesTest, StepsAfterTheFirstScriptLikeClassAreAllOfScriptLikeClasses) {
    const CatTable classes = classCatalogue();
    int i = 0;
    while (i < classes.count && classes.entries[i].op != CatOp::ScriptClass) ++i;
    for (; i < classes.count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(classes.entries[i].op, CatOp::Class);
    }
}

// A small table packed as the catalogue's tables are: every text reads back
// as spelled (null stays null, the empty text stays empty), the values keep
// their numbers, and every text lies inside the packed object itself, after
// its rows: the table holds no address, so it needs no relocation at start.
namespace packed {
using namespace cat;
constexpr CatStep kSteps[] = {
    function("First", "s_ [i_n=1]", "fFirst", kAlwaysMade),
    templ("", "fEmpty", kExact),
    option("sep", text("")),
    option("choice", preference("a|b", 1, 5)),
    localWords("one two", "401 402", "owner"),
    reorder(),
    variable("v", real(-2.5), kFlags13, ShellRef::TranslateStringVar),
};
constexpr CatPack<std::size(kSteps), poolSize(kSteps)> kPacked{kSteps};
}  // namespace packed

TEST(CatalogueTablesTest, PackedTablesKeepEveryTextInsideThemselves) {
    struct Row {
        CatOp op;
        const char* name;
        const char* text;
        const char* extra;
        const char* handler;
        const char* valueText;
        unsigned bits;
    };
    const Row rows[] = {
        {CatOp::Function, "First", "s_ [i_n=1]", nullptr, "fFirst", nullptr, cat::kAlwaysMade},
        {CatOp::Template, nullptr, "", nullptr, "fEmpty", nullptr, cat::kExact},
        {CatOp::Option, "sep", nullptr, nullptr, nullptr, "", 0},
        {CatOp::Option, "choice", nullptr, nullptr, nullptr, "a|b", 0},
        {CatOp::LocalWords, "one two", "owner", "401 402", nullptr, nullptr, 0},
        {CatOp::Reorder, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
        {CatOp::Variable, "v", nullptr, nullptr, nullptr, nullptr, cat::kFlags13},
    };
    const CatTable table = packed::kPacked.table();
    ASSERT_EQ(table.count, static_cast<int>(std::size(rows)));
    const char* begin = reinterpret_cast<const char*>(&packed::kPacked);
    const char* rowsEnd = reinterpret_cast<const char*>(table.entries + table.count);
    const char* end = begin + sizeof packed::kPacked;
    // "<null>" for null, so that a null read back as "" (or the reverse) fails.
    auto spelled = [&](const char* text) {
        if (text == nullptr) return std::string("<null>");
        EXPECT_TRUE(text >= rowsEnd && text < end) << text;
        return std::string(text);
    };
    auto same = [](const char* text) {
        return text == nullptr ? std::string("<null>") : std::string(text);
    };
    for (int i = 0; i < table.count; ++i) {
        SCOPED_TRACE(i);
        const CatEntry& e = table.entries[i];
        const Row& row = rows[i];
        EXPECT_EQ(e.op, row.op);
        EXPECT_EQ(spelled(e.name()), same(row.name));
        EXPECT_EQ(spelled(e.text()), same(row.text));
        EXPECT_EQ(spelled(e.extra()), same(row.extra));
        EXPECT_EQ(spelled(e.handler()), same(row.handler));
        EXPECT_EQ(spelled(e.value.text()), same(row.valueText));
        EXPECT_EQ(e.bits, row.bits);
    }
    EXPECT_EQ(table.entries[3].value.kind, CatValueKind::Preference);
    EXPECT_EQ(table.entries[3].value.integer, 1);
    EXPECT_EQ(table.entries[3].value.flags, 5u);
    EXPECT_EQ(table.entries[6].value.kind, CatValueKind::Real);
    EXPECT_DOUBLE_EQ(table.entries[6].value.real, -2.5);
    EXPECT_EQ(table.entries[6].ref, ShellRef::TranslateStringVar);
    // The pool holds each text once with its end byte, nothing more.
    EXPECT_EQ(
        sizeof packed::kPacked.pool,
        std::string("First s_ [i_n=1] fFirst  fEmpty sep  choice a|b one two owner 401 402 v ")
            .size());
}

TEST(CatalogueTablesTest, HandlerRegistryBindsOnlyWhatExists) {
    EXPECT_EQ(catalogueHandler("cmdQuit"), &cmdQuit);
    EXPECT_EQ(catalogueHandler("InitRandomSeedOnChange"), &InitRandomSeedOnChange);
    EXPECT_EQ(catalogueHandler("cmdShow"), &cmdShow);
    const char* unbound[] = {"cmdquit", "cmdQuitX", "", "fOrd", "cmdShowX", "zzz", "A"};
    for (const char* name : unbound) {
        SCOPED_TRACE(name);
        EXPECT_EQ(catalogueHandler(name), nullptr);
    }
    EXPECT_EQ(catalogueHandler(nullptr), nullptr);
}

// Each row of the tables knows its handler's place among the program's
// handlers from the compiler; that place binds exactly what the name binds,
// and a name the program has no handler for has none.
TEST(CatalogueTablesTest, HandlerRowsFoundAtCompileTimeBindWhatTheNamesBind) {
    int withRow = 0;
    int withoutRow = 0;
    for (const CatTable& table : allTables())
        for (int i = 0; i < table.count; ++i) {
            const CatEntry& e = table.entries[i];
            SCOPED_TRACE(e.handler() != nullptr ? e.handler() : "<no handler>");
            const BuiltinHandler byName = catalogueHandler(e.handler());
            EXPECT_EQ(catalogueHandlerAt(e.handlerRow), byName);
            EXPECT_EQ(e.handlerRow != 0, byName != nullptr);
            if (e.handler() != nullptr) ++(e.handlerRow != 0 ? withRow : withoutRow);
        }
    EXPECT_GT(withRow, 400);
    EXPECT_GT(withoutRow, 0) << "the tables name handlers the program does not have";
    EXPECT_EQ(catalogueHandlerAt(0), nullptr);
    EXPECT_EQ(catalogueHandlerAt(-1), nullptr);
    EXPECT_EQ(catalogueHandlerAt(1 << 15), nullptr);
    EXPECT_EQ(packed::kPacked.entries[0].handlerRow, 0) << "fFirst is no handler of the program";
}

// The look-up goes by the text, not by where it is stored: a name of the
// tables read from a copy binds the same handler as the table's own text,
// and a name one byte longer or shorter binds none of its own. The first
// and last rows of the handler table bind as well.
TEST(CatalogueTablesTest, HandlerLookUpGoesByTheText) {
    EXPECT_EQ(catalogueHandler(std::string("InitRandomSeedOnChange").c_str()),
              &InitRandomSeedOnChange);
    EXPECT_NE(catalogueHandler(std::string("f_Socket").c_str()), nullptr);
    int bound = 0;
    for (const CatTable& table : allTables())
        for (int i = 0; i < table.count; ++i) {
            const char* handler = table.entries[i].handler();
            if (handler == nullptr) continue;
            SCOPED_TRACE(handler);
            const BuiltinHandler found = catalogueHandler(handler);
            EXPECT_EQ(catalogueHandler(std::string(handler).c_str()), found);
            if (found == nullptr) continue;
            ++bound;
            const std::string longer = std::string(handler) + "_";
            const BuiltinHandler other = catalogueHandler(longer.c_str());
            EXPECT_TRUE(other == nullptr || other != found);
        }
    EXPECT_GT(bound, 400);
}

TEST(CatalogueTablesTest, EveryNamedHandlerOfTheTablesIsATextOfAnIdentifier) {
    for (const CatTable& table : allTables())
        for (int i = 0; i < table.count; ++i) {
            const char* handler = table.entries[i].handler();
            if (handler == nullptr) continue;
            SCOPED_TRACE(handler);
            ASSERT_NE(handler[0], '\0');
            for (const char* p = handler; *p != '\0'; ++p)
                EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(*p)) || *p == '_');
        }
}

// ---- the registration ----

// Whether `part` is `whole` with entries left out, the rest in order.
bool inOrderWithin(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    std::size_t at = 0;
    for (const std::string& name : part) {
        while (at < whole.size() && whole[at] != name) ++at;
        if (at == whole.size()) return false;
        ++at;
    }
    return true;
}

// The entries of `whole` missing from `part` (both in table order).
std::vector<std::string> missingFrom(const std::vector<std::string>& part,
                                     const std::vector<std::string>& whole) {
    std::vector<std::string> missing;
    std::size_t at = 0;
    for (const std::string& name : whole) {
        if (at < part.size() && part[at] == name)
            ++at;
        else
            missing.push_back(name);
    }
    return missing;
}

class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override { InitLogicalValues(); }

    // A shell with `options` set before its catalogue is registered.
    void build(unsigned options, StringArray* programArgs = nullptr,
               StringArray* scriptArgs = nullptr) {
        shell = std::make_unique<VUNShell>();
        VunHooks& hooks = vunHooks();
        installShellClassHooks(hooks);
        installClassHooks(hooks);
        installShellHooks(hooks);
        shell->options = options;
        if (binding == catalogueHandler)
            shell->objects->addDefObjects(programArgs, scriptArgs);
        else
            registerCatalogue(*shell, programArgs, scriptArgs, binding);
    }

    FolderValue* folder(const char* name) {
        return dynamic_cast<FolderValue*>(shell->objects->atObj(name, false));
    }
    // The value of the variable at the dotted `path`.
    Value* valueAt(const char* path) {
        VunObjectValue* object = shell->objects->existObject(path, true);
        return object != nullptr ? object->getValue(nullptr) : nullptr;
    }
    std::string textAt(const char* path) {
        auto* s = dynamic_cast<StringValue*>(valueAt(path));
        return s != nullptr ? std::string(s->text().cs()) : std::string("<no string>");
    }
    // The names of the objects of `table`'s list, plural entries left out.
    static std::vector<std::string> listed(IndexedVunObjects* table) {
        table->complete();
        std::vector<std::string> names;
        for (int i = 0; i < table->count; ++i) {
            VunObjectValue* object = table->atObj(i);
            if (!object->isPlural()) names.emplace_back(object->name.cs());
        }
        return names;
    }

    // The names of `table`'s list as it stands (nothing waiting made first),
    // plural entries left out.
    static std::vector<std::string> listedAsIs(IndexedVunObjects* table) {
        std::vector<std::string> names;
        for (int i = 0; i < table->count; ++i) {
            VunObjectValue* object = table->atObj(i);
            if (!object->isPlural()) names.emplace_back(object->name.cs());
        }
        return names;
    }

    // The waiting built-ins whose name is their own: not also the plural of
    // a class (filed first, it keeps the name, as it does at start).
    std::vector<std::string> waitingOwnNames(const std::vector<std::string>& expected) {
        std::vector<std::string> own;
        for (const std::string& name : missingFrom(listedAsIs(shell->objects), expected)) {
            std::string singular = name;
            singular[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
            if (singular == name || shell->getClassByName(singular.c_str()) == nullptr)
                own.push_back(name);
        }
        return own;
    }

    HooksGuard guard;
    std::unique_ptr<VUNShell> shell;
};

// What the tables make: the names each table's list receives, in order.
struct Expected {
    std::vector<std::string> global;
    std::map<std::string, std::vector<std::string>> folders;
    std::vector<std::pair<std::string, std::string>> methods;  // class, method
    std::vector<std::pair<std::string, std::string>> notMade;  // class, method
};

void expectFromTable(const CatTable& table, int end, Expected& e, int start = 0) {
    std::string className;
    for (int i = start; i < end; ++i) {
        const CatEntry& step = table.entries[i];
        if (step.op == CatOp::Class || step.op == CatOp::ScriptClass) {
            className = step.name();
            if ((step.bits & cat::kInTable) != 0) e.global.push_back(step.name());
            continue;
        }
        const bool made = !catMakesCallable(step.op) || callableMade(table, i, className.c_str());
        switch (step.op) {
        case CatOp::Constructor:
        case CatOp::Method: {
            const std::string method = step.op == CatOp::Constructor ? className : step.name();
            (made ? e.methods : e.notMade).emplace_back(className, method);
            break;
        }
        case CatOp::Function:
            if (!made) break;
            if ((step.bits & cat::kInShell) != 0)
                e.folders["shell"].push_back(step.name());
            else
                e.global.push_back(step.name());
            break;
        case CatOp::DeclaredFunction:
        case CatOp::DeclaredCommand:
            if (made) e.global.push_back(declaredName(step.text()));
            break;
        case CatOp::Command:
            if (made) e.global.push_back(step.name());
            break;
        case CatOp::Folder: e.global.push_back(step.name()); break;
        case CatOp::Variable:
        case CatOp::Switch: {
            const char* dot = std::strrchr(step.name(), '.');
            if (dot == nullptr)
                e.global.push_back(step.name());
            else
                e.folders[std::string(step.name(), dot - step.name())].push_back(dot + 1);
            break;
        }
        default: break;
        }
    }
}

Expected expectedObjects() {
    Expected e;
    for (int i = 0; i < kRwdStrCount - 1; ++i) e.global.push_back(rwdStr[i]);
    const CatTable classes = classCatalogue();
    int scriptStart = 0;
    while (scriptStart < classes.count && classes.entries[scriptStart].op != CatOp::ScriptClass)
        ++scriptStart;
    expectFromTable(classes, scriptStart, e);
    for (const CatTable& table : {settingsCatalogue(), functionCatalogue(), commandCatalogue()})
        expectFromTable(table, table.count, e);
    // The script-like classes come after the commands.
    expectFromTable(classes, classes.count, e, scriptStart);
    return e;
}

TEST_F(CatalogueTest, ObjectsMadeAreTheRowsWithHandlersInTableOrder) {
    build(0);
    const Expected e = expectedObjects();
    EXPECT_EQ(listed(shell->objects), e.global);
    for (const auto& [name, objects] : e.folders) {
        SCOPED_TRACE(name);
        FolderValue* f = folder(name.c_str());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(listed(f->table), objects);
    }
    for (const auto& [cls, method] : e.methods) {
        SCOPED_TRACE(cls + "." + method);
        ClassValue* c = shell->getClassByName(cls.c_str());
        ASSERT_NE(c, nullptr);
        Value* m = c->getMethod(method.c_str());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->flags() & 0x400d, 0x400du);
    }
    for (const auto& [cls, method] : e.notMade) {
        SCOPED_TRACE(cls + "." + method);
        ClassValue* c = shell->getClassByName(cls.c_str());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->getMethod(method.c_str()), nullptr);
    }
}

// The registration with every handler of the tables bound.
class FullCatalogueTest : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        binding = everyHandler;
        build(0);
    }
    void TearDown() override { binding = catalogueHandler; }

    BuildFunctionValue* callable(const char* name) {
        return dynamic_cast<BuildFunctionValue*>(shell->objects->atObj(name, false));
    }
    BuildFunctionValue* constructor(const char* className) {
        ClassValue* c = shell->getClassByName(className);
        return c != nullptr ? dynamic_cast<BuildFunctionValue*>(c->getMethod(className)) : nullptr;
    }
    // The registered template texts of `f`, in order.
    static std::vector<std::string> texts(BuildFunctionValue* f) {
        std::vector<std::string> out;
        for (int i = 0; i < f->overloads().count; ++i)
            if (!f->overloads().record(i)->text.isEmpty() || f->overloads().record(i)->nParams == 0)
                out.emplace_back(f->overloads().record(i)->text.cs());
        return out;
    }
};

TEST_F(FullCatalogueTest, EveryRowIsMadeInTableOrder) {
    const Expected e = expectedObjects();
    EXPECT_EQ(listed(shell->objects), e.global);
    EXPECT_TRUE(e.notMade.empty());
    int functions = 0, commands = 0;
    for (int i = 0; i < shell->objects->count; ++i) {
        const VType type = shell->objects->atObj(i)->type();
        functions += type == VTFunction;
        commands += type == VTCommand;
    }
    if (!allTablesPresent()) return;
    // Functions made from declarations are inserted once, by the declaration.
    const std::vector<std::string> names = listed(shell->objects);
    for (const char* declared : {"Group", "Ask", "Match", "Replace", "Split", "Sprintf"}) {
        SCOPED_TRACE(declared);
        EXPECT_EQ(std::count(names.begin(), names.end(), declared), 1);
    }
    EXPECT_EQ(functions, 125);
    EXPECT_EQ(commands, 28);
    EXPECT_EQ(folder("shell")->table->count - 11, 2);  // 11 settings, 2 functions
    int methods = 0;
    for (int code = 0; code < VUNShell::kClassCount; ++code)
        if (shell->classes[code] != nullptr) methods += shell->classes[code]->members()->size(0, 0);
    // The built-in classes' 61, the 4 methods of "basearray" that each of
    // its 5 derived classes starts with, and the members of the script-like
    // classes: "FILE" 3 (its own constructor adds them), "file" 18,
    // "vunsocket" 12 and "socket" 9.
    EXPECT_EQ(methods, 61 + 4 * 5 + 3 + 18 + 12 + 9);
}

// The members of `cls` as a list shows them: each member's name, flags,
// local words, search paths and the texts of its templates, in list order.
std::vector<std::string> describeMembers(ClassValue* cls) {
    std::vector<std::string> lines;
    CollectionValue* members = cls->members();
    for (int i = 0, n = members->size(0, -1); i < n; ++i) {
        std::string line = members->nameAt(i);
        Value* member = members->item(i);
        line += " flags " + std::to_string(member->flags());
        if (auto* f = dynamic_cast<BuildFunctionValue*>(member)) {
            for (int id : f->localRwords) line += " w" + std::to_string(id);
            line += " paths " + std::to_string(f->searchPaths.size());
            for (int r = 0; r < f->overloads().count; ++r)
                line += " [" + std::string(f->overloads().record(r)->text.cs()) + "]";
        }
        lines.push_back(line);
    }
    return lines;
}

// The names of the built-in and script-like classes of the class table, in
// table order.
std::vector<std::string> builtInClassNames() {
    std::vector<std::string> names;
    const CatTable classes = classCatalogue();
    for (int i = 0; i < classes.count; ++i)
        if (classes.entries[i].op == CatOp::Class || classes.entries[i].op == CatOp::ScriptClass)
            names.emplace_back(classes.entries[i].name());
    return names;
}

// The members of most built-in classes are made when they are first asked
// for. Whatever class is asked first (a derived class before its base, a
// class whose constructor gets templates from steps far after it, or the
// other way round), every class ends with the members, templates and words
// that registering them all at start gave, and none is made twice.
TEST_F(FullCatalogueTest, MembersMadeAtFirstUseAreAlikeInAnyOrderOfUse) {
    const std::vector<std::string> names = builtInClassNames();
    ASSERT_FALSE(names.empty());
    std::size_t waiting = 0;
    for (const std::string& name : names) {
        ClassValue* cls = shell->getClassByName(name.c_str());
        ASSERT_NE(cls, nullptr) << name;
        waiting += cls->membersWait() ? 1 : 0;
    }
    EXPECT_GT(waiting, names.size() / 2);
    // The class methods of a script-like class are there while its members
    // wait.
    ClassValue* file = shell->getClassByName("file");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->membersWait());
    EXPECT_NE(file->getClassMethod("Exist"), nullptr);
    EXPECT_NE(file->getClassMethod("Touch"), nullptr);
    std::map<std::string, std::vector<std::string>> forward;
    for (const std::string& name : names)
        forward[name] = describeMembers(shell->getClassByName(name.c_str()));
    for (const std::string& name : names)
        EXPECT_FALSE(shell->getClassByName(name.c_str())->membersWait()) << name;

    shell.reset();
    build(0);
    std::map<std::string, std::vector<std::string>> backward;
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        backward[*name] = describeMembers(shell->getClassByName(name->c_str()));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(forward[name], backward[name]);
    }
    // The constructor of "string" takes templates and words from the steps
    // of later classes; "rarray" starts with the members of "basearray".
    const std::vector<std::string>& string = forward["string"];
    const auto constructor =
        std::find_if(string.begin(), string.end(),
                     [](const std::string& line) { return line.rfind("string flags", 0) == 0; });
    ASSERT_NE(constructor, string.end());
    EXPECT_NE(constructor->find("w455 w490"), std::string::npos) << *constructor;
    EXPECT_NE(constructor->find("[c_ w_=url] [M_ [s_translate]]"), std::string::npos);
    ASSERT_GE(forward["rarray"].size(), forward["basearray"].size());
    EXPECT_TRUE(std::equal(forward["basearray"].begin(), forward["basearray"].end(),
                           forward["rarray"].begin()));
}

// A class whose members still wait when the shell goes is deleted with
// them unmade, and members first asked for while other objects go are made.
TEST_F(FullCatalogueTest, MembersStillWaitingWhenTheShellGoesAreLeftOrMade) {
    ClassValue* date = shell->getClassByName("date");
    ASSERT_NE(date, nullptr);
    ASSERT_TRUE(date->membersWait());
    shell.reset();
    build(0);
    ClassValue* matrix = shell->getClassByName("matrix");
    ASSERT_NE(matrix, nullptr);
    matrix->addRef();
    shell.reset();
    // The class outlived the shell: its members no longer wait.
    EXPECT_FALSE(matrix->membersWait());
    matrix->release();
}

TEST_F(FullCatalogueTest, TemplatesKeepTheirOrderAndAttributes) {
    if (!allTablesPresent()) GTEST_SKIP() << "not every catalogue table is written yet";
    BuildFunctionValue* integer = constructor("integer");
    ASSERT_NE(integer, nullptr);
    EXPECT_EQ(texts(integer), (std::vector<std::string>{"", "i_", "s_ i_base"}));
    BuildFunctionValue* string = constructor("string");
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(texts(string),
              (std::vector<std::string>{"", "s_ i_repeat", "s_ s_default", "s_ i_offset i_length",
                                        "i_from i_to s_", "c_ w_=url", "M_ [s_translate]",
                                        "R_ [s_translate]", "I_ [s_translate]", "S_", "d_ s_format",
                                        "d_ w_format"}));
    EXPECT_EQ(string->isLocalRword("url"), 455);
    EXPECT_EQ(string->isLocalRword("standard"), 490);
    // The first template given to the constructor: surplus arguments not
    // examined, integers and reals interchangeable.
    EXPECT_FALSE(integer->overloads().record(0)->strictCount);
    EXPECT_TRUE(integer->overloads().record(0)->intRealMix);
    const struct {
        const char* name;
        bool strictCount;
        bool intRealMix;
    } first[] = {{"Tolower", true, false}, {"Toupper", false, true}};
    for (const auto& row : first) {
        SCOPED_TRACE(row.name);
        BuildFunctionValue* f = callable(row.name);
        ASSERT_NE(f, nullptr);
        ASSERT_GE(f->overloads().count, 1);
        EXPECT_STREQ(f->overloads().record(0)->text.cs(), "i_");
        EXPECT_EQ(f->overloads().record(0)->strictCount, row.strictCount);
        EXPECT_EQ(f->overloads().record(0)->intRealMix, row.intRealMix);
    }
}

TEST_F(FullCatalogueTest, FlagsReorderingAndSharedOptionsAreSet) {
    if (!allTablesPresent()) GTEST_SKIP() << "not every catalogue table is written yet";
    BuildFunctionValue* selection = constructor("selection");
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->flags() & 0x600d, 0x600du);
    EXPECT_EQ(shell->selectionMethod, selection);
    EXPECT_EQ(callable("Type")->flags() & 0x6000, 0x6000u);
    EXPECT_EQ(callable("Serialize")->flags() & 0x4000, 0x4000u);
    for (const char* name : {"write", "read", "test", "pause", "Minimize"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(callable(name)->reorder);
    }
    EXPECT_FALSE(callable("show")->reorder);
    // `show` and the table class share one preference for "style".
    char style[] = "style";
    Value* tableStyle = shell->getClassByName("table")->getOptWord(style);
    ASSERT_NE(tableStyle, nullptr);
    EXPECT_EQ(callable("show")->getOptWord(style), tableStyle);
    // The date class's two change functions are made with their handlers.
    ClassValue* date = shell->getClassByName("date");
    EXPECT_NE(date->itemChangeHandler, nullptr);
    auto* options = dynamic_cast<BaseArrayValue*>(date->options);
    ASSERT_NE(options, nullptr);
    EXPECT_NE(options->itemChangeFunction(), nullptr);
    // Direct references of the shell.
    EXPECT_EQ(shell->unixFunction, callable("Unix"));
    EXPECT_EQ(shell->execSqlFunction, callable("ExecSql"));
    for (const char* name :
         {"show", "write", "read", "delete", "quit", "unix", "help", "set", "mkdir"}) {
        SCOPED_TRACE(name);
        Value* kept = name == std::string("show")     ? shell->showCommand
                      : name == std::string("write")  ? shell->writeCommand
                      : name == std::string("read")   ? shell->readCommand
                      : name == std::string("delete") ? shell->deleteCommand
                      : name == std::string("quit")   ? shell->quitCommand
                      : name == std::string("unix")   ? shell->unixCommand
                      : name == std::string("help")   ? shell->helpCommand
                      : name == std::string("set")    ? shell->setCommand
                                                      : shell->mkdirCommand;
        EXPECT_EQ(kept, callable(name));
    }
}

TEST_F(CatalogueTest, ReservedWordsComeFirstNumberedByTheirPlace) {
    build(0);
    ASSERT_GE(shell->objects->count, 44);
    for (int i = 0; i < 44; ++i) {
        SCOPED_TRACE(rwdStr[i]);
        auto* word = dynamic_cast<RWordValue*>(shell->objects->atObj(i));
        ASSERT_NE(word, nullptr);
        EXPECT_STREQ(word->name.cs(), rwdStr[i]);
        EXPECT_EQ(word->id, i);
        EXPECT_EQ(word->type(), VTRword);
    }
    // The reserved word keeps the name "null".
    EXPECT_EQ(shell->objects->atObj("null", false)->type(), VTRword);
}

TEST_F(CatalogueTest, RegisteredObjectsLoseTheUserBitsAndTheShellEndsReady) {
    build(0);
    EXPECT_EQ(shell->objectFlags, 0);
    EXPECT_EQ(shell->getShellState(), kShellReady);
    std::vector<IndexedVunObjects*> tables = {shell->objects};
    for (const char* name : {"misc", "shell", "error", "out"}) {
        FolderValue* f = folder(name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(f->flags(), 8u) << name;
        tables.push_back(f->table);
    }
    for (IndexedVunObjects* table : tables)
        for (int i = 0; i < table->count; ++i) {
            VunObjectValue* object = table->atObj(i);
            // Plural entries are filed by the table itself, outside the
            // registration mask.
            if (object->isPlural()) continue;
            SCOPED_TRACE(object->name.cs());
            EXPECT_EQ(object->flags() & 0x5u, 0u);
        }
}

TEST_F(CatalogueTest, ShellKeepsTheRegisteredSettingsAndSwitchLinks) {
    build(0);
    const struct {
        ShellRef ref;
        const char* path;
    } rows[] = {
        {ShellRef::MiscFolder, "misc"},
        {ShellRef::ShellFolder, "shell"},
        {ShellRef::ErrorFolder, "error"},
        {ShellRef::OutFolder, "out"},
        {ShellRef::PromptVar, "shell.prompt"},
        {ShellRef::EditorVar, "shell.editor"},
        {ShellRef::BrowserVar, "shell.browser"},
        {ShellRef::ErrorFormatVar, "error.format"},
        {ShellRef::ErrorActionVar, "error.action"},
        {ShellRef::ErrorMessageVar, "error.message"},
        {ShellRef::VarStringLengthVar, "error.varStringLength"},
        {ShellRef::RandomSeedVar, "randomSeed"},
        {ShellRef::DelimiterVar, "delimiter"},
        {ShellRef::TranslateStringVar, "translateString"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        Value* kept = shell->catalogueRef(row.ref);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept, shell->objects->existObject(row.path, true));
    }
    const struct {
        ShellLink link;
        const char* name;
    } links[] = {{ShellLink::Error, "error"},       {ShellLink::More, "more"},
                 {ShellLink::Commands, "commands"}, {ShellLink::Info, "info"},
                 {ShellLink::Warn, "warn"},         {ShellLink::Bug, "bug"}};
    TCollection* slots = folder("shell")->table->links;
    ASSERT_NE(slots, nullptr);
    std::set<int> seen;
    for (const auto& row : links) {
        SCOPED_TRACE(row.name);
        const int slot = shell->switchLink(row.link);
        ASSERT_GE(slot, 0);
        ASSERT_LT(slot, slots->count);
        EXPECT_EQ(static_cast<Value*>(slots->items[slot]),
                  folder("shell")->table->atObj(row.name, false));
        seen.insert(slot);
    }
    EXPECT_EQ(seen.size(), 6u);
    // `quit` and `delete` are made now; the others wait for their handlers.
    EXPECT_EQ(shell->quitCommand, shell->objects->atObj("quit", false));
    EXPECT_EQ(shell->deleteCommand, shell->objects->atObj("delete", false));
}

struct DefaultsRow {
    const char* what;
    unsigned options;
    bool on;     // shell.more, shell.info, shell.warn
    int action;  // error.action's choice
    bool webFormat;
};

TEST_F(CatalogueTest, SilentAndWebStartsChangeTheSwitchAndErrorDefaults) {
    const DefaultsRow rows[] = {
        {"plain", 0, true, 1, false},
        {"-s", VUNShell::kOptionSilent, false, 3, false},
        {"-w", VUNShell::kOptionWeb, false, 3, true},
        {"-n -b", VUNShell::kOptionNoStartup | VUNShell::kOptionNoPager, true, 1, false},
    };
    for (const DefaultsRow& row : rows) {
        SCOPED_TRACE(row.what);
        build(row.options);
        for (const char* name : {"shell.more", "shell.info", "shell.warn"})
            EXPECT_EQ(valueAt(name), sharedLogical(row.on)) << name;
        EXPECT_EQ(valueAt("shell.error"), sharedLogical(true));
        EXPECT_EQ(valueAt("shell.commands"), sharedLogical(false));
        EXPECT_EQ(valueAt("shell.bug"), sharedLogical(false));
        auto* action = dynamic_cast<PreferenceValue*>(valueAt("error.action"));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->current(), row.action);
        EXPECT_EQ(action->choiceCount(), 4);
        EXPECT_STREQ(action->choiceName(3).cs(), "quit");
        EXPECT_EQ(textAt("error.format"),
                  row.webFormat ? "Content-type: text/html\n\n<br><font color=red> Error> %s "
                                  "(%F:%L) </font>"
                                : " Error> %s (%F:%L)");
        shell.reset();
    }
}

TEST_F(CatalogueTest, PlainSettingsHoldTheirDefaults) {
    build(0);
    const struct {
        const char* path;
        const char* text;
    } texts[] = {
        {"shell.prompt", "%p/%c> "},
        {"shell.editor", "vi"},
        {"shell.browser", "/usr/bin/x-www-browser"},
        {"error.message", ""},
        {"s_out", ""},
        {"delimiter", " \t"},
        {"translateString", ".:*#"},
    };
    for (const auto& row : texts) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(textAt(row.path), row.text);
    }
    const struct {
        const char* path;
        int value;
    } numbers[] = {
        {"misc.tcp_transfer_timeout", 30}, {"misc.mail_transfer_timeout", 30},
        {"misc.xml_max_size", 0},  // no cap
        {"error.varStringLength", 30},     {"randomSeed", 0},
    };
    for (const auto& row : numbers) {
        SCOPED_TRACE(row.path);
        auto* n = dynamic_cast<IntValue*>(valueAt(row.path));
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->value(), row.value);
    }
    // `varStringLength` lives in the folder "error" only.
    EXPECT_NE(shell->objects->existObject("error.varStringLength", true), nullptr);
    EXPECT_EQ(shell->objects->atObj("varStringLength", false), nullptr);
    EXPECT_EQ(folder("out")->table->count, 0);
}

TEST_F(CatalogueTest, RandomSeedChangesThroughItsChangeFunction) {
    build(0);
    auto* seed = dynamic_cast<VunObjectValue*>(shell->randomSeedVar);
    ASSERT_NE(seed, nullptr);
    auto* change = dynamic_cast<BuildFunctionValue*>(seed->changeHandler);
    ASSERT_NE(change, nullptr);
    ASSERT_EQ(change->overloads().count, 1);
    EXPECT_EQ(change->overloads().record(0)->handler, &InitRandomSeedOnChange);
    EXPECT_EQ(change->overloads().record(0)->nParams, 0);
}

TEST_F(CatalogueTest, ArgumentArraysAreCopiesAndEmptyForNull) {
    StringArray program(0);
    program.insertAt(0, VunString("-n"));
    StringArray script(0);
    script.insertAt(0, VunString("a.vun"));
    script.insertAt(1, VunString("-s"));
    build(0, &program, &script);
    auto* vunArgs = dynamic_cast<SarrayValue*>(valueAt("shell.vunArgs"));
    auto* scriptArgs = dynamic_cast<SarrayValue*>(valueAt("shell.scriptArgs"));
    ASSERT_NE(vunArgs, nullptr);
    ASSERT_NE(scriptArgs, nullptr);
    ASSERT_EQ(vunArgs->storage().size, 1);
    EXPECT_STREQ(vunArgs->text(0).cs(), "-n");
    ASSERT_EQ(scriptArgs->storage().size, 2);
    EXPECT_STREQ(scriptArgs->text(1).cs(), "-s");
    EXPECT_NE(&scriptArgs->storage(), &script);
    shell.reset();

    build(0, nullptr, nullptr);
    for (const char* path : {"shell.vunArgs", "shell.scriptArgs"}) {
        SCOPED_TRACE(path);
        auto* empty = dynamic_cast<SarrayValue*>(valueAt(path));
        ASSERT_NE(empty, nullptr);  // an empty array, not a null value
        EXPECT_EQ(empty->storage().size, 0);
    }
}

TEST_F(CatalogueTest, DeletingABuiltInIsRefusedAndAScriptVariableIsNot) {
    build(0);
    IndexedVunObjects* shellTable = folder("shell")->table;
    EXPECT_FALSE(shellTable->remove("prompt", shell->interpreter, 0));
    EXPECT_EQ(textAt("shell.prompt"), "%p/%c> ");
    EXPECT_FALSE(shell->objects->remove("error", shell->interpreter, 0));
    EXPECT_NE(folder("error"), nullptr);
    for (const char* builtIn : {"quit", "integer", "while", "randomSeed"}) {
        SCOPED_TRACE(builtIn);
        EXPECT_FALSE(shell->objects->remove(builtIn, shell->interpreter, 0));
        EXPECT_NE(shell->objects->atObj(builtIn, false), nullptr);
    }
    // Made after the catalogue, a variable keeps its user bit.
    shell->objects->Insert(new GlobalVariableValue("mine", new IntValue(1)));
    EXPECT_TRUE(shell->objects->remove("mine", shell->interpreter, 0));
}

// Global functions and commands are made when their names are first looked
// up, each at the place of the list it has when everything is registered
// at once: whatever was looked up before, and in whatever order, the whole
// list comes out in table order, with what a script filed after it.
TEST_F(CatalogueTest, BuiltInsMadeAtFirstLookUpTakeTheirPlaceInTheList) {
    build(0);
    const std::vector<std::string> expected = expectedObjects().global;
    const std::vector<std::string> atStart = listedAsIs(shell->objects);
    ASSERT_TRUE(inOrderWithin(atStart, expected));
    const std::vector<std::string> waiting = waitingOwnNames(expected);
    ASSERT_GE(waiting.size(), 4u);
    bool commandSeen = false;
    for (std::size_t k : {waiting.size() - 1, std::size_t{0}, waiting.size() / 2, std::size_t{1}}) {
        const std::string& name = waiting[k];
        SCOPED_TRACE(name);
        VunObjectValue* found = shell->objects->atObj(name.c_str(), false);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(std::string(found->name.cs()), name);
        EXPECT_EQ(found->owner, shell->objects);
        // The flags of one made at start (the current object of its class).
        ClassValue* cls = shell->classes[found->type()];
        ASSERT_NE(cls, nullptr);
        ASSERT_NE(cls->getCurrent(shell->interpreter), nullptr);
        EXPECT_EQ(found->flags(), cls->getCurrent(shell->interpreter)->flags());
        commandSeen |= found->type() == VTCommand;
        const std::vector<std::string> now = listedAsIs(shell->objects);
        EXPECT_TRUE(inOrderWithin(now, expected));
        EXPECT_EQ(std::count(now.begin(), now.end(), name), 1);
        // A second look-up finds the same object and makes nothing more.
        EXPECT_EQ(shell->objects->atObj(name.c_str(), false), found);
        EXPECT_EQ(listedAsIs(shell->objects).size(), now.size());
    }
    EXPECT_TRUE(commandSeen) << "the commands wait too";
    ASSERT_TRUE(shell->objects->Insert(new GlobalVariableValue("mine", new IntValue(1))));
    std::vector<std::string> withMine = expected;
    withMine.push_back("mine");
    EXPECT_EQ(listed(shell->objects), withMine);
    // Made whole, the table asks nothing more.
    EXPECT_EQ(shell->objects->pending, nullptr);
}

// A name a built-in still waiting has is the built-in's: a script object
// filed under it meets the built-in as it would at start, and a name taken
// out of the index stays out.
TEST_F(CatalogueTest, WaitingBuiltInNamesBehaveAsRegisteredOnes) {
    build(0);
    const std::vector<std::string> expected = expectedObjects().global;
    const std::vector<std::string> waiting = waitingOwnNames(expected);
    ASSERT_GE(waiting.size(), 2u);
    const std::string& taken = waiting[0];
    EXPECT_FALSE(shell->objects->Insert(new GlobalVariableValue(taken.c_str(), new IntValue(1))));
    VunObjectValue* builtIn = shell->objects->atObj(taken.c_str(), false);
    ASSERT_NE(builtIn, nullptr);
    EXPECT_NE(builtIn->type(), VTGlobalVariable);
    EXPECT_FALSE(shell->objects->remove(taken.c_str(), shell->interpreter, 0));
    const std::string& dropped = waiting[1];
    shell->objects->Delete(dropped.c_str());
    EXPECT_EQ(shell->objects->atObj(dropped.c_str(), false), nullptr);
    // The list keeps both built-ins at their places and the refused
    // variable after them, as a refused insertion does.
    std::vector<std::string> withVariable = expected;
    withVariable.push_back(taken);
    EXPECT_EQ(listed(shell->objects), withVariable);
    EXPECT_EQ(shell->objects->atObj(dropped.c_str(), false), nullptr);
}

// The commands the shell keeps references to (`read`, `help`, `write`,
// `show`) are the objects their names find, before and after a walk over the
// whole table makes the rest.
TEST_F(CatalogueTest, CommandsTheShellKeepsAreTheOnesTheirNamesFind) {
    struct Row {
        const char* name;
        Value* VUNShell::*field;
    };
    const Row rows[] = {{"read", &VUNShell::readCommand},
                        {"help", &VUNShell::helpCommand},
                        {"write", &VUNShell::writeCommand},
                        {"show", &VUNShell::showCommand}};
    for (bool whole : {false, true}) {
        build(0);
        if (whole) shell->objects->complete();
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (whole ? " after the whole table" : " by name"));
            // Set from the start: code and modules use them directly.
            EXPECT_NE((*shell).*(row.field), nullptr);
            VunObjectValue* found = shell->objects->atObj(row.name, false);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->type(), VTCommand);
            EXPECT_EQ((*shell).*(row.field), found);
        }
    }
}

// The current object of the function and command classes is the last one
// registered, and built-ins made later leave it so.
TEST_F(CatalogueTest, LateBuiltInsLeaveTheCurrentObjectsAsRegistered) {
    build(0);
    const std::vector<std::string> waiting =
        missingFrom(listedAsIs(shell->objects), expectedObjects().global);
    std::map<VType, VunObjectValue*> current;
    for (VType type : {VTFunction, VTCommand}) {
        ClassValue* cls = shell->classes[type];
        ASSERT_NE(cls, nullptr);
        current[type] = cls->getCurrent(shell->interpreter);
        ASSERT_NE(current[type], nullptr);
    }
    for (const std::string& name : waiting)
        ASSERT_NE(shell->objects->atObj(name.c_str(), false), nullptr);
    shell->objects->complete();
    std::map<VType, VunObjectValue*> last;
    for (int i = 0; i < shell->objects->count; ++i) {
        VunObjectValue* object = shell->objects->atObj(i);
        if (object->type() == VTFunction || object->type() == VTCommand)
            last[object->type()] = object;
    }
    for (VType type : {VTFunction, VTCommand}) {
        SCOPED_TRACE(static_cast<char>(type));
        EXPECT_EQ(shell->classes[type]->getCurrent(shell->interpreter), current[type]);
        EXPECT_EQ(last[type], current[type]);
    }
}

TEST_F(CatalogueTest, QuitAndDeleteAreMadeOrdHasNoTemplateAndRegistersNoWordsTwice) {
    build(0);
    auto* quit = dynamic_cast<BuildFunctionValue*>(shell->objects->atObj("quit", false));
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->type(), VTCommand);
    ASSERT_GE(quit->overloads().count, 1);
    EXPECT_EQ(quit->overloads().record(0)->handler, &cmdQuit);
    auto* del = dynamic_cast<BuildFunctionValue*>(shell->objects->atObj("delete", false));
    ASSERT_NE(del, nullptr);
    ASSERT_EQ(del->overloads().count, 1);
    EXPECT_EQ(del->overloads().record(0)->handler, &cmdDelete_ind);
    EXPECT_EQ(del->isLocalRword("index"), 408);
    if (functionCatalogue().count > 0) {
        auto* ord = dynamic_cast<BuildFunctionValue*>(shell->objects->atObj("Ord", false));
        ASSERT_NE(ord, nullptr);
        EXPECT_EQ(ord->overloads().count, 0);
        FolderValue* math = folder("math");
        ASSERT_NE(math, nullptr);
        EXPECT_EQ(math->flags(), 8u);
        EXPECT_EQ(math->table->count, 0);
    }
}

// The program's handlers but those of the date class.
BuiltinHandler withoutDateHandlers(const char* name) {
    return std::strncmp(name, "fDate", 5) == 0 ? nullptr : catalogueHandler(name);
}

TEST_F(CatalogueTest, ClassOptionsAreMadeWhenTheCallablesAroundThemAreNot) {
    binding = withoutDateHandlers;
    build(0);
    binding = catalogueHandler;
    if (classCatalogue().count == 0) GTEST_SKIP() << "the class table is not written yet";
    EXPECT_STREQ(shell->getClassFormat(VTInteger), "%d");
    EXPECT_STREQ(shell->getClassFormat(VTReal), "%f");
    // The date class's option "part" follows the change function of its
    // options, which is not made.
    ClassValue* date = shell->getClassByName("date");
    ASSERT_NE(date, nullptr);
    char part[] = "part";
    auto* choice = dynamic_cast<PreferenceValue*>(date->getOptWord(part));
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->current(), 2);
    EXPECT_STREQ(choice->choiceName(2).cs(), "day");
    EXPECT_EQ(date->itemChangeHandler, nullptr);
    EXPECT_EQ(date->getConstructor(), nullptr);

    // With them the class's change function is made around the option.
    build(0);
    date = shell->getClassByName("date");
    ASSERT_NE(date, nullptr);
    EXPECT_NE(date->itemChangeHandler, nullptr);
    EXPECT_NE(date->getConstructor(), nullptr);
}

TEST_F(CatalogueTest, DefaultDateFormatIsParsedIntoTheShellsItems) {
    build(0);
    ASSERT_NE(shell->dateFormat, nullptr);
    std::vector<TDateFormatItem> expected(VUNShell::kDateFormatRoom);
    int count = 0;
    parse_date_format(expected.data(), count, "%MM/%DD/%Y");
    ASSERT_GT(count, 0);
    ASSERT_EQ(shell->dateFormatCount, count);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shell->dateFormat[i].kind, expected[i].kind);
        EXPECT_EQ(shell->dateFormat[i].literal, expected[i].literal);
    }
}

TEST_F(CatalogueTest, ScriptLikeClassesTakeTheCodesFrom899Down) {
    build(0);
    const struct {
        int code;
        const char* name;
    } rows[] = {{899, "FILE"}, {898, "file"}, {897, "vunsocket"}, {896, "socket"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(shell->classes[row.code], nullptr);
        EXPECT_STREQ(shell->classes[row.code]->name.cs(), row.name);
        EXPECT_EQ(shell->objects->atObj(row.name, false), shell->classes[row.code]);
    }
    EXPECT_EQ(vtFile, 898);
    EXPECT_NE(dynamic_cast<FileClassValue*>(shell->classes[898]), nullptr);
    EXPECT_EQ(FileClass, shell->classes[899]);
    EXPECT_EQ(shell->catalogueRef(ShellRef::SocketClass), shell->classes[897]);
    EXPECT_STREQ(shell->classes[898]->shortName, "fil");
    // The fields of "file" with their defaults' types, in order.
    auto* file = static_cast<UserClassValue*>(shell->classes[898]);
    ASSERT_EQ(file->fieldCount(), 5);
    const char* names[] = {"name", "ok", "open", "type", "fobj"};
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(file->fieldName(i), names[i]);
    EXPECT_EQ(file->fieldSize("open"), 65536);
    // The socket classes' methods are bound to their handlers.
    auto* socket = static_cast<UserClassValue*>(shell->classes[896]);
    EXPECT_EQ(socket->fieldCount(), 5);
    EXPECT_NE(socket->getMethod("Connect"), nullptr);
    auto* remote = static_cast<UserClassValue*>(shell->classes[897]);
    EXPECT_EQ(remote->fieldCount(), 7);
    EXPECT_NE(remote->getMethod("WaitReceive"), nullptr);
}

TEST_F(CatalogueTest, BuildModulesRunLastWithTheCatalogueInPlace) {
    static VUNShell* seen = nullptr;
    static bool quitPresent = false;
    static short flagsSeen = -1;
    const VunBuild build_ = {"test", "", nullptr,
                             [](VUNShell* s) {
                                 seen = s;
                                 quitPresent = s->objects->atObj("quit", false) != nullptr;
                                 flagsSeen = s->objectFlags;
                             },
                             nullptr};
    const VunBuild* saved = Current_Build;
    Current_Build = &build_;
    build(0);
    Current_Build = saved;
    EXPECT_EQ(seen, shell.get());
    EXPECT_TRUE(quitPresent);
    EXPECT_EQ(flagsSeen, 5);
    EXPECT_EQ(shell->objectFlags, 0);
}

}  // namespace

}  // namespace catalogue_test
