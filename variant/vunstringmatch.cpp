// The template matcher VunStringMatch.
#include "variant/vunstringmatch.h"

#include <cstdlib>

namespace {

// The character a two-character escape of the template matches ("%%",
// "\n", "\t", "\\"); an unknown one is a failed check.
char escapedChar(const char* t) {
    if (t[0] == '%' && t[1] == '%') return '%';
    if (t[0] == '\\') {
        if (t[1] == 'n') return '\n';
        if (t[1] == 't') return '\t';
        if (t[1] == '\\') return '\\';
    }
    VUN_FAIL("Failed", "0");
}

}  // namespace

VunStringMatch::VunStringMatch(const char* tmpl, const VunString& text) {
    (void)match(tmpl, text, 0);
}

bool VunStringMatch::match(const char* tmpl, const VunString& text, int position) {
    VUN_CHECK_TEXT(position >= 0 && position <= text.length(), "pos>=0 && pos<=s.length()");
    // Everything from an earlier match is reset here, so one matcher can be used again; references
    // to its old fields do not survive.
    ok_ = false;
    readIndex_ = 0;
    fields_ = GVector<VunVariant>();
    fields_.reserve(10);
    start_ = text.cs();
    pos_ = start_ + position;
    end_ = start_ + text.length();
    const char* t = tmpl;
    // With no text left, only an empty template matches.
    if (pos_ == end_) {
        ok_ = *t == '\0';
        return ok_;
    }
    for (;;) {
        // The template's end is tested before the text's, so both may end together. Text left over
        // after the template does not spoil the match; getPos tells where it starts.
        if (*t == '\0') {
            ok_ = true;
            break;
        }
        if (pos_ >= end_) break;
        if (t[0] == '%' && (t[1] == 'd' || t[1] == 'f')) {
            char* after = nullptr;
            VunVariant field;
            if (t[1] == 'd')
                field = VunVariant(int64_t(std::strtol(pos_, &after, 10)));
            else
                field = VunVariant(std::strtod(pos_, &after));
            // strtol and strtod leave `after` at the start when nothing converts, and know nothing
            // of end_, so a number running past it is refused. "%d,%d" on "12,x" keeps 12 and a
            // Null and leaves the flag false.
            if (after == pos_ || after > end_) {
                fields_.append(VunVariant());
                break;
            }
            fields_.append(field);
            pos_ = after;
            t += 2;
        } else if (t[0] == '%' || t[0] == '\\') {
            if (*pos_ != escapedChar(t)) break;
            ++pos_;
            t += 2;
        } else {
            if (*pos_ != *t) break;
            ++pos_;
            ++t;
        }
    }
    return ok_;
}

const VunVariant* VunStringMatch::nextField() {
    const int i = readIndex_++;
    // Clearing the flag makes every later arg of the chain fail too, so one test at the end covers
    // them all.
    if (!ok_ || i >= fields_.size()) {
        ok_ = false;
        return nullptr;
    }
    return &fields_[i];
}

VunStringMatch& VunStringMatch::arg(int& x) {
    if (const VunVariant* f = nextField()) x = int(f->atInt());
    return *this;
}

VunStringMatch& VunStringMatch::arg(double& x) {
    if (const VunVariant* f = nextField()) x = f->atReal();
    return *this;
}

VunStringMatch& VunStringMatch::getPos(int& p) {
    p = int(pos_ - start_);
    return *this;
}
