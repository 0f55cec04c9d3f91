// The command table of the built-in catalogue: the order of the commands,
// their declarations, local words, overloads, search paths, options and the
// settings the walker applies, and what the declarations give as option
// defaults.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "arrays/collectionvalues.h"
#include "base/hooks.h"
#include "base/vtype.h"
#include "shell/catalogue.h"
#include "shell/commands.h"
#include "shell/vunsh.h"
#include "values/classvalues.h"
#include "values/functionvalues.h"
#include "values/valuemakers.h"
#include "values/vunobjects.h"

namespace catalogcommands_test {

namespace {

// An absent field reads as "(null)", so a null and an empty string compare as different, and
// std::string is never constructed from a null pointer, which would be undefined.
std::string str(const char* text) { return text != nullptr ? text : "(null)"; }

// These three ops start a new callable; steps() credits everything up to the next of them to that
// callable. An op that makes a callable but is absent here would have its steps credited to the
// callable before it.
bool makesCallable(CatOp op) {
    return op == CatOp::Command || op == CatOp::DeclaredCommand || op == CatOp::DeclaredFunction;
}

// The name of the callable a making step makes: its own name, or the first
// word of its declaration.
std::string callableName(const CatEntry& e) {
    // A Command step keeps its name apart, because its text is the template of the first overload
    // and may be null; a declared one has its name only at the head of the declaration.
    if (e.op == CatOp::Command) return str(e.name());
    std::string text = str(e.text());
    // "show {format='' ...}" is cut at the blank and gives "show". "print" has neither a blank nor
    // a brace, so the search gives npos and substr takes the whole text.
    return text.substr(0, text.find_first_of(" {"));
}

// One step with the callable it belongs to.
struct Step {
    std::string callable;
    // Points at the catalogue's own entry rather than a copy, so the entries must outlive the
    // CatTable that steps() holds as a local.
    const CatEntry* entry;
};

// Flattens the table in its own order and carries the latest callable name forward, since
// Template, LocalWords and similar steps do not name the callable they extend.
std::vector<Step> steps() {
    CatTable table = commandCatalogue();
    std::vector<Step> all;
    std::string current;
    for (int i = 0; i < table.count; ++i) {
        const CatEntry& e = table.entries[i];
        // Updated before the push, so that a making step is listed under its own name and not
        // under the callable before it.
        if (makesCallable(e.op)) current = callableName(e);
        all.push_back({current, &e});
    }
    return all;
}

// Keeps table order, which lets the tests compare the result with their rows by index.
std::vector<Step> stepsOf(CatOp op) {
    std::vector<Step> found;
    for (const Step& s : steps()) {
        if (s.entry->op == op) found.push_back(s);
    }
    return found;
}

// Gives the first making step of that name, or null when there is none, so callers assert on the
// result before using it. The pointer stays usable after the temporary vector is gone because it
// refers to the table entry, not to the Step.
const CatEntry* makingStep(const std::string& name) {
    for (const Step& s : steps()) {
        if (makesCallable(s.entry->op) && s.callable == name) return s.entry;
    }
    return nullptr;
}

TEST(CommandCatalogue, CallablesInRegistrationOrder) {
    const std::vector<std::string> expected = {
        "show",       "print",   "printf", "fprintf",  "sprintf", "Sprintf", "write", "web",
        "read",       "list",    "delete", "quit",     "unix",    "rename",  "edit",  "sort",
        "history",    "help",    "test",   "set",      "pause",   "make",    "mkdir", "connect",
        "disconnect", "disable", "enable", "register", "clear"};
    std::vector<std::string> made;
    // Counts the commands apart from the functions: of the 29 names expected above, only Sprintf
    // is a DeclaredFunction, which leaves 28.
    int commands = 0;
    for (const Step& s : steps()) {
        if (!makesCallable(s.entry->op)) continue;
        made.push_back(s.callable);
        if (s.entry->op != CatOp::DeclaredFunction) ++commands;
    }
    EXPECT_EQ(made, expected);
    EXPECT_EQ(commands, 28);
    // Must stop the test when it fails, since the next line reads entry 0.
    ASSERT_GT(commandCatalogue().count, 0);
    // If the table began with an addition such as a Template, steps() would list it under an empty
    // name, with no callable to belong to.
    EXPECT_TRUE(makesCallable(commandCatalogue().entries[0].op));
}

TEST(CommandCatalogue, OnlyCommandStepsAndCallableAdditions) {
    // A step with any other op fails here. The remaining tests look only at the ops they know, so
    // a new kind of step would otherwise go unnoticed.
    const std::set<CatOp> allowed = {
        CatOp::Command,  CatOp::DeclaredCommand, CatOp::DeclaredFunction,
        CatOp::Template, CatOp::LocalWords,      CatOp::SearchPath,
        CatOp::Option,   CatOp::Flags,           CatOp::HereDoc};
    for (const Step& s : steps()) {
        SCOPED_TRACE(s.callable);
        EXPECT_EQ(allowed.count(s.entry->op), 1u);
    }
}

TEST(CommandCatalogue, DeclarationsVerbatim) {
    struct Row {
        const char* name;
        CatOp op;
        const char* declaration;
    } rows[] = {
        {"show", CatOp::DeclaredCommand,
         "show {format='' delimiter='' header=no all=no names='' output=null}"},
        {"print", CatOp::DeclaredCommand, "print"},
        {"printf", CatOp::DeclaredCommand, "printf"},
        {"fprintf", CatOp::DeclaredCommand, "fprintf {append=no file=''}"},
        {"sprintf", CatOp::DeclaredCommand, "sprintf {append=no}"},
        {"Sprintf", CatOp::DeclaredFunction, "Sprintf"},
        {"write", CatOp::DeclaredCommand,
         "write {name='' file='' format='' delimiter='' output='' append=no confirm=no all=no "
         "header=no recursive=no only=no names='' gzip=no}"},
        {"web", CatOp::DeclaredCommand, "web {name='' format='' names=''}"},
        {"read", CatOp::DeclaredCommand,
         "read {name='' object='' input=null delimiter=\"\" format='' types=null all=no "
         "confirm=no header=no unzip=yes}"},
        {"list", CatOp::DeclaredCommand, "list {output=null}"},
        {"history", CatOp::DeclaredCommand, "history {number=no}"},
        {"help", CatOp::DeclaredCommand, "help"},
        {"test", CatOp::DeclaredCommand, "test"},
        {"pause", CatOp::DeclaredCommand, "pause"},
    };
    // The rows are only looked up by name, so a declared callable added without a row would pass
    // the loop below. Comparing the totals catches it.
    int declared = 0;
    for (const Step& s : steps()) {
        if (s.entry->op == CatOp::DeclaredCommand || s.entry->op == CatOp::DeclaredFunction)
            ++declared;
    }
    EXPECT_EQ(declared, static_cast<int>(std::size(rows)));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const CatEntry* e = makingStep(r.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->op, r.op);
        // Compared character by character, blanks and quote style included: `read` declares
        // delimiter="" with double quotes while its other empty defaults use single ones.
        EXPECT_EQ(str(e->text()), r.declaration);
    }
}

// The commands made directly: with the first template and its handler, or
// with the name only.
TEST(CommandCatalogue, CommandsMadeDirectly) {
    struct Row {
        const char* name;
        // Null means that the making step brings no overload and any overloads follow as Template
        // steps, as for `delete`. An empty string is a real overload with an empty template, as
        // for `rename`.
        const char* text;
        const char* handler;
    } rows[] = {
        {"delete", nullptr, nullptr},
        {"quit", "[s_message=''] [i_returnValue=0]", "cmdQuit"},
        {"unix", nullptr, nullptr},
        {"rename", "", "cmdRename"},
        {"edit", "", "cmdEdit"},
        {"sort", "_array", "cmdSort"},
        {"set", nullptr, nullptr},
        {"make", nullptr, nullptr},
        {"mkdir", "", "cmdMkdir"},
        {"connect", "", "cmdConnect"},
        {"disconnect", "", "cmdDisconnect"},
        {"disable", nullptr, nullptr},
        {"enable", nullptr, nullptr},
        {"register", nullptr, nullptr},
        {"clear", "", "cmdClear"},
    };
    EXPECT_EQ(stepsOf(CatOp::Command).size(), std::size(rows));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const CatEntry* e = makingStep(r.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->op, CatOp::Command);
        // Both sides go through str(), so a null in the row matches only a null in the entry and
        // not an empty template.
        EXPECT_EQ(str(e->text()), str(r.text));
        EXPECT_EQ(str(e->handler()), str(r.handler));
    }
}

