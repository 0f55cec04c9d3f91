// VunError: the library's exception, raised by the named-file operations of
// the string type and by the owning file wrapper. Whoever calls such an
// operation catches the error at the edge of its component and reports its
// texts; it never ends the process.
#pragma once

#include <cstdint>

#include "base/vunstring.h"

class VunError {
public:
    // "Cannot " + operation + " file " + the quoted file name.
    static constexpr int16_t kFileOperation = 4674;
    // "Cannot open file".
    static constexpr int16_t kCannotOpenFile = 4676;
    // "Cannot write file".
    static constexpr int16_t kCannotWriteFile = 4677;

    VunError(int16_t code, const VunString& text, const VunString& detail = VunString())
        : code_(code), text_(text), detail_(detail) {}

    // The error of a failed file operation (code 4674): "Cannot ", `operation`,
    // " file " and `fileName` in double quotes with C escapes.
    static VunError fileOperation(const char* operation, const VunString& fileName);

    int16_t code() const { return code_; }
    const VunString& text() const { return text_; }
    // The second text; null wherever the library raises the error.
    const VunString& detail() const { return detail_; }

private:
    int16_t code_;
    VunString text_;
    VunString detail_;
};

// The run-time exceptions of the interpreter. Operations and built-ins
// raise them; the instruction loop and the call boundary turn each into one
// script error, so none reaches the prompt.
//
// A failed internal check of an operation ("assertion failed").
struct EAssert {};
// Memory ran out inside an operation (besides std::bad_alloc).
struct EOutOfMemory {};
// A callee refused its call ("error while running ...").
struct ERunFunction {};
// The called name holds no function.
struct EUnknownFunction {};
// A built-in refused its arguments and has said why already.
struct EBadArguments {};
// A compiled-code reader met bad data.
struct EReadCode {};
// A regular expression did not compile; `code` is the engine's error number.
struct ERegexError {
    int code;
};
