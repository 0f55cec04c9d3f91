// Output redirection into `tmp_buf` and the write-option rules.
#include "shell/redirection.h"

#include <exception>

#include "base/vundir.h"
#include "shell/interpreter.h"
#include "shell/vunio.h"
#include "values/callframe.h"
#include "values/logvalues.h"
#include "values/stringvalues.h"
#include "values/vunobjects.h"

// Gathers console output in one process-wide buffer by swapping the write routine of `vunout`,
// then stores the text as a string variable. An `OutputRedirection` brackets a command: its
// constructor installs the buffer routine, its destructor stores the text or, during unwinding,
// only puts the console routine back. Buffer and routine are shared, so redirections do not nest:
// an inner one empties the text gathered so far. The remaining functions settle file name, format,
// delimiter and header flag for writing commands.
VunString tmp_buf;

namespace {

bool isString(const Value* v) { return v != nullptr && v->type() == VTString; }

const VunString& textOf(Value* v) { return static_cast<StringValue*>(v)->text(); }

}  // namespace

int stub_write_to_buffer(int, const void* bytes, int n) {
    // A zero or negative count gives 0 and leaves the buffer untouched.
    if (n <= 0) return n < 0 ? 0 : n;
    if (tmp_buf.isNull()) tmp_buf = VunString("");
    if (!tmp_buf.isUnlinked()) tmp_buf.unlink();
    tmp_buf.quickAdd(static_cast<const char*>(bytes), n);
    return n;
}

void setVunout(Value* output) {
    if (!isString(output)) return;
    vunout.writeRoutine = stub_write_to_buffer;
    tmp_buf = VunString("");
}

void resetVunout(Value* output, Interpreter* I) {
    if (!isString(output)) return;
    vunout.writeRoutine = stub_write;
    // A command that printed nothing still stores a string, the empty one.
    Value* text = new StringValue(tmp_buf.isNull() ? VunString("") : tmp_buf, kOrdinaryFlags);
    const VunString& name = textOf(output);
    ValueRef held(text);
    I->objects->addUpdateVariableLocal(I, name.isNull() ? "" : name.cs(), text, false, true, false);
}

OutputRedirection::OutputRedirection(Value* output, Interpreter* I)
    : output_(output), interpreter_(I), uncaught_(std::uncaught_exceptions()) {
    setVunout(output_);
}

OutputRedirection::~OutputRedirection() {
    // Comparing with the count taken at construction, not with zero, lets a redirection made while
    // another exception is already unwinding (1 then, 1 now) still store its text.
    if (std::uncaught_exceptions() > uncaught_) {
        // Unwinding: the console gets its routine back; nothing is stored.
        if (isString(output_)) vunout.writeRoutine = stub_write;
        return;
    }
    resetVunout(output_, interpreter_);
}

VunString getTmpFileName() { return VunDir::tempFileName("vun_tmp_", VunString()); }

VunString withExtension(const VunString& fileName, const char* ext) {
    const int n = fileName.length();
    // With `ext` "txt": "a.dat" stops at 1, before the last index 4, and stays; "a." becomes "a";
    // "d.x/a" stops at the '/' and becomes "d.x/a.txt".
    int i = n - 1;
    while (i >= 0 && fileName[i] != '.' && fileName[i] != '/' && fileName[i] != '\\') --i;
    if (i >= 0 && fileName[i] == '.') {
        if (i < n - 1) return fileName;
        return VunString(fileName.cs(), i);
    }
    VunString named = n > 0 ? fileName : VunString("");
    named += ".";
    named += ext;
    return named;
}

void processWriteOptions(Interpreter* I, Value* object, VunString& fileName, const char* ext,
                         VunString* format, VunString* delimiter, bool* header) {
    Value* value = object != nullptr ? object->getValue(I) : nullptr;
    if (fileName.isEmpty()) {
        Value* file = geoptar("file", I);
        if (isString(file)) fileName = textOf(file);
    }
    if (fileName.isEmpty()) {
        Value* name = geoptar("name", I);
        if (isString(name)) fileName = textOf(name);
    }
    if (fileName.isEmpty() && object != nullptr && object->type() == VTGlobalVariable)
        fileName = static_cast<VunObjectValue*>(object)->name;
    if (fileName.isEmpty() && value != nullptr) fileName = value->getDefName();
    if (ext != nullptr) fileName = withExtension(fileName, ext);
    if (format != nullptr) {
        Value* option = geoptar("format", I);
        if (isString(option)) *format = textOf(option);
        // A format the caller preset also counts here, so the class format fills only an empty
        // one.
        if (format->isEmpty() && value != nullptr) {
            const char* classFormat = getPtrToClassFormat(value, I);
            if (classFormat != nullptr) *format = VunString(classFormat);
        }
    }
    if (header != nullptr) *header = geoptlar("header", I);
    if (delimiter != nullptr) {
        Value* option = geoptar("delimiter", I);
        *delimiter = isString(option) ? textOf(option) : VunString("");
    }
    // Dropped last, because the default name and the class format above still read `value`.
    if (value != object) dropTemporary(value, object);
}
