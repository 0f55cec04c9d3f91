// Fixture of the prompt and line-reader tests: a shell with its compiler and
// the variable `shell.prompt`, the console output captured, the command
// history and the end-of-session flag reset.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "language/parser.h"
#include "shell/interpreter.h"
#include "shell/lineeditor.h"
#include "shell/vunsh.h"
#include "tests/shell/consolecapture.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"
#include "values/variablevalues.h"
#include "values/vunobjects.h"

class PromptFixture : public ::testing::Test {
protected:
    void SetUp() override {
        InitLogicalValues();
        forgetHistory();
        capture = std::make_unique<ConsoleCapture>(out);
        shell = std::make_unique<VUNShell>();
        I = shell->interpreter;
        // The prompt loop's compiler; a shell built without one gets it here.
        if (shell->parser == nullptr) {
            ownParser.reset(new Parser(nullptr, nullptr, shell->code, shell->objects, false));
            shell->parser = ownParser.get();
        }
        VunString last;
        VunObjects* table = nullptr;
        ASSERT_TRUE(shell->objects->create_folders("shell.prompt", last, table, true));
        promptText = new StringValue("%p/%c> ");
        auto* variable = new GlobalVariableValue(last, promptText);
        table->Insert(variable);
        shell->promptVar = variable;
    }
    void TearDown() override {
        if (ownParser) shell->parser = nullptr;
        shell.reset();
        ownParser.reset();
        capture.reset();
        forgetHistory();
        QuitShell = 0;
    }

    void setPrompt(const char* pattern) { promptText->setText(VunString(pattern)); }

    static void forgetHistory() {
        delete HList;
        HList = nullptr;
        HInd = -1;
        alreadyInserted = false;
    }
    // The stored lines, oldest first, each followed by '|'.
    static std::string history() {
        std::string lines;
        for (int i = 0; HList != nullptr && i < HList->count; ++i) {
            lines += HList->line(i).cs();
            lines += '|';
        }
        return lines;
    }

    std::string out;
    std::unique_ptr<ConsoleCapture> capture;
    std::unique_ptr<VUNShell> shell;
    std::unique_ptr<Parser> ownParser;
    Interpreter* I = nullptr;
    StringValue* promptText = nullptr;  // held by the prompt variable
};
