// AUTO_FILE: the owner of one open stdio stream. It opens the stream in its
// constructor, gives it a large buffer, closes it in its destructor (removing
// the file when it was opened as temporary) and reports every failure as one
// VunError (code 4674, "Cannot <operation> file \"<name>\"").
#pragma once

#include <cstddef>
#include <cstdio>

#include "base/vunstring.h"

class AUTO_FILE {
public:
    // Stdio buffer size given to every stream: 2 MiB.
    static constexpr size_t kBufferSize = 2097152;

    // Opens `name` with fopen and `mode`. A temporary file is always a new
    // one, so with `temporary` the mode must contain "w"; the file is then
    // removed when the object is destroyed. Throws VunError with the
    // operation "make temporary" (wrong mode), "open", or "allocate buffer
    // for"; a failed constructor leaves no open stream and no temporary file.
    AUTO_FILE(const VunString& name, const VunString& mode, bool temporary);
    // Closes the stream; a temporary file is removed.
    virtual ~AUTO_FILE();
    AUTO_FILE(const AUTO_FILE&) = delete;
    AUTO_FILE& operator=(const AUTO_FILE&) = delete;

    // The open stream (owned by this object) and the path as given.
    FILE* file() const { return f; }
    const VunString& fileName() const { return name; }

    // Full buffering of `n` bytes with a buffer the C library allocates.
    void setBuffer(size_t n);

    // Rewinds the stream; the argument is not used.
    virtual void startPass(const VunString&);

    // Raises the failure of `operation` on this file.
    [[noreturn]] void throwOperation(const char* operation) const;

protected:
    VunString name;
    bool temporary;
    FILE* f = nullptr;
    size_t bufferSize = kBufferSize;

private:
    // Closes the stream and removes a temporary file.
    void close();
};
