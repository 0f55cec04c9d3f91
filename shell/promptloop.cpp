// The prompt loop, the prompt text and the two listings the line editor and
// the completion read: the locals of the running script functions and the
// reserved words.
#include "shell/vunsh.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "base/blockcache.h"
#include "base/collect.h"
#include "base/misc.h"
#include "language/parser.h"
#include "shell/interpreter.h"
#include "shell/lineeditor.h"
#include "shell/vunio.h"
#include "values/foldervalue.h"
#include "values/functionvalues.h"
#include "values/rwords.h"
#include "values/stringvalues.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"
#include "values/wordvalues.h"

namespace {

// The source name of typed statements: they show no position in messages.
char kTypedSourceName[] = "stdin";
constexpr int kLocalListRoom = 10;
constexpr int kLocalListGrowth = 5;

// One line at the prompt: history on, a line end echoed, no other shaping.
VunString readPromptLine(const char* prompt) {
    return readline(prompt, 0, VunString(""), "", true, nullptr, false, true, false);
}

// The local time as hours, minutes and seconds with colons.
VunString clockText() {
    const time_t now = std::time(nullptr);
    struct tm local {};
    char text[16] = "";
    if (localtime_r(&now, &local) != nullptr) std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return VunString(text);
}

}  // namespace

void VUNShell::promptMode(bool defineAliases) {
    if (QuitShell != 0) return;
    if (defineAliases) {
        objects->add_define(VunString("ls"), VunString("list"));
        objects->add_define(VunString("rm"), VunString("delete"));
        if ((options & kOptionHelpEarly) == 0) buildInlineHelp();
    }
    VunString held("");
    VunString statement("");
    bool incomplete = false;
    while (QuitShell == 0) {
        // Blocks kept for the next big array go back while the prompt waits.
        dropCachedBlocks();
        VunString line = readPromptLine("");
        if (QuitShell != 0) break;
        while (!line.isEmpty() && line.last() == '\\') {
            line.resize(line.length() - 1);
            line = line + "\n" + readPromptLine(" ");
        }
        // A continuation line that ended the session (end of input) leaves
        // the statement unfinished: nothing of it runs.
        if (QuitShell != 0) break;
        if (line == "quit all") break;
        statement = incomplete ? held + "\n" + line : line;
        const int heldStatus = parseStatus;
        const int heldLevel = openLevel;

        if (parser != nullptr) parser->incompleteAllowed = true;
        const int status = runBuffer(Current_Interpreter, parser, kTypedSourceName,
                                     _newStr(statement.cs(), statement.length()), -1, 1, nullptr);
        if (parser != nullptr) parser->incompleteAllowed = false;

        if (isOpenCode(status)) {
            held = statement;
        } else if (incomplete && status != 0 && parser != nullptr && parser->failedInDefinition()) {
            // A line that fails inside an open definition is reported and
            // left out; the definition stays open, so that the lines after
            // it (a pasted body) join it instead of running at once.
            parseStatus = heldStatus;
            openLevel = heldLevel;
            continue;
        }
        incomplete = isOpenCode(status);
    }
    // Errors typed at the prompt leave the status alone; one a script
    // reported before the prompt started makes it 1.
    exitStatus = scriptExitStatus();
}

VunString VUNShell::vunPrompt() {
    VunString pattern("");
    if (promptVar != nullptr) {
        const Value* text = promptVar->getValue(interpreter);
        if (text != nullptr && text->type() == VTString)
            pattern = static_cast<const StringValue*>(text)->text();
    }
    VunString prompt("");
    const int n = pattern.length();
    for (int i = 0; i < n; ++i) {
        const char c = pattern[i];
        if (c != '%') {
            prompt.append(c);
            continue;
        }
        if (i + 1 == n) {
            prompt.append('%');
            break;
        }
        const char escape = pattern[++i];
        switch (escape) {
        case '%': prompt.append('%'); break;
        case 'T': prompt += clockText(); break;
        case 'c': prompt += isOpenCode(parseStatus) ? errMessages[parseStatus] : "vun"; break;
        case 'p':
            if (currentFolder != nullptr) prompt += currentFolder->asString(nullptr, nullptr);
            break;
        case '#': break;
        default:
            prompt.append('%');
            prompt.append(escape);
            break;
        }
    }
    for (int level = 0; level < openLevel; ++level) prompt += "  ";
    return prompt;
}

TCollection* VUNShell::LocalList() {
    auto* list = new TCollection(kLocalListRoom, kLocalListGrowth);
    VunStack<Value*>& calls = *interpreter->callStack;
    for (int i = calls.count - 1; i >= 0; --i) {
        Value* running = calls.items[i];
        if (running == nullptr || !running->isUser() || running->type() == VTClass) continue;
        auto* function = dynamic_cast<UserFunctionValue*>(running);
        if (function == nullptr) continue;
        TCollection* own = function->LocalList();
        for (int k = 0; k < own->count; ++k) {
            auto* record = static_cast<VunObjectValue*>(own->items[k]);
            record->owner = objects;
            list->Insert(record);
        }
        delete own;
    }
    return list;
}

void VUNShell::listLocalWords() {
    const RwordsByID& words = rwords().byId();
    for (int i = 0; i < words.count; ++i) {
        const auto* word = static_cast<const RWordValue*>(words.items[i]);
        VunString line = word->name;
        line += " ";
        line += VunString(std::to_string(word->id).c_str());
        line += "\n";
        vunout.write(line.cs(), line.length());
    }
}
