// The text object file shared by the `fromText` readers of values: the
// "#>" header line (`parseType`, `checkHeader`), the line reader over the
// console streams, the type guess of table fields (`guessType`) and the
// column conversions (`convertColumn`, `convertColumns`). The readers of
// scalars, arrays and strings live in io/scalarreaders.cpp, the table and
// matrix readers in io/tablereader.cpp, the field scanners in
// io/fieldscaner.h.
#pragma once

#include "base/vtype.h"
#include "base/vunstring.h"
#include "containers/array.h"

class BaseArrayValue;
class Interpreter;
class TableValue;
class Value;
class VunIn;

// The style numbers of the text forms that the readers tell apart.
inline constexpr int kTextStyleColumn = 3;
inline constexpr int kTextStyleData = 4;
inline constexpr int kTextStyleCsv = 7;

// One line of `in` as `VunIn::readString` reads it (see there); false at
// the end of the input or at a "#>" line left unread with `peekHeader`.
bool readTextLine(VunIn& in, VunString& line, bool peekHeader, bool skipBlank, bool quoted = false,
                  const char* delimiters = nullptr);

// Turns the '#' comment dropping of `in` on or off for its lifetime and
// puts the previous state back.
class InputComments {
public:
    InputComments(VunIn& in, bool on);
    ~InputComments();
    InputComments(const InputComments&) = delete;
    InputComments& operator=(const InputComments&) = delete;

private:
    VunIn& in_;
    bool was_;
};

// Removes every white-space character of `text` in place.
void RemoveSpaces(VunString& text);

// Whether `line` is a header line: "#>" and a class letter with a class
// object in `I`'s class table, then optionally " name", " style" and
// " 'delimiter'". Sets `type` and `name`; `style` and `delimiter` (when
// given) receive the style word's number and the delimiter. A style word
// other than "data" or "column" reports "wrong style in header" and makes
// the line no header. `spare` is not used.
bool parseType(VunString line, VType& type, VunString& name, VunString& spare, Interpreter* I,
               int* style, VunString* delimiter);

// Reads the first line of an object into `line`, skipping lines of white
// space, in the CSV mode when `*style` is the CSV style. With `parse`, a
// header line is applied: its class must be `value`'s ("error in type,
// wrong file format." abandons the read by throwing `ERunFunction`), its
// name fills an empty `name`, and the line after it becomes `line` ("file
// is empty" abandons the read when there is none). False when the input has
// no line.
// `csvDelimiters` are the field delimiters of the CSV mode ("," when null).
bool checkHeader(Value* value, VunIn& in, VunString& name, VunString& line, Interpreter* I,
                 int* style, VunString* delimiter, bool parse, const char* csvDelimiters = nullptr);

// The result of a reader of several objects: true when `line` is empty or
// begins with "#" (the next object's header), else false.
bool endsObject(const VunString& line);

// The type code of a field text: VTString, VTDate (quoted or unquoted text
// that the current date format reads), VTInteger (a 32-bit integer written
// in its plain decimal form), VTLong (any other whole-number text), VTReal.
VType guessType(const char* text, int length, bool quoted, Interpreter* I);
inline VType guessType(const VunString& text, bool quoted, Interpreter* I) {
    return text.isNull() ? VTString : guessType(text.cs(), text.length(), quoted, I);
}

// The type of a column from the guesses of its cells so far (VTUnknown
// before the first): every cell must fit it, so integers widen to 64 bits or
// to reals and any other mix makes texts.
VType widerGuess(VType column, VType cell);

// Reads `text` by the current date format of `I`'s shell into `date`
// (a Tdatetime); false when it does not read whole.
bool parseCurrentDate(const char* text, void* date, Interpreter* I);

// `array` with its elements of `type`: VTDate and VTLong give the general
// array of dates or 64-bit integers, VTInteger the integer array, VTReal the
// real array, VTString the string array (numbers written by "%g"); any
// other type, or the type it has already, gives `array` itself. A replaced
// array is released (its table link cleared first); the result is held
// once by the caller.
BaseArrayValue* convertColumn(VType type, BaseArrayValue* array, Interpreter* I);
// The element type a column array holds, as the readers name the types:
// VTLong for a general array of integers (64-bit), the array's own type for
// a column that takes any value.
VType elementTypeOf(BaseArrayValue* array);

// Converts the columns of `table` to `types` (position i to types[i]),
// through the table's own conversion; only column `which` (0-based) when
// it is not -1.
void convertColumns(const Array<VType>& types, TableValue* table, Interpreter* I, int which);
// The same over a list of column arrays, each replaced by its conversion.
void convertColumns(const Array<VType>& types, Array<BaseArrayValue*>& columns, Interpreter* I,
                    int which);
