// The library's small iostream-like text layer: abstract output (UOStream)
// and input (UIStream) with typed operations and a format state on the output
// side (flags, fill, and a width that applies to one item), each over a stdio
// stream or a string. The text forms of the containers are written into a
// UOStrStream and read back from a UIStrStream. Globals: Ucout (standard
// output), Ucerr (standard error) and Usout (a string).
//
// Not re-entrant: every output stream builds the printf format of an item in
// one class-wide string, UOStream::fmtStr_.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "base/vunstring.h"

template <class T>
class GVector;

// What both sides share: the flag groups, the seek origin and the stdio
// modes of open-mode flags.
class UIOS {
public:
    // Format flags, in groups (getMask returns whole groups).
    static constexpr int kBaseField = 0x0003;  // 0 decimal, 2 octal, 1 or 3 hexadecimal
    static constexpr int kHex = 0x0001;
    static constexpr int kOct = 0x0002;
    static constexpr int kUpperDigits = 0x0004;   // hexadecimal digits in upper case
    static constexpr int kBoolText = 0x0008;      // bools as "true"/"false"
    static constexpr int kRealNotation = 0x0300;  // 0x0100 fixed, 0x0200 scientific, else general
    static constexpr int kFixed = 0x0100;
    static constexpr int kScientific = 0x0200;
    static constexpr int kUpperReals = 0x0400;  // "E" and "G"
    static constexpr int kOwnGroup = 0x1000;    // read by no builder
    static constexpr int kAdjustment = 0x6000;
    static constexpr int kLeft = 0x2000;  // left-justified

    // Open-mode flags of getFOpenFormat.
    static constexpr int fmExisting = 0x0100;  // open an existing file
    static constexpr int fmCreate = 0x0200;    // create or empty the file
    static constexpr int fmRead = 0x1000;
    static constexpr int fmWrite = 0x2000;

    // Origin of a seek, passed to the C library unchanged.
    enum Cursor { beg = 0, cur = 1, end = 2 };

    // The union of the flag groups that `f` touches.
    static int getMask(int f);
    // The stdio mode of open-mode flags: "r" or "r+" for fmExisting (without
    // or with fmWrite), else "w+" or "w" for fmCreate (with or without
    // fmRead), else "r" for fmRead alone (fmRead with fmWrite is a failed
    // check), else "w" with fmWrite and "" with neither.
    static const char* getFOpenFormat(int fmt);
};

// Abstract text output. In this base class every write does nothing and
// returns false. Typed writes format with the current flags, fill and width
// (the width is then reset to 0); the result goes to the stream's `ok_` in
// the callers' stream operators.
class UOStream {
public:
    UOStream() = default;
    virtual ~UOStream() = default;
    UOStream(const UOStream&) = delete;
    UOStream& operator=(const UOStream&) = delete;

    // printf-style output; the width is neither used nor reset.
    virtual bool printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    virtual bool write(bool v);
    virtual bool write(int v);
    virtual bool write(short v);
    virtual bool write(long v);
    virtual bool write(unsigned int v);
    virtual bool write(unsigned short v);
    virtual bool write(unsigned long v);
    virtual bool write(float v);
    virtual bool write(double v);
    // Writes nothing and returns false on every stream; callers that build a
    // text end it with the byte 0 through this, which leaves the text as is.
    virtual bool write(unsigned char v);
    virtual bool write(char v);
    virtual bool write(const char* s);
    virtual bool write(const void* p);
    // The bytes as they are: no width, fill or flags; a null string writes
    // nothing.
    virtual bool write(const VunString& s);
    // `n` bytes as they are.
    virtual bool writeBytes(int n, const char* p);
    virtual long nofWrittenBytes();

