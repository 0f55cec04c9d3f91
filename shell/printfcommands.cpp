// The formatted-output commands printf, sprintf and fprintf: the printf
// engine's text sent to the console, to the variable `s_out` or to a file.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "base/confine.h"
#include "io/vunprint.h"
#include "shell/commands.h"
#include "shell/commandsupport.h"
#include "shell/interpreter.h"
#include "shell/vunio.h"
#include "values/callframe.h"
#include "values/stringvalues.h"
#include "values/vunobjects.h"

using namespace cmd;

namespace {

constexpr const char* kOutName = "s_out";
constexpr const char* kUsage =
    "bad or missing s_fileName. Usage:  fprintf [append] s_fileName \"format\" args ...";
// The longest part of a file name that the open message shows.
constexpr int kShownNameLength = 50;

bool isString(const Value* v) { return v != nullptr && v->type() == VTString; }

const VunString& textOf(const Value* v) { return static_cast<const StringValue*>(v)->text(); }

// Stores `text` as a new string in the global `s_out`.
void storeGlobalOut(Interpreter* I, const VunString& text) {
    ValueRef held(new StringValue(text, kOrdinaryFlags));
    I->objects->addUpdateVariable(I, kOutName, held.get(), false, true, true);
}

// The value `s_out` stands for where sprintf stores: the innermost running
// script function's local, else the global; borrowed, null when neither.
Value* currentOut(Interpreter* I) {
    if (Value* local = I->getLocalValue(kOutName, false, true)) return local;
    VunObjectValue* global = I->objects->existObject(kOutName, true);
    return global != nullptr ? global->getValue(I) : nullptr;
}

// The file fprintf writes: the option `file` when it is a non-empty text,
// else the text of the first argument; empty when neither gives one.
VunString outputFileName(int n, Value** arguments, Interpreter* I) {
    Value* option = geoptar("file", I);
    if (isString(option) && !textOf(option).isEmpty()) return textOf(option);
    if (n < 1) return VunString("");
    ArgValue first(arguments[0], I);
    return isString(first.get()) ? textOf(first.get()) : VunString("");
}

Value* openFailure(Interpreter* I, const VunString& fileName) {
    const int shown = fileName.length() < kShownNameLength ? fileName.length() : kShownNameLength;
    I->vun_wrer("can not open file '%s'\n", VunString(fileName.cs(), shown).cs());
    return nullptr;
}

}  // namespace

Value* cmdPrintf(int n, Value** arguments, Interpreter* I) {
    VunString text;
    if (!precPrintf(n, arguments, I, text, 0)) return I->noValue;
    out(text);
    flushOut();
    storeGlobalOut(I, text);
    return I->noValue;
}

Value* cmdsPrintf(int n, Value** arguments, Interpreter* I) {
    VunString text;
    if (!precPrintf(n, arguments, I, text, 0)) return nullptr;
    if (geoptlar("append", I)) {
        Value* old = currentOut(I);
        if (isString(old)) text = textOf(old) + text;
    }
    ValueRef held(new StringValue(text, kOrdinaryFlags));
    if (I->objects->addUpdateVariableLocal(I, kOutName, held.get(), false, true, true) == nullptr)
        return nullptr;
    return I->noValue;
}

Value* cmdfPrintf(int n, Value** arguments, Interpreter* I) {
    const VunString fileName = outputFileName(n, arguments, I);
    if (fileName.isEmpty()) return refuse(I, kUsage);
    // The text first: a format that fails leaves the file untouched.
    VunString text;
    if (!precPrintf(n, arguments, I, text, 1)) return nullptr;
    if (!writeAllowed(fileName.cs())) return openFailure(I, fileName);
    const bool append = geoptlar("append", I);
    // Appending opens the file once, for reading its first bytes and for
    // writing at its end, so the file checked is the file written.
    TextFileOut file(fileName, append, 0600);
    if (!file.isOpen()) return openFailure(I, fileName);
    if (append) {
        unsigned char head[4];
        const ssize_t got = ::pread(file.fd(), head, sizeof head, 0);
        if (got < 0) return openFailure(I, fileName);
        if (isBinaryFileHead(head, got, false)) {
            I->vun_wrer("can not append text to a binary file '%s'\n", fileName.cs());
            return nullptr;
        }
    }
    if (text.length() > 0) file.stream().write(text.cs(), text.length());
    if (!file.finish(I)) return nullptr;
    return I->noValue;
}
