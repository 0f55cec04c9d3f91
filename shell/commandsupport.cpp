// Shared pieces of the shell command handlers.
#include "shell/commandsupport.h"

#include <unistd.h>

#include <cstring>

#include "shell/interpreter.h"
#include "shell/vunbinio.h"
#include "shell/vunio.h"
#include "shell/vunsh.h"
#include "values/classvalues.h"
#include "values/foldervalue.h"
#include "values/intvalues.h"
#include "values/preferencevalue.h"
#include "values/stringvalues.h"
#include "values/vunobjects.h"

namespace cmd {

bool isVariable(const Value* v) {
    return v != nullptr && (v->type() == VTLocalVariable || v->type() == VTGlobalVariable);
}

ArgValue::ArgValue(Value* argument, Interpreter* I)
    : argument_(argument), value_(argument != nullptr ? argument->getValue(I) : nullptr) {}

Value* systemValue(Interpreter* I, const char* path) {
    VunObjectValue* variable = I->objects->existObject(path, true);
    if (variable != nullptr) return variable->getValue(I);
    // Options of classes ("table.options.style") are members, not folders.
    return I->objects->atVar(path);
}

VunString systemText(Interpreter* I, const char* path, const char* fallback) {
    Value* v = systemValue(I, path);
    if (v == nullptr || v->type() != VTString) return VunString(fallback);
    return static_cast<StringValue*>(v)->text();
}

bool pagerWanted(Interpreter* I) {
    Value* v = systemValue(I, "shell.more");
    if (v == nullptr) return false;
    if (v->type() != VTInteger && v->type() != VTLogical) return false;
    return integerOperand(v) != 0;
}

PagerScope::PagerScope(Interpreter* I) : on_(pagerWanted(I)) {
    if (on_) vunout.startMore();
}

PagerScope::~PagerScope() {
    if (on_) vunout.stopMore();
}

PreferenceValue* stylePreference(Interpreter* I) {
    Value* v = systemValue(I, "table.options.style");
    return v != nullptr && v->type() == VTPreference ? static_cast<PreferenceValue*>(v) : nullptr;
}

int styleWord(Value* v, PreferenceValue* styles) {
    if (v == nullptr || styles == nullptr || !v->isPreferenceInstance()) return -1;
    auto* instance = static_cast<PreferenceInstanceValue*>(v);
    return instance->preference() == styles ? instance->choice() : -1;
}

ClassValue* classOf(Interpreter* I, int type) {
    VUNShell* shell = I->shell != nullptr ? I->shell : Current_Shell;
    if (shell == nullptr || shell->classes == nullptr || !ClassValue::isTableCode(type))
        return nullptr;
    return shell->classes[type];
}

IndexedVunObjects* currentTable(Interpreter* I) {
    VUNShell* shell = I->shell != nullptr ? I->shell : Current_Shell;
    if (shell != nullptr && shell->currentFolder != nullptr) return shell->currentFolder->table;
    return I->objects;
}

VunString shellQuoted(const VunString& text) {
    VunString quoted("'");
    for (int i = 0; i < text.length(); ++i) {
        if (text[i] == '\'') {
            quoted += "'\\''";
        } else {
            quoted.append(text[i]);
        }
    }
    quoted += "'";
    return quoted;
}

RemovedFiles::~RemovedFiles() { removeAll(); }

void RemovedFiles::add(const VunString& path) {
    if (!path.isEmpty() && count_ < 2) paths_[count_++] = path;
}

void RemovedFiles::removeAll() {
    for (int i = 0; i < count_; ++i) ::unlink(paths_[i].cs());
    count_ = 0;
}

Value* refuse(Interpreter* I, const char* message) {
    I->vun_wrer("%s", message);
    return nullptr;
}

bool isBinaryFileHead(const unsigned char* head, long count, bool withWord808600CC) {
    unsigned char b[4] = {};
    for (long i = 0; i < 4 && i < count; ++i) b[i] = head[i];
    const uint32_t word = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                          uint32_t(b[3]) << 24;
    const bool elf = b[0] == 0x7F && b[1] == 'E' && b[2] == 'L' && b[3] == 'F';
    return elf || word == kBinaryFileMagic || word == 0x00905A4D || word == 0x00505A4D ||
           (withWord808600CC && word == 0x808600CC);
}

void out(const VunString& text) {
    if (text.length() > 0) vunout.write(text.cs(), text.length());
}

void out(const char* text) { vunout.write(text, static_cast<int>(std::strlen(text))); }

void flushOut() { vunout.flushRoutine(vunout.fd); }

}  // namespace cmd