    // The printf format of the next item, built in fmtStr_: "%", "-" with
    // kLeft, "0" when the fill is '0', the width when not 0, the length
    // modifier and the conversion letter chosen by the flags. Each resets
    // the width to 0.
    const char* format_i();   // int
    const char* format_h();   // short
    const char* format_l();   // long
    const char* format_ui();  // unsigned int
    const char* format_uh();  // unsigned short
    const char* format_ul();  // unsigned long
    const char* format_f();   // float
    const char* format_d();   // double
    const char* format_c();   // char
    const char* format_s();   // C string
    const char* format_p();   // pointer
    const char* format_ld();  // long double
    const char* format_L();   // long, with "l" and the integer letter
    const char* format_uL();  // unsigned long, with "l" and the unsigned letter
    // Not a format: "true"/"false" with kBoolText, else "1"/"0", padded with
    // blanks to the width (on the left, or on the right with kLeft).
    const char* format_b(bool v);

    bool ok_ = true;
    int flags_ = 0;
    int oldFlags_ = 0;  // saved by a caller that changes the flags for a while
    char fill_ = ' ';   // only '0' changes the output
    char oldFill_ = ' ';
    int width_ = 0;  // minimum width of the next typed item; 0: none

    // The format of the item being written; 40 bytes reserved at start-up.
    static VunString fmtStr_;

private:
    // Starts fmtStr_ with "%", the adjustment, the fill and the width.
    void beginFormat();
    // Ends fmtStr_ with `modifier` (may be empty) and `letter`.
    const char* endFormat(const char* modifier, char letter);
    char integerLetter() const;
    char unsignedLetter() const;
    char realLetter() const;
};

// Output to a stdio stream. Writes report whether the C library succeeded.
class UOFileStream : public UOStream {
public:
    // Over `file`; with `ownsFile` the stream is flushed and closed on
    // destruction.
    explicit UOFileStream(FILE* file, bool ownsFile = false);
    ~UOFileStream() override;

    __attribute__((format(printf, 2, 3))) bool printf(const char* fmt, ...) override;
    bool write(bool v) override;
    bool write(int v) override;
    bool write(short v) override;
    bool write(long v) override;
    bool write(unsigned int v) override;
    bool write(unsigned short v) override;
    bool write(unsigned long v) override;
    bool write(float v) override;
    bool write(double v) override;
    bool write(char v) override;
    bool write(const char* s) override;
    bool write(const void* p) override;
    bool write(const VunString& s) override;
    bool writeBytes(int n, const char* p) override;
    using UOStream::write;
    virtual bool vprintf(const char* fmt, va_list args);

    FILE* file_;
    bool ownsFile_;

private:
    // fprintf of the format just built and one value.
    template <class T>
    bool print(const char* format, T v);
};

// Output appended to a string, `str_` ("" at construction); the caller takes
// the text from str_ at the end.
class UOStrStream : public UOStream {
public:
    UOStrStream();

    __attribute__((format(printf, 2, 3))) bool printf(const char* fmt, ...) override;
    bool write(bool v) override;
    bool write(int v) override;
    bool write(short v) override;
    bool write(long v) override;
    bool write(unsigned int v) override;
    bool write(unsigned short v) override;
    bool write(unsigned long v) override;
    bool write(float v) override;
    bool write(double v) override;
    bool write(char v) override;
    bool write(const char* s) override;
    bool write(const void* p) override;
    bool write(const VunString& s) override;
    bool writeBytes(int n, const char* p) override;
    long nofWrittenBytes() override;
    using UOStream::write;

    VunString str_;

private:
    // Appends the format just built applied to one value, reserving `room`.
    template <class T>
    bool append(int room, const char* format, T v);
};

// Abstract text input. In this base class the typed reads, get(char&),
// putback and seekg return false, sgetn and nofReadBytes 0, peek -1; the
// buffer and string forms of get, getAll and ignoreN work through get().
class UIStream {
public:
    UIStream() = default;
    virtual ~UIStream() = default;
    UIStream(const UIStream&) = delete;
    UIStream& operator=(const UIStream&) = delete;

