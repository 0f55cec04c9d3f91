// The built-ins that cut, search, join, reshape and format text: Concat,
// Field, Split of texts, Index on texts, Find on a table, Trim of texts,
// Tolower and Toupper, the text forms of "string", Extension, Path, Money,
// Sprintf and Regexp. Arguments are never changed: every result is a new
// value.
#pragma once

class Interpreter;
class StringArray;
class Value;
class VunString;

// Concat(...): the text forms of the arguments joined by the option
// `separator` (an argument without a value adds only its separator).
Value* fConcat(int n, Value** arguments, Interpreter* I);
// Field(text, [start,] field [, delimiter]) of a text (`fField_s`) or of
// every text of a string array (`fField_S`); the delimiter is a pattern,
// the option `delimiter` when empty.
Value* fField_s(int n, Value** arguments, Interpreter* I);
Value* fField_S(int n, Value** arguments, Interpreter* I);
// Split(text [, delimiter]) by a pattern or, with the option `exact`, by
// plain text; Split(text, blockSize) into pieces of that many bytes.
Value* fSplit_ssw(int n, Value** arguments, Interpreter* I);
Value* fSplit_si(int n, Value** arguments, Interpreter* I);
// Split(text, delimiter) by plain text, as with the option `exact`.
Value* fSplit_ss(int n, Value** arguments, Interpreter* I);
// Index(text, substring or character); Index(text, pattern, regexp);
// Index(array, pattern, regexp): 1-based position or element, 0 for none.
Value* fIndex_ss(int n, Value** arguments, Interpreter* I);
Value* fIndex_ssr(int n, Value** arguments, Interpreter* I);
Value* fIndex_Ssr(int n, Value** arguments, Interpreter* I);
// Find(table, words): the rows in which every blank-separated word
// matches some cell.
Value* fFind_ts(int n, Value** arguments, Interpreter* I);
// Trim(text [, all|left|right]), Trim(text, maxLength) and the same over
// string arrays.
Value* fTrim_sS(int n, Value** arguments, Interpreter* I);
// Tolower and Toupper of a character, of a text (at one 1-based index
// when given) and of every text of a string array.
Value* fTolower_i(int n, Value** arguments, Interpreter* I);
Value* fTolower_s(int n, Value** arguments, Interpreter* I);
Value* fTolower_S(int n, Value** arguments, Interpreter* I);
Value* fToupper_i(int n, Value** arguments, Interpreter* I);
Value* fToupper_s(int n, Value** arguments, Interpreter* I);
Value* fToupper_S(int n, Value** arguments, Interpreter* I);
// string(text, repeat), string(text, default), string(text, offset,
// length), string(from, to, text), string(string array).
Value* fString_si(int n, Value** arguments, Interpreter* I);
Value* fString_ss(int n, Value** arguments, Interpreter* I);
Value* fString_sii(int n, Value** arguments, Interpreter* I);
Value* fString_iis(int n, Value** arguments, Interpreter* I);
Value* fString_S(int n, Value** arguments, Interpreter* I);
// Extension(name [, dot]) of a name or of every name of an array.
Value* fExtension_s(int n, Value** arguments, Interpreter* I);
Value* fExtension_S(int n, Value** arguments, Interpreter* I);
// Path(name): the text up to and including the last '/' or '\'.
Value* fPath_s(int n, Value** arguments, Interpreter* I);
// Money(amount [, format]): see moneyText.
Value* fMoney(int n, Value** arguments, Interpreter* I);
// (amount or real array, currency 280, 810 or 840): the amount in words;
// "Invalid currency code" for any other currency.
Value* fTRANSMoneyToStr(int n, Value** arguments, Interpreter* I);
// Sprintf(format, ...): the text of the printf engine.
Value* fSprintf(int n, Value** arguments, Interpreter* I);
// Regexp(text [, flags]): a pattern value compiled with the flag letters
// "i", "n", "q" (others ignored).
Value* fRegex(int n, Value** arguments, Interpreter* I);

// ---- routines on plain texts ----

// Appends the pieces of `text` between exact occurrences of the non-empty
// `delimiter`; the last piece is the rest of the text, and a null or empty
// text, or one ending with the delimiter, ends with one empty piece. 0.
int split_T(const VunString& text, StringArray* array, const VunString& delimiter);
// Appends every byte of `text` as a one-byte text; nothing for a null or
// empty text.
void split_empty(const VunString& text, StringArray* array);

// `amount` as money by `format`, whose first placeholder of "%.m" (decimal
// point '.', thousands ',', cents), "%m" (the same without cents), "%.M"
// (decimal comma, thousands '.', cents), "%M" (without cents) is replaced
// by the amount: a '-' when negative, the integer digits grouped by three,
// then the cents. With cents the amount is first rounded to whole cents,
// half up; without them the fraction is dropped. A format without a
// placeholder comes first, followed by the amount as "%.m" writes it. Any
// size of amount is written whole. False (`out` unchanged) for a NaN or an
// infinity.
bool moneyText(double amount, const VunString& format, VunString& out);
