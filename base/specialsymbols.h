// Escaping of the control characters, quotes and backslashes of a text, as
// the text forms write string values and string cells.
#pragma once

#include "base/vunstring.h"

// Appends `text` (every byte, NUL bytes included) to `output` escaped.
// With `plain` off: NUL \0, bell \a, backspace \b, tab \t, line feed \n,
// vertical tab \v, form feed \f, carriage return \r, and \" \' \\ for the
// quotes and the backslash. With `plain` on (a text that is read back as a
// plain quoted field): bell is \a, a double quote is doubled, NUL,
// backspace, vertical tab and form feed are dropped, the rest is copied.
void replaceSpecialSymbols(const VunString& text, VunString& output, bool plain);

// Writes the `length` bytes of `text`, escaped as above, between double
// quotes into `buffer` and ends it with NUL; the length with both quotes.
// `buffer` must have room for 2 * length + 3 bytes.
int replaceSpecialSymbols(const char* text, int length, char* buffer, bool plain);