    virtual bool read(bool& v);
    virtual bool read(int& v);
    virtual bool read(short& v);
    virtual bool read(long& v);
    virtual bool read(unsigned int& v);
    virtual bool read(unsigned short& v);
    virtual bool read(unsigned long& v);
    virtual bool read(float& v);
    virtual bool read(double& v);
    virtual bool read(unsigned char& v);
    virtual bool read(signed char& v);
    virtual bool read(char*& v);
    virtual bool read(void*& v);
    virtual bool read(VunString& v);
    virtual bool read1(char& v);
    virtual bool read2(short& v);
    virtual bool read4(int& v);
    virtual bool read8(long& v);
    virtual bool read1(unsigned char& v);
    virtual bool read2(unsigned short& v);
    virtual bool read4(unsigned int& v);
    virtual bool read8(unsigned long& v);
    virtual long nofReadBytes();
    virtual bool putback(char c);
    // Steps back over the character just read.
    virtual void putbackSame();
    // The next character (0 to 255), or -1 at the end (eof_ set).
    virtual int get() = 0;
    virtual bool get(char& c);
    // Reads a character, then up to `n` - 1 characters into `buf` until
    // `delim` (consumed, not stored) and NUL-terminates: true; false when the
    // end comes first. With n <= 1, or when the first character is `delim`,
    // an empty text (nothing is stored for n <= 0).
    virtual bool get(char* buf, int n, char delim);
    // The same, stopping at a character for which `stop` is true.
    virtual bool get(char* buf, int n, bool (*stop)(char));
    // `s` receives the characters up to `delim` (consumed): true; false at
    // the end, `s` keeping what was read.
    virtual bool get(VunString& s, char delim);
    virtual long sgetn(char* buf, int n);
    virtual bool seekg(long off, UIOS::Cursor origin);
    // Skips `n` characters; false when the end comes first.
    virtual bool ignoreN(int n);
    // `s` receives every character to the end; true.
    virtual bool getAll(VunString& s);
    virtual int peek();

    // Reads characters while they are among the first `n` characters of
    // `set` (n = -1: all of it); the first that is not is given back. At the
    // end of the input eof_ is set.
    void eatChars(const char* set, int n = -1);

    bool ok_ = true;
    bool eof_ = false;  // a read met the end of the input
    bool bad_ = false;  // for callers that find the input damaged; no read sets it
private:
    // The buffer forms of get: up to the first character for which `stop`
    // holds, or, without `stop`, up to `delim`.
    bool getUntil(char* buf, int n, bool (*stop)(char), char delim);
};

// Input from a text that belongs to the caller and must outlive the stream.
// A text made from a VunString or a pointer and a limit ends at its limit;
// one made from a C string ends at its NUL.
class UIStrStream : public UIStream {
public:
    // Over the bytes of `s` (the shared empty text for a null string).
    explicit UIStrStream(const VunString& s);
    // Over a C string, up to its NUL.
    explicit UIStrStream(const char* text);
    // Over the first `limit` characters at `text`.
    UIStrStream(const char* text, int64_t limit);

    // Numbers are converted from the cursor with strtol, strtoul or strtod
    // (base 0: "0x" hexadecimal, a leading 0 octal), never past the limit,
    // and stored truncated to the destination. When nothing converts, the
    // destination and the cursor stay and eof_ is set at the end.
    bool read(bool& v) override;
    bool read(int& v) override;
    bool read(short& v) override;
    bool read(long& v) override;
    bool read(unsigned int& v) override;
    bool read(unsigned short& v) override;
    bool read(unsigned long& v) override;
    bool read(float& v) override;
    bool read(double& v) override;
    // The next character itself.
    bool read(unsigned char& v) override;
    bool read(signed char& v) override;
    bool read(void*& v) override;
    using UIStream::read;
    long nofReadBytes() override;
    // Steps back; a character other than the one there is read next in its
    // place (the stream then reads its own copy of the text, so the
    // caller's text is never written). False at the start.
    bool putback(char c) override;
    void putbackSame() override;
    int get() override;
    bool get(char& c) override;
    // Copies up to `n` - 1 characters into `buf` until `delim` (not
    // consumed) and NUL-terminates: true; false when the end comes first.
    // n == 0 leaves `buf` alone; n == 1 (or the next character being `delim`)
    // stores an empty text.
    bool get(char* buf, int n, char delim) override;
    bool get(char* buf, int n, bool (*stop)(char)) override;
    // `s` receives the text up to `delim`, which is consumed: true. Without
    // `delim` in the rest, `s` receives the rest and the result is false.
    bool get(VunString& s, char delim) override;
    // Not supported: a failed check.
    long sgetn(char* buf, int n) override;
    // False, without moving, when fewer than `n` characters remain.
    bool ignoreN(int n) override;
    // `s` receives the rest of the text; the cursor does not move.
    bool getAll(VunString& s) override;
    int peek() override;

