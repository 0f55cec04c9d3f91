// VunStringRep: positional message formatter over a template with the
// placeholders "%1" to "%9".
#pragma once

#include "base/vunstring.h"

// Builds a message in steps: each arg() fills every occurrence of the next
// placeholder ("%1", then "%2", ...) with the text of a value, and s() gives
// the finished text. "%%" in the template stands for "%". Inserted text is
// never searched for placeholders, so values may hold "%" signs freely.
// Supplying an argument whose placeholder is missing, or a tenth argument,
// is a failed check.
class VunStringRep {
public:
    explicit VunStringRep(const VunString& templ);

    VunStringRep& arg(const VunString& s);
    VunStringRep& arg(const VunString& s1, const VunString& s2);
    VunStringRep& arg(const VunString& s1, const VunString& s2, const VunString& s3);
    VunStringRep& arg(const VunString& s1, const VunString& s2, const VunString& s3,
                      const VunString& s4);
    VunStringRep& arg(char c);
    // Decimal text, right-aligned in `width` columns (left-aligned when
    // negative); plain when `width` is 0.
    VunStringRep& arg(int value, int width = 0);
    VunStringRep& arg(short value);
    VunStringRep& arg(unsigned short value);
    VunStringRep& arg(unsigned int value);
    VunStringRep& arg(unsigned char value);
    VunStringRep& arg(long value);
    VunStringRep& arg(unsigned long value);
    // ftoa(value, format); a null or empty format gives the default real text.
    VunStringRep& arg(double value, const char* format = nullptr);
    VunStringRep& arg(double value, const VunString& format);
    VunStringRep& arg(float value);
    // The byte count as "1 KB 512 B": its ten most significant bits in
    // 1024-based units, one or two parts; "0 B" for 0.
    VunStringRep& byteSize(long n);

    // Turns the escaped "%" signs back and returns the text. Called once,
    // after the last arg().
    VunString& s();

private:
    // Fills every occurrence of the current placeholder with `value`.
    void replaceNextArg(const VunString& value);

    VunString fmt_;  // the template being filled, "%%" and inserted "%" as "%0"
    VunString cnt_;  // the next placeholder, "%1" to "%9"
};
