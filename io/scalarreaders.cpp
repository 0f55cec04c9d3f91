// The text readers of logicals, integers, reals and strings and of the
// logical, integer, real and string arrays: an optional "#>" header line,
// then the body lines of the value.
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "arrays/collectionvalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/larrayvalues.h"
#include "arrays/rarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "base/hooks.h"
#include "base/vunbitset.h"
#include "base/vunmessages.h"
#include "io/textreaders.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"

namespace {

// After the one line of a scalar: with several objects the next line must
// be missing, empty or the next object's header.
bool scalarEnd(VunIn& in, bool several) {
    if (!several) return true;
    VunString line;
    readTextLine(in, line, true, false);
    return endsObject(line);
}

// The line as a whole base-10 number; false when it is empty, does not
// convert whole or lies outside the 64-bit range.
bool wholeLong(const VunString& line, long& value) {
    if (line.isEmpty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(line.cs(), &end, 10);
    return errno == 0 && end == line.cs() + line.length();
}

// Whether `line` is a logical mask: '0' and '1' characters, one final 'L'
// allowed, at least one bit.
bool isMaskLine(const VunString& line) {
    int n = line.length();
    if (n > 0 && line[n - 1] == 'L') --n;
    if (n == 0) return false;
    for (int i = 0; i < n; ++i) {
        if (line[i] != '0' && line[i] != '1') return false;
    }
    return true;
}

// Reads the body lines of a numeric array after its first line `line`,
// handing each to `store`, which answers false to stop the read. The
// reader's answer: false when `store` refused a line; otherwise true
// without several, else whether the last line read ends the object.
template <class Store>
bool readNumberLines(VunIn& in, VunString& line, bool several, Store store) {
    for (;;) {
        if (!store(line)) return false;
        if (!readTextLine(in, line, several, false)) break;
    }
    return !several || endsObject(line);
}

}  // namespace

bool LogicalValue::fromText(Interpreter* I, VunIn& in, VunString& name, const char*, bool several,
                            RWStyle, bool) {
    VunString line;
    if (!checkHeader(this, in, name, line, I, nullptr, nullptr, true)) return true;
    if (line.isEmpty()) return false;
    update(line);
    return scalarEnd(in, several);
}

bool RealValue::fromText(Interpreter* I, VunIn& in, VunString& name, const char*, bool several,
                         RWStyle, bool) {
    VunString line;
    if (!checkHeader(this, in, name, line, I, nullptr, nullptr, true)) return true;
    if (line.isEmpty()) return false;
    char* end = nullptr;
    setReal(std::strtod(line.cs(), &end));
    if (end != line.cs() + line.length()) return false;
    return scalarEnd(in, several);
}

bool IntValue::fromText(Interpreter* I, VunIn& in, VunString& name, const char*, bool several,
                        RWStyle, bool) {
    VunString line;
    if (!checkHeader(this, in, name, line, I, nullptr, nullptr, true)) return true;
    if (line.isEmpty()) return false;
    bool whole = false;
    setInt(line.toInt(&whole, 10));
    if (!whole) return false;
    return scalarEnd(in, several);
}

bool BigIntValue::fromText(Interpreter* I, VunIn& in, VunString& name, const char*, bool several,
                           RWStyle, bool) {
    VunString line;
    if (!checkHeader(this, in, name, line, I, nullptr, nullptr, true)) return true;
    if (line.isEmpty()) return false;
    long value = 0;
    const bool whole = wholeLong(line, value);
    setInt(value);
    if (!whole) return false;
    return scalarEnd(in, several);
}

bool StringValue::fromText(Interpreter* I, VunIn& in, VunString& name, const char*, bool several,
                           RWStyle, bool) {
    const VunHooks& hooks = vunHooks();
    const bool console = hooks.isConsoleInput != nullptr && hooks.isConsoleInput(&in);
    if (!several && !console) {
        // The raw file, header and all, to the end of the input: a pipe
        // reports no size and still has its bytes to give.
        VunString text, error;
        if (hooks.readRawInput == nullptr || !hooks.readRawInput(&in, text, error)) {
            vun_wrer("can not read. %s.\n", error.isNull() ? "" : error.cs());
            return false;
        }
        setText(text);
        return true;
    }
    VunString line;
    if (!checkHeader(this, in, name, line, I, nullptr, nullptr, several)) return true;
    VunString text = text_.isNull() ? VunString("") : text_;
    for (;;) {
        if (!text.isEmpty()) text += "\n";
        text += line;
        if (!readTextLine(in, line, several, false)) break;
    }
    setText(text);
    return !several || endsObject(line);
}

bool LarrayValue::fromText(Interpreter* I, VunIn& in, VunString& name, const char*, bool, RWStyle,
                           bool) {
    VunString line;
    if (!checkHeader(this, in, name, line, I, nullptr, nullptr, true)) return false;
    clear();
    nBits = 1;
    int lines = 0;
    do {
        if (line.isEmpty()) break;
        // fromMaskNew takes only '0' and '1' (and a final 'L').
        if (!isMaskLine(line)) return false;
        store.insertAt(store.size, VunBitSet::fromMaskNew(line));
        ++lines;
    } while (readTextLine(in, line, false, false));
    if (lines > 1) nBits = static_cast<short>(store.data[store.size - 1]->size());
    noteChange();
    return true;
}

bool RarrayValue::fromText(Interpreter* I, VunIn& in, VunString& name, const char*, bool several,
                           RWStyle, bool) {
    VunString line;
    if (!checkHeader(this, in, name, line, I, nullptr, nullptr, true)) return false;
    return readNumberLines(in, line, several, [this](const VunString& text) {
        appendItem(std::strtod(text.cs(), nullptr));
        return true;
    });
}

bool IarrayValue::fromText(Interpreter* I, VunIn& in, VunString& name, const char*, bool several,
                           RWStyle, bool) {
    VunString line;
    if (!checkHeader(this, in, name, line, I, nullptr, nullptr, true)) return false;
    return readNumberLines(in, line, several, [this](const VunString& text) {
        errno = 0;
        const long value = std::strtol(text.cs(), nullptr, 10);
        // A number beyond 32 bits is not cut to its low bits: the read
        // fails instead.
        if (errno != 0 || value < INT_MIN || value > INT_MAX) return false;
        appendItem(static_cast<int>(value));
        return true;
    });
}

bool SarrayValue::fromText(Interpreter* I, VunIn& in, VunString& name, const char*, bool several,
                           RWStyle, bool) {
    VunString line;
    if (several) {
        if (!checkHeader(this, in, name, line, I, nullptr, nullptr, true)) return true;
        for (;;) {
            appendItem(line);
            if (!readTextLine(in, line, true, false)) break;
        }
        return endsObject(line);
    }
    while (readTextLine(in, line, false, false)) appendItem(line);
    return true;
}

bool CollectionValue::fromText(Interpreter*, VunIn&, VunString&, const char*, bool, RWStyle, bool) {
    return false;
}