    // Scans to the first character among the first `n` characters of `set`
    // (n = -1: all of it): `s` receives the text before it, the cursor stays
    // on it, and the result is its index in `set`; at the end `s` receives
    // all that was scanned and the result is -1.
    int readUntilChars(VunString& s, const char* set, int n = -1);

    const char* start_;
    const char* cursor_;
    const char* parseEnd_ = nullptr;  // scratch end pointer of the number conversions
    int64_t limit_;                   // characters in the text, or INT64_MAX for NUL-ended

private:
    bool atEnd() const;
    // Characters left before the limit or the NUL, at most `most`.
    int64_t available(int64_t most) const;
    // Converts the number at the cursor with `convert` and stores it
    // truncated to T; see the reads.
    template <class T, class Convert>
    bool readNumber(T* value, Convert convert);
    // Moves the text into copy_ so that putback can change it.
    void takeCopy();
    // The buffer forms of get: copies up to the first character for which
    // `stop` holds or, without `stop`, up to `delim`.
    bool copyUntil(char* buf, int n, bool (*stop)(char), char delim);

    VunString copy_;  // the stream's own copy of the text, once putback changed it
};

// Input from a stdio stream through fscanf and getc.
class UIFileStream : public UIStream {
public:
    // Over `file`; with `ownsFile` it is closed on destruction.
    explicit UIFileStream(FILE* file, bool ownsFile = false);
    ~UIFileStream() override;

    // fscanf with "%d", "%hd", "%ld", "%u", "%hu", "%lu", "%g", "%lg", "%c"
    // (bool: "%d", true when not 0); true when one item was converted.
    bool read(bool& v) override;
    bool read(int& v) override;
    bool read(short& v) override;
    bool read(long& v) override;
    bool read(unsigned int& v) override;
    bool read(unsigned short& v) override;
    bool read(unsigned long& v) override;
    bool read(float& v) override;
    bool read(double& v) override;
    bool read(unsigned char& v) override;
    bool read(signed char& v) override;
    using UIStream::read;
    // Not supported: false.
    bool putback(char c) override;
    // Gives back the character that get() read last.
    void putbackSame() override;
    int get() override;
    bool get(char& c) override;
    using UIStream::get;
    // fread of up to `n` bytes: the count delivered; ok_ tells whether no
    // read error occurred.
    long sgetn(char* buf, int n) override;
    // fseek; the result also goes to ok_.
    bool seekg(long off, UIOS::Cursor origin) override;
    // fseek of `n` from the current position.
    bool ignoreN(int n) override;
    // Not supported: -1.
    int peek() override;

    FILE* file_;
    bool ownsFile_;

private:
    // One fscanf item; eof_ is set when the end of the file stopped it.
    template <class T>
    bool scan(const char* format, T* v);

    int last_ = EOF;  // the character get() read last
};

// Reads a whole stdio stream (which it does not own).
class UFile {
public:
    explicit UFile(FILE* file) : file_(file) {}

    // The file's bytes from the current position, as many as its size.
    VunString readAll();
    // The lines without their line ends: the null vector without a file; an
    // empty vector for n == 0; with n >= 1 room for n lines is reserved
    // first; with n < 0 the vector starts null. A last line without a line
    // feed is kept.
    GVector<VunString> readLines(int n);

    FILE* file_;
};

extern UOFileStream Ucout;
extern UOFileStream Ucerr;
extern UOStrStream Usout;
