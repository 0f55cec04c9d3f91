// The two string values with a special payload: RegexpStringValue, a string
// that also holds its compiled regular expression (every quoted pattern
// literal of a script), and BlobValue, raw byte data (subtype 'o'). Also the
// integer parser that the string conversions share and the split of a text
// at the matches of a pattern.
#pragma once

#include <memory>

#include "base/vunregex.h"
#include "values/stringvalues.h"

class SarrayValue;

// Subtype of a string that holds a compiled pattern.
inline constexpr int kSubtypeRegexp = 301;
// Subtype of a blob (its type stays 's').
inline constexpr int kSubtypeBlob = VTBlob;

class RegexpStringValue : public StringValue {
public:
    // The text is `pattern` up to its first NUL byte; the low byte of
    // `regexFlags` goes to the text's option byte, so copies of the text
    // keep the flags. A pattern that does not compile still gives a value,
    // with a non-zero status.
    RegexpStringValue(const VunString& pattern, int regexFlags, unsigned flags = kOrdinaryFlags);
    RegexpStringValue(const char* pattern, int regexFlags, unsigned flags = kOrdinaryFlags);
    ~RegexpStringValue() override;

    // 0, or the compile error number (its text is RegMessages[status]).
    int status() const { return status_; }
    int regexFlags() const { return flags_; }
    // The compiled expression; without a tree when status() is not 0.
    const VunRegex& regex() const { return *regex_; }

    bool isRegexp() override;
    // The string body followed by the flags (16 bits).
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    // Reads the body and the flags and compiles the text anew.
    int from_bin_packet(char* in, int left, int magic, int version) override;

private:
    // Replaces the expression by one compiled from the text with flags_.
    void compileText();

    VunRegex* regex_ = nullptr;  // owned
    int status_ = 0;
    int flags_;
};

// The compiled pattern of the string value `v`: its own for a regular-
// expression string, else one compiled from its text into `temp` (owned
// there) with no options, or with the option flags of the text when
// `ownFlags` is set. Null after "error in regular expression: '%s'\n".
const VunRegex* compiledPattern(Value* v, SharedRegex& temp, bool ownFlags = false);
// The pattern `text` compiled with `flags` from the cache of recent
// patterns, held by `temp`; null after the pattern error's message.
const VunRegex* cachedPattern(const VunString& text, int flags, SharedRegex& temp);
// The pattern of Match over string arrays and of Replace: with `exact` a
// new expression of the text of `v` compiled as one literal (no
// meta-characters), held by `temp`; otherwise compiledPattern with the
// option flags of the text. Null after the pattern error's message.
const VunRegex* getPattern(Value* v, SharedRegex& temp, bool exact);

class BlobValue : public StringValue {
public:
    // Shares `bytes`; subtype 'o'.
    explicit BlobValue(const VunString& bytes, unsigned flags = kOrdinaryFlags);

    Value* makeCopy() override;
    Value* makeEmpty() override;
    // Printable bytes (0x20 to 0x7E) as they are, every other byte as a
    // backslash and its value read as a signed 8-bit number.
    VunString asPrintString(const char* format, const char* format2) override;
    // A logical array of one bit per element: element k + 1 is bit k % 8
    // (least significant first) of byte k / 8.
    Value* asLarrayValue(Interpreter* I) override;
};

// Reads an integer from `text`: strtol in `base` over the whole text, else
// strtod rounded half up (whole text), else the leading number strtod reads
// ("12abc" gives 12). False when nothing reads as a number or the number
// lies outside 32 bits (`out` then unchanged).
bool str_to_int(const char* text, int& out, short base);

// As str_to_int, with the 64-bit range.
bool str_to_long(const char* text, long& out, short base);

// Appends to `array` the pieces of `text` between the matches of `pattern`
// (compiled with its text's option byte as flags). 0, or the compile error
// number with nothing appended.
int split_regex(const VunString& text, SarrayValue* array, const VunString& pattern, bool keepEmpty,
                int group);
// The same with a compiled pattern.
int split_regex(const VunString& text, SarrayValue* array, VunRegex& pattern, bool keepEmpty,
                int group);