TEST(CommandCatalogue, ArgumentsInAnyOrderExactlyForWriteReadTestPause) {
    std::set<std::string> reordered;
    for (const Step& s : steps()) {
        if (makesCallable(s.entry->op) && (s.entry->bits & cat::kReorder) != 0)
            reordered.insert(s.callable);
        // The flag is read from the making step alone, so a separate Reorder step would escape the
        // set collected here; none may exist.
        EXPECT_NE(s.entry->op, CatOp::Reorder) << s.callable;
    }
    EXPECT_EQ(reordered, (std::set<std::string>{"write", "read", "test", "pause"}));
}

TEST(CommandCatalogue, OnlyDeleteIsMadeWithoutAHandler) {
    for (const Step& s : steps()) {
        if (!makesCallable(s.entry->op)) continue;
        SCOPED_TRACE(s.callable);
        // Comparing two truth values checks both directions: `delete` must have the bit, and no
        // other callable may have it.
        EXPECT_EQ((s.entry->bits & cat::kAlwaysMade) != 0, s.callable == "delete");
    }
}

TEST(CommandCatalogue, ShellReferences) {
    const std::map<std::string, ShellRef> expected = {
        {"show", ShellRef::ShowCommand},  {"write", ShellRef::WriteCommand},
        {"read", ShellRef::ReadCommand},  {"delete", ShellRef::DeleteCommand},
        {"quit", ShellRef::QuitCommand},  {"unix", ShellRef::UnixCommand},
        {"help", ShellRef::HelpCommand},  {"set", ShellRef::SetCommand},
        {"mkdir", ShellRef::MkdirCommand}};
    std::map<std::string, ShellRef> kept;
    for (const Step& s : steps()) {
        if (s.entry->ref == ShellRef::None) continue;
        // A reference belongs on the step that makes the callable; on a later addition it would
        // still land in the map under the right name, so the map comparison alone would not
        // notice.
        EXPECT_TRUE(makesCallable(s.entry->op)) << s.callable;
        kept[s.callable] = s.entry->ref;
    }
    EXPECT_EQ(kept, expected);
}

