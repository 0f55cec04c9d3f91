// The field scanners of the table readers: `FieldScaner` splits a line at
// any character of a delimiter set (double quotes, backslash escapes, the
// null word, a CSV mode), `RegexpFieldScaner` at matches of a regular
// expression; `appendField` adds one field to a column array, promoting the
// column when the text does not fit its element type.
#pragma once

#include "base/vtype.h"
#include "base/vunstring.h"
#include "containers/array.h"
#include "io/textcells.h"

class BaseArrayValue;
class Interpreter;
class VunRegex;

class FieldScaner {
public:
    // A scanner of `line` (may be null: no field) at the characters of
    // `delimiters`; neither is owned and both must outlive the scanning.
    FieldScaner(const char* line, const char* delimiters);
    virtual ~FieldScaner();
    FieldScaner(const FieldScaner&) = delete;
    FieldScaner& operator=(const FieldScaner&) = delete;

    // The delimiter set (the scanner keeps the pointer).
    virtual void setDelimiter(const char* text);
    // Produces the next field: true when one was produced, and the field
    // text and flags are then valid. In the CSV mode the end of the line
    // keeps giving empty null fields: stop after a field with `atEnd`.
    virtual bool next();

    // Starts scanning `line` (not owned).
    void setLine(const char* line) { pos_ = line; }
    // The CSV mode: no skipping of leading delimiters or white space, a
    // quote opens a section only at the field's start, doubled quotes,
    // "nan" a null, exactly one delimiter passed over after a field.
    void setCsvMode(bool on);
    bool csvMode() const { return csv_; }

    // The field text. A plain field (no quote, escape or kept line break)
    // is not copied out of the line by `next`; the first call copies it.
    const VunString& text() const;
    // The field's bytes without a copy (not terminated): they stay valid
    // until the next `next` or `setLine`, and while the line lives.
    const char* data() const { return data_; }
    int size() const { return size_; }
    bool isNull() const { return null_; }
    bool isNullWord() const { return nullWord_; }
    bool isQuoted() const { return quoted_; }
    bool atEnd() const { return atEnd_; }

protected:
    // Clears the field and the flags.
    void clearField();
    // Empties the field copy, keeping its buffer, for the general scan to
    // fill.
    void startCopy();
    // Makes the field copy the field's bytes.
    void useCopy() {
        data_ = field_.cs();
        size_ = field_.length();
        copied_ = true;
    }
    // Removes one pair of enclosing double quotes from the field copy and
    // sets the quoted flag.
    void unquote();
    bool isDelimiter(char c) const { return delimiterSet_[static_cast<unsigned char>(c)]; }
    // Sets `stops_` from the delimiters and the mode.
    void setStops();

    const char* pos_;
    const char* delimiters_ = nullptr;
    bool delimiterSet_[256] = {};
    // The characters that end a run of plain field characters outside
    // quotes: the delimiters, the line end, NUL, the double quote and,
    // outside the CSV mode, the backslash.
    bool stops_[256] = {};
    // The field is `size_` bytes at `data_`: in the line, or the copy in
    // `field_` once `copied_`.
    const char* data_ = nullptr;
    int size_ = 0;
    mutable VunString field_;
    mutable bool copied_ = false;
    bool ready_ = false;
    bool atEnd_ = false;
    bool null_ = false;
    bool nullWord_ = false;
    bool quoted_ = false;
    bool skipLeading_ = true;
    bool csv_ = false;

private:
    // The backslash escape at `pos_` (just after the backslash), appended
    // to the field; false when it ends the field or its quoted section.
    bool takeEscape(bool& inQuotes);
    // The rest of a field whose quote, escape or line break at `pos_`
    // needs the character-by-character scan; `start` is the field's first
    // character, and the copy holds the characters before `pos_`.
    void scanSpecial(const char* start);
    // The trailing blanks trimmed, the null word or "nan" flagged, the
    // enclosing quotes of a copied field removed.
    void finishField();
};

class RegexpFieldScaner : public FieldScaner {
public:
    // A scanner of `line` with no pattern yet.
    explicit RegexpFieldScaner(const char* line);
    ~RegexpFieldScaner() override;

    // Compiles `pattern` (flags 0) as the delimiter expression; a compile
    // error throws `ERegexError` with the engine's error number.
    void setDelimiter(const char* pattern) override;
    // The text up to the next match of at least one character outside
    // double quotes (or to the end of the line).
    bool next() override;

private:
    VunString pattern_;
    VunRegex* regex_ = nullptr;  // owned
};

// How the number of a real column (`real`) or an integer column read from
// the `size` bytes at `data` writes them back (see `NumberForm`): 12,
// -3.25, 0.5 are their numbers' shortest texts, 1.50 is 1.5 with two
// decimals; 007, +5, 1e3 and texts that are no number are written by
// neither.
NumberForm numberForm(const char* data, int size, bool real);

// Appends the current field of `scanner` (its text and null flags) to
// column `k`, as the form below does; a numeric field is read straight from
// the scanner's bytes, and only a string cell is copied into a string, or
// shares the string of an equal cell through `cells` (the column's store;
// null: none).
void appendField(int k, const FieldScaner& scanner, Array<VType>& types,
                 Array<BaseArrayValue*>& columns, TextCells* cells, Interpreter* I);
// Appends the field `text` to column `k` of `columns` by the column's
// element type. `nullWord` (the word null, an empty CSV field) gives a null
// in every column; `null` a null in numeric and date columns and in a
// string column while it is empty. A text that does not fit an integer,
// 64-bit or real column converts the column (`convertColumn`) to the type
// `guessType` gives for it, and the append is tried again; a date column
// takes a text it cannot read as a null. `types` follows the conversions.
void appendField(int k, const VunString& text, bool nullWord, bool null, Array<VType>& types,
                 Array<BaseArrayValue*>& columns, Interpreter* I);
