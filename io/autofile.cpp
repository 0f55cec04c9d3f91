// The owning wrapper of a stdio stream.
#include "io/autofile.h"

#include <unistd.h>

#include "base/confine.h"
#include "base/exceptions.h"

// Checks the mode and the write permission before fopen can create or truncate anything, then ties
// the stream, and the file itself when temporary, to the object's lifetime.
AUTO_FILE::AUTO_FILE(const VunString& name, const VunString& mode, bool temporary)
    : name(name), temporary(temporary) {
    if (temporary && mode.index('w') < 0) throwOperation("make temporary");
    const bool writes = mode.index('w') >= 0 || mode.index('a') >= 0 || mode.index('+') >= 0;
    if (writes && !writeAllowed(name.cs())) throwOperation("open");
    f = std::fopen(name.cs(), mode.cs());
    if (f == nullptr) throwOperation("open");
    try {
        setBuffer(bufferSize);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the stream and a
        // temporary file must be released here.
        close();
        throw;
    }
}

AUTO_FILE::~AUTO_FILE() {
    close();
}

void AUTO_FILE::close() {
    if (f == nullptr) return;
    std::fclose(f);
    f = nullptr;
    if (temporary) ::unlink(name.cs());
}

// Call it before any other operation on the stream, as setvbuf requires.
void AUTO_FILE::setBuffer(size_t n) {
    if (std::setvbuf(f, nullptr, _IOFBF, n) != 0) throwOperation("allocate buffer for");
}

void AUTO_FILE::startPass(const VunString&) {
    std::rewind(f);
}

void AUTO_FILE::throwOperation(const char* operation) const {
    throw VunError::fileOperation(operation, name);
}