// Splits `text` at blanks.
std::vector<std::string> wordsOf(const char* text) {
    std::vector<std::string> words;
    std::string all = str(text);
    // Stops once `at` passes the end. For "409 407" the first pass takes 0 to 3 and goes on at 4;
    // the second finds no blank, ends at the size 7 and moves `at` to 8.
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find(' ', at);
        if (end == std::string::npos) end = all.size();
        // Skips the empty piece that a leading or doubled blank would give, so an empty text
        // yields no words at all.
        if (end > at) words.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

TEST(CommandCatalogue, LocalWordsWithTheirNumbers) {
    struct Row {
        const char* callable;
        const char* words;
        // Paired with the words by position: for `write`, session is 409 and history is 407.
        const char* numbers;
    } rows[] = {
        {"show", "stack version history index object class directory",
         "405 406 407 408 411 435 460"},
        {"write", "session history", "409 407"},
        {"list", "mute object classtree", "410 411 487"},
        {"delete", "index", "408"},
        {"sort", "number unique reverse icase", "412 413 414 486"},
        {"history", "unique reverse", "413 414"},
        {"test", "diff", "496"},
        {"set", "path directory", "432 460"},
        {"make", "link index", "415 408"},
        {"disable", "remote command get put func", "416 417 418 419 436"},
        {"enable", "remote command get put func", "416 417 418 419 436"},
        {"register", "for read write", "437 422 423"},
    };
    std::vector<Step> found = stepsOf(CatOp::LocalWords);
    // The loop indexes rows by the position in `found`, so unequal sizes must end the test here.
    ASSERT_EQ(found.size(), std::size(rows));
    for (size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(rows[i].callable);
        EXPECT_EQ(found[i].callable, rows[i].callable);
        EXPECT_EQ(str(found[i].entry->name()), rows[i].words);
        EXPECT_EQ(str(found[i].entry->extra()), rows[i].numbers);
    }
}

// Every word has one number wherever it is registered, and every step
// gives one number per word.
TEST(CommandCatalogue, OneNumberPerWord) {
    std::map<std::string, int> numberOf;
    for (const Step& s : stepsOf(CatOp::LocalWords)) {
        SCOPED_TRACE(s.callable);
        std::vector<std::string> words = wordsOf(s.entry->name());
        std::vector<std::string> numbers = wordsOf(s.entry->extra());
        // Has to hold before the loop below, which reads numbers[k] for each word.
        ASSERT_EQ(words.size(), numbers.size());
        for (size_t k = 0; k < words.size(); ++k) {
            int number = std::stoi(numbers[k]);
            // emplace leaves an existing entry alone, so a repeated word is compared with the
            // number it had first. "index" occurs under show, delete and make and must give 408
            // each time.
            auto [at, added] = numberOf.emplace(words[k], number);
            EXPECT_EQ(at->second, number) << words[k];
        }
    }
    // A word that is missing would be inserted here with 0, so these three lines also fail when
    // the word is no longer registered at all.
    EXPECT_EQ(numberOf["index"], 408);
    EXPECT_EQ(numberOf["history"], 407);
    EXPECT_EQ(numberOf["object"], 411);
    // The map turned round checks the other direction: two different words must not share a
    // number. Repeats of the same word are already merged in numberOf.
    std::map<int, std::string> wordOf;
    for (const auto& [word, number] : numberOf) {
        auto [at, added] = wordOf.emplace(number, word);
        EXPECT_TRUE(added) << number << " names " << at->second << " and " << word;
    }
}

// Every overload of every callable in registration order, the first
// template of a command made directly included.
TEST(CommandCatalogue, Overloads) {
    struct Row {
        const char* callable;
        const char* text;
        const char* handler;
        unsigned bits;
    } rows[] = {
        {"show", "", "cmdShow", 0},
        {"show", "w_=stack", "cmdShow_stk", 0},
        {"show", "w_=version", "cmdShow_ver", 0},
        {"show", "w_=history", "cmdShowHistory", 0},
        {"show", "w_=index", "cmdShow_ind", 0},
        {"show", "w_=object s_file", "cmdListObjects", 0},
        {"show", "w_=class", "cmdShowClass", 0},
        {"show", "w_=directory", "cmdShowDir", 0},
        {"print", "", "cmdPrint", 0},
        {"printf", "s_format", "cmdPrintf", 0},
        {"fprintf", "s_file s_format", "cmdfPrintf", 0},
        {"sprintf", "s_format", "cmdsPrintf", 0},
        {"Sprintf", "s_format", "fSprintf", 0},
        {"write", "", "cmdWriteBinary", 0},
        {"write", "w_=history", "cmdWriteHistory", 0},
        {"write", "w_=session", "cmdWriteHistory", 0},
        {"write", "x_ _obj [p_style] [s_]", "cmdWriteText", 0},
        {"write", "_obj p_style [s_]", "cmdWriteText", cat::kExact},
        {"web", "T_", "cmdViewInBrowser", 0},
        {"read", "", "cmdReadBinary", 0},
        {"read", "x_ [p_style] [s_file]", "cmdReadText", 0},
        {"read", "p_style s_file", "cmdReadText", cat::kExact},
        {"list", "", "cmdList", 0},
        {"list", "w_=object s_file", "cmdListObjects", 0},
        {"list", "w_=classtree", "cmdListClassTree", 0},
        {"delete", "w_=index", "cmdDelete_ind", 0},
        {"quit", "[s_message=''] [i_returnValue=0]", "cmdQuit", 0},
        {"unix", "s_cmd", "cmdUnix", 0},
        {"rename", "", "cmdRename", 0},
        {"edit", "", "cmdEdit", 0},
        {"sort", "_array", "cmdSort", 0},
        {"sort", "T_ _key", "cmdSortKey", 0},
        {"history", "", "cmdHistory", 0},
        {"help", "[s_='']", "cmdHelp", 0},
        {"test", "l_value", "cmdTest", 0},
        {"test", "w_=diff r_x r_y", "cmdTest", 0},
        {"test", "w_=diff R_x R_y", "cmdTest", 0},
        {"test", "w_=diff M_x M_y", "cmdTest", 0},
        {"set", "w_=directory s_path", "cmdSetDir", 0},
        {"pause", "[s_message] [i_nSeconds]", "cmdPause", 0},
        {"make", "w_=link", "cmdMakeLink", 0},
        {"make", "w_=link b_left b_right", "cmdMakeLink_db", 0},
        {"make", "w_=index", "cmdMakeIndex", 0},
        {"mkdir", "", "cmdMkdir", 0},
        {"connect", "", "cmdConnect", 0},
        {"disconnect", "", "cmdDisconnect", 0},
        {"disable", "w_=remote [w_] [w_] [w_] [w_]", "cmdDisable", 0},
        {"enable", "w_=remote [w_] [w_] [w_] [w_]", "cmdEnable", 0},
        {"register", "", "cmdRegister", 0},
        {"clear", "", "cmdClear", 0},
    };
    size_t count = 0;
    for (const Step& s : steps()) {
        const CatEntry& e = *s.entry;
        // A Command step with a text carries its first overload itself, so it counts as one here:
        // `quit` does, while `delete` with its null text does not and contributes only its
        // Template step.
        const bool first = e.op == CatOp::Command && e.text() != nullptr;
        if (e.op != CatOp::Template && !first) continue;
        SCOPED_TRACE(s.callable + " " + str(e.text()));
        // Ends the test before a surplus overload in the catalogue would read past the last row.
        ASSERT_LT(count, std::size(rows));
        const Row& r = rows[count++];
        EXPECT_EQ(s.callable, r.callable);
        EXPECT_EQ(str(e.text()), r.text);
        EXPECT_EQ(str(e.handler()), r.handler);
        // On a making step the bits concern the making, such as cat::kAlwaysMade or cat::kReorder,
        // and not the overload. They are taken as 0 here, and only Template steps are compared for
        // cat::kExact.
        EXPECT_EQ(first ? 0u : e.bits, r.bits);
    }
    // Catches overloads missing at the end of the catalogue, where the loop simply stops early
    // with each row so far matching.
    EXPECT_EQ(count, std::size(rows));
}

TEST(CommandCatalogue, SearchPaths) {
    struct Row {
        const char* callable;
        const char* paths;
        const char* names;
    } rows[] = {
        {"show", "shell", "more"},
        {"show", "table.options.style", nullptr},
        {"show", "table.options", nullptr},
        {"print", "shell", "more"},
        {"write", "table.options.style", nullptr},
        {"write", "table.options", nullptr},
        {"web", "web.options.style", nullptr},
        {"read", "table.options.style", nullptr},
        {"read", "table.options", nullptr},
        {"list", "shell", "more"},
    };
    std::vector<Step> found = stepsOf(CatOp::SearchPath);
    ASSERT_EQ(found.size(), std::size(rows));
    for (size_t i = 0; i < found.size(); ++i) {
        // Traced by index because a callable has several rows here; `show` alone has three.
        SCOPED_TRACE(i);
        EXPECT_EQ(found[i].callable, rows[i].callable);
        EXPECT_EQ(str(found[i].entry->name()), rows[i].paths);
        EXPECT_EQ(str(found[i].entry->extra()), str(rows[i].names));
    }
}

// `write` searches the style preference for its text templates only, and
// the options collection after them; `read` before its text templates.
TEST(CommandCatalogue, SearchPathsSitBetweenTheOverloadsTheyServe) {
    // Holds search paths and overload handlers of `write` in one list, because what matters is how
    // the two kinds of step interleave, which separate lists could not show.
    std::vector<std::string> writeSteps;
    for (const Step& s : steps()) {
        if (s.callable != "write" || makesCallable(s.entry->op)) continue;
        if (s.entry->op == CatOp::SearchPath || s.entry->op == CatOp::Template)
            writeSteps.push_back(
                str(s.entry->op == CatOp::SearchPath ? s.entry->name() : s.entry->handler()));
    }
    EXPECT_EQ(writeSteps,
              (std::vector<std::string>{"cmdWriteBinary", "cmdWriteHistory", "cmdWriteHistory",
                                        "table.options.style", "cmdWriteText", "cmdWriteText",
                                        "table.options"}));
}

TEST(CommandCatalogue, OptionsAddedDirectly) {
    std::vector<Step> found = stepsOf(CatOp::Option);
    // Guards the fixed indexes 0 to 2 below.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].callable, "show");
    EXPECT_EQ(str(found[0].entry->name()), "style");
    EXPECT_EQ(found[0].entry->value.kind, CatValueKind::TableStyle);

    EXPECT_EQ(found[1].callable, "web");
    EXPECT_EQ(str(found[1].entry->name()), "style");
    EXPECT_EQ(found[1].entry->value.kind, CatValueKind::Preference);
    EXPECT_EQ(str(found[1].entry->value.text()), "html|xml");
    EXPECT_EQ(found[1].entry->value.integer, 0);
    EXPECT_EQ(found[1].entry->value.flags, 13u);

    EXPECT_EQ(found[2].callable, "sort");
    EXPECT_EQ(str(found[2].entry->name()), "compare");
    EXPECT_EQ(found[2].entry->value.kind, CatValueKind::TypedNull);
    // For a typed null the integer holds the type, so `compare` starts as a null of function type.
    EXPECT_EQ(found[2].entry->value.integer, VTFunction);
}

TEST(CommandCatalogue, FlagBitsAndHereDocument) {
    std::map<std::string, unsigned> flagged;
    // Bits are combined, so a callable with several Flags steps shows up once with all its bits.
    // Callables without such a step do not enter the map.
    for (const Step& s : stepsOf(CatOp::Flags)) flagged[s.callable] |= s.entry->bits;
    EXPECT_EQ(flagged,
              (std::map<std::string, unsigned>{{"print", 0x200}, {"read", 0x200}, {"sort", 0x20}}));
    std::vector<Step> hereDoc = stepsOf(CatOp::HereDoc);
    ASSERT_EQ(hereDoc.size(), 1u);
    EXPECT_EQ(hereDoc[0].callable, "read");
    EXPECT_EQ(str(hereDoc[0].entry->name()), "input");
}

// What the declarations give when they are registered: the options in
// order, a default declared with null a bare value of no type (not a null
// value, not a string), the reorder flag from the step.
TEST(CommandCatalogue, DeclarationsGiveTheirOptions) {
    // Done before any declaration is registered, because defaults such as header=no are expected
    // below to come out as logical values.
    InitLogicalValues();
    struct Row {
        const char* name;
        const char* options;  // name:kind of each option, kind b bare, s string, l logical
    } rows[] = {
        {"show", "format:s delimiter:s header:l all:l names:s output:b"},
        {"fprintf", "append:l file:s"},
        {"read",
         "name:s object:s input:b delimiter:s format:s types:b all:l confirm:l "
         "header:l unzip:l"},
        {"list", "output:b"},
        {"web", "name:s format:s names:s"},
        {"history", "number:l"},
        {"print", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const CatEntry* e = makingStep(r.name);
        ASSERT_NE(e, nullptr);
        // A new table for each row keeps the callables of earlier rows out of the way. It stays in
        // scope while `made` and its options are examined.
        IndexedVunObjects table(nullptr);
        BuildFunctionValue* made =
            addCommand(&table, e->text(), (e->bits & cat::kReorder) != 0, nullptr);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(std::string(made->name.cs()), r.name);
        CollectionValue* options = made->optionCollection();
        // The empty spec of `print` splits into no words, so a declaration without braces must
        // give an option collection of size 0.
        std::vector<std::string> expected = wordsOf(r.options);
        ASSERT_EQ(options->size(0, 0), static_cast<int>(expected.size()));
        for (size_t k = 0; k < expected.size(); ++k) {
            const std::string& spec = expected[k];
            // Drops the colon and the kind letter: "format:s" has 8 characters and its first 6 are
            // the name.
            EXPECT_EQ(options->nameAt(static_cast<int>(k)), spec.substr(0, spec.size() - 2));
            // Names are read from index 0 but values from index 1, hence k here and k + 1 there:
            // option 0 of `fprintf` is named "append" and its value is at 1.
            ValueRef v = ValueRef::adopt(options->at(static_cast<int>(k) + 1, nullptr));
            ASSERT_TRUE(v);
            // Any kind letter other than b or s counts as logical, so a mistyped letter in a row
            // asks for VTLogical.
            const VType want = spec.back() == 'b'   ? VTUnknown
                               : spec.back() == 's' ? VTString
                                                    : VTLogical;
            EXPECT_EQ(v->type(), want) << spec;
        }
    }
}

// ---- the registration ----

class CommandRegistration : public ::testing::Test {
protected:
    // The three groups of hooks are installed before addDefObjects, so they are in place while the
    // default objects are added; the tests then look the callables up in shell->objects.
    void SetUp() override {
        InitLogicalValues();
        shell = std::make_unique<VUNShell>();
        VunHooks& hooks = vunHooks();
        installShellClassHooks(hooks);
        installClassHooks(hooks);
        installShellHooks(hooks);
        shell->objects->addDefObjects(nullptr, nullptr);
    }

    // Null stands both for a name that is not there and for an object that is not a
    // BuildFunctionValue, so a test can treat "not made" as a plain null check.
    BuildFunctionValue* registered(const std::string& name) {
        return dynamic_cast<BuildFunctionValue*>(shell->objects->atObj(name.c_str(), false));
    }

    // Declared before the shell, so it is constructed first and destroyed last: the shell is
    // already gone when the guard's destructor runs.
    HooksGuard guard;
    std::unique_ptr<VUNShell> shell;
};

// A callable is made when one of its overloads has a handler in the
// program; `delete` always, since the delete statement needs it.
TEST_F(CommandRegistration, MadeExactlyWhenAHandlerExists) {
    // Filled from the table and the handler lookup alone, without looking at the shell, so it is
    // an independent prediction of what registration should have made.
    std::map<std::string, bool> hasHandler;
    for (const Step& s : steps()) {
        const CatEntry& e = *s.entry;
        const bool first = e.op == CatOp::Command && e.text() != nullptr;
        if ((e.op == CatOp::Template || first) && catalogueHandler(e.handler()) != nullptr)
            hasHandler[s.callable] = true;
    }
    // Makes sure the lookup finds something; if it found no handler at all, the loop below would
    // merely expect nearly everything to be absent.
    EXPECT_TRUE(hasHandler["quit"]);
    for (const Step& s : steps()) {
        if (!makesCallable(s.entry->op)) continue;
        SCOPED_TRACE(s.callable);
        BuildFunctionValue* made = registered(s.callable);
        // Indexing adds false for a callable that got no entry above, so one with no known handler
        // is expected to be absent unless it is `delete`.
        const bool expected = hasHandler[s.callable] || s.callable == "delete";
        EXPECT_EQ(made != nullptr, expected);
        // Absence was judged by the line above; this only avoids reading the type of a callable
        // that was not made.
        if (made == nullptr) continue;
        EXPECT_EQ(made->type(), s.entry->op == CatOp::DeclaredFunction ? VTFunction : VTCommand);
        EXPECT_EQ(made->reorder, (s.entry->bits & cat::kReorder) != 0);
    }
}

TEST_F(CommandRegistration, QuitAndDeleteAreKeptByTheShell) {
    BuildFunctionValue* quit = registered("quit");
    BuildFunctionValue* del = registered("delete");
    ASSERT_NE(quit, nullptr);
    ASSERT_NE(del, nullptr);
    // Compares pointers: the shell must keep the very object found in its table, not an equal one.
    EXPECT_EQ(shell->catalogueRef(ShellRef::QuitCommand), quit);
    EXPECT_EQ(shell->catalogueRef(ShellRef::DeleteCommand), del);
    // Delete's one overload ("delete index") and its word.
    ASSERT_EQ(del->overloads().count, 1);
    // Checks the function itself and not its name, so the text "cmdDelete_ind" in the catalogue
    // must have been resolved to this handler.
    EXPECT_EQ(del->overloads().record(0)->handler, &cmdDelete_ind);
    EXPECT_EQ(del->isLocalRword("index"), 408);
    // Quit's template has two optional arguments, message and return value, and the short form
    // shows each default in brackets: '' for s_message and 0 for i_returnValue.
    EXPECT_EQ(std::string(quit->asShortString(nullptr).cs()), "quit([''],['0']);");
    // The other kept commands are kept once they are made.
    const std::pair<const char*, ShellRef> kept[] = {
        {"show", ShellRef::ShowCommand},  {"write", ShellRef::WriteCommand},
        {"read", ShellRef::ReadCommand},  {"unix", ShellRef::UnixCommand},
        {"help", ShellRef::HelpCommand},  {"set", ShellRef::SetCommand},
        {"mkdir", ShellRef::MkdirCommand}};
    for (const auto& [name, ref] : kept) {
        SCOPED_TRACE(name);
        // Holds in both cases: when a command was not made, registered() gives null and the
        // shell's reference must be null as well.
        EXPECT_EQ(shell->catalogueRef(ref), registered(name));
    }
}

}  // namespace

}  // namespace catalogcommands_test
