// VunStringMatch: numbers read out of a text by a small scanf-like template.
#pragma once

#include "base/vunstring.h"
#include "containers/ugvector.h"
#include "variant/vunvariant.h"

// Walks a template and a text side by side: "%d" reads an integer as strtol
// does, "%f" a real as strtod does, "%%", "\n", "\t" and "\\" match one '%',
// newline, tab or backslash, every other character itself. The converted
// fields are handed out in template order by arg:
//   VunStringMatch("%f %d", s).arg(x).arg(n).getPos(p)
// is true when the whole template matched and every field asked for was
// there. The matcher points into the text, which must not change meanwhile.
// An unknown escape in the template is a failed check.
class VunStringMatch {
public:
    // Runs match(`tmpl`, `text`, 0).
    VunStringMatch(const char* tmpl, const VunString& text);

    // Matches `tmpl` against `text` from byte `position` (0..length) and
    // keeps the fields converted, a Null for a number that did not convert;
    // returns the ok flag: true when the template was used up.
    bool match(const char* tmpl, const VunString& text, int position);

    explicit operator bool() const { return ok_; }

    // The next field into `x` (an Int cut to 32 bits, or a Real) while the
    // flag is set and fields remain; otherwise `x` is kept and the flag
    // cleared.
    VunStringMatch& arg(int& x);
    VunStringMatch& arg(double& x);
    // The bytes of the text consumed, counted from its first byte.
    VunStringMatch& getPos(int& p);
    // The fields converted by the last match, in template order.
    const GVector<VunVariant>& fields() const { return fields_; }

private:
    // The field for the next arg, or null (the flag cleared) when none.
    const VunVariant* nextField();

    const char* start_ = nullptr;  // first byte of the text
    const char* pos_ = nullptr;    // where matching stopped
    const char* end_ = nullptr;    // one past the last byte of the text
    bool ok_ = false;
    int readIndex_ = 0;           // fields handed out (or asked for)
    GVector<VunVariant> fields_;  // converted fields in template order
};
