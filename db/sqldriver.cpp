// The shared part of every SQL connection: the base operations, markers,
// parameter processing, date-time texts and the connection list.
#include "db/sqldriver.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/vunmessages.h"
#include "db/databasevalue.h"
#include "db/dataset.h"
#include "values/classtable.h"
#include "values/classvalues.h"
#include "values/valuecontext.h"

namespace {

// The end of a marker's content: the index of its closing double quote, or
// the text's length when it has none. Backslash pairs are skipped whole.
int contentEnd(const char* s, int n, int i) {
    while (i < n && s[i] != '"') i += (s[i] == '\\' && i + 1 < n) ? 2 : 1;
    // When the closing quote is missing, this gives the text's length. The two-byte step needs a
    // byte after the backslash, so a backslash as the last byte cannot carry the index past the
    // end.
    return i < n ? i : n;
}

// The bytes a marker's content stands for: a backslash escapes the next
// byte, and "\0" is a NUL.
std::string decodeContent(const char* s, int from, int to) {
    std::string bytes;
    bytes.reserve(to - from);
    for (int i = from; i < to; ++i) {
        if (s[i] == '\\') {
            // A backslash that ends the content escapes nothing and is dropped. This can come up
            // when a marker is left open and its content runs to the end of the text.
            if (++i >= to) break;
            bytes += s[i] == '0' ? '\0' : s[i];
        } else {
            bytes += s[i];
        }
    }
    return bytes;
}

// The index just past the quoted name that opens with `quote` at `i`: the
// name's own quote written twice stands for itself and closes nothing, and
// nothing inside the name (a string quote, a "$", a marker) means anything.
// A name left open runs to the end of the text.
int quotedNameEnd(const char* s, int n, int i, char quote) {
    // The first increment steps over the opening quote, which would otherwise be taken for the
    // closing one. With a back quote as `quote`, the name `a``b` is read as one name, because the
    // doubled pair in the middle is stepped over.
    for (++i; i < n; ++i) {
        if (s[i] != quote) continue;
        if (i + 1 < n && s[i + 1] == quote) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return n;
}

// Whether `c` opens a quoted name that the string tracking does not
// already cover (a back quote; a double-quoted name is skipped as quoted
// text anyway).
bool opensQuotedName(char c, char nameQuote) {
    // When names are quoted with '"' or '\'', the answer is false, and the callers' own tracking
    // of string quotes handles such a name.
    return c == nameQuote && nameQuote != '"' && nameQuote != '\'';
}

bool quotedKind(char letter) {
    return letter == 's' || letter == 'b' || letter == 'd' || letter == 'l';
}

bool nameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool nameChar(char c) { return nameStart(c) || (c >= '0' && c <= '9') || c == '$'; }

// Whether [from, to) of `s` is a plain SQL name.
bool plainName(const char* s, int from, int to) {
    // An empty range is not plain. Through this, sqlName quotes an empty name, and also "a." or
    // ".a", where one side of the dot is empty.
    if (from >= to || !nameStart(s[from])) return false;
    for (int i = from + 1; i < to; ++i)
        if (!nameChar(s[i])) return false;
    return true;
}

// A decimal number of `s` from `from`, `count` characters at most, reading
// nothing past `n`: leading blanks and a sign allowed, stops at a non-digit.
int readPart(const char* s, int n, int from, int count) {
    // `from` may lie past `n`. Then `end` is below `from`, no loop runs and the result is 0, which
    // is how str_to_dt gets zeros for parts the text does not have.
    int end = from + count < n ? from + count : n;
    int i = from;
    while (i < end && s[i] == ' ') ++i;
    bool negative = false;
    if (i < end && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int value = 0;
    while (i < end && s[i] >= '0' && s[i] <= '9') value = value * 10 + (s[i++] - '0');
    return negative ? -value : value;
}

}  // namespace

// ---- the connection ----

TDatabase::TDatabase(const char* name) : name(name != nullptr ? name : "") {}

// The search is by pointer in the list of `Current_Interpreter`, so that must be the interpreter
// whose list holds this connection when it is deleted; otherwise the entry stays behind.
TDatabase::~TDatabase() { remove_database_from_list(Current_Interpreter, this); }

void TDatabase::releaseUse(TDatabase* db, bool forget) {
    if (db == nullptr) return;
    // The count drops before the test, so the last holder's release deletes the object, and so
    // does a release on a connection that never had a holder. The caller must not use `db`
    // afterwards unless it knows of another holder.
    if (--db->uses < 1) {
        delete db;
    } else if (forget) {
        // Other holders keep the connection open, but found_database no longer finds it under its
        // former name.
        db->rename("???");
    }
}

// The base answers from here on stand for a back-end without the feature: false, 0, an empty text
// or no action. A back-end overrides what it supports; `connect` is the one operation it must
// supply.
bool TDatabase::canCancel() { return false; }
void TDatabase::doCancel() {}
void TDatabase::disconnect() {}
bool TDatabase::exec_query(const VunString&) { return false; }
int TDatabase::open_query(const VunString&, void*, bool) { return 0; }
void TDatabase::close_query(int) {}
bool TDatabase::fetch_query(int) { return false; }
bool TDatabase::get_at(int, int) { return false; }
void TDatabase::first(int) {}
void TDatabase::last(int) {}
bool TDatabase::eof(int) { return false; }
int TDatabase::records_count(int) { return 0; }
int TDatabase::fields_count(int) { return 0; }
int TDatabase::field_type(int, int) { return kSqlUnknown; }
VunString TDatabase::field_name(int, int) { return VunString(""); }
int TDatabase::field_size(int, int) { return 0; }
TField* TDatabase::get_field(int, int, TField*) { return nullptr; }
VunString TDatabase::last_error() { return VunString(""); }
bool TDatabase::start_transaction() { return false; }
bool TDatabase::commit_transaction() { return false; }
bool TDatabase::rollback_transaction() { return false; }
bool TDatabase::isAutoCommitMode() { return true; }
void TDatabase::setAutoCommitMode(bool) {}
bool TDatabase::create_db(const char*) { return false; }
bool TDatabase::drop_db(const char*) { return false; }
// process_params reads this character together with quote_inside_string to find where a string
// ends, so a back-end that changes one has to check that the other still fits.
char TDatabase::string_quote_char() { return '\''; }
char TDatabase::name_quote_char() { return '`'; }
VunString TDatabase::quote_inside_string() { return VunString("\\'"); }
VunString TDatabase::driver_name() { return VunString("Unknown"); }

VunString TDatabase::VunTypeToSQL(char letter) {
    if (letter == 'i') return VunString("int");
    if (letter == 's') return VunString("varchar(100)");
    return VunString("");
}

// The quote argument is ignored because BlobToStr escapes both kinds of quote, so the result fits
// between either.
VunString TDatabase::escape_string(const char* bytes, int n, char) { return BlobToStr(bytes, n); }

bool TDatabase::is_sql_operator(const char* word) {
    static const char* const kOperators[] = {"SELECT", "UPDATE", "INSERT", "DELETE", "EXEC",
                                             "CREATE", "DROP",   "ALTER",  "GRANT",  "REVOKE",
                                             "PRINT",  "SHOW",   "USE"};
    if (word == nullptr) return false;
    // The whole word must match, ignoring case: "select" is found, "SELECT " with a trailing blank
    // is not.
    for (const char* op : kOperators)
        if (UCstrcmp(word, op) == 0) return true;
    return false;
}

// ---- markers into literals ----

void TDatabase::do_query_stuff(const VunString& text, VunString& out) {
    const char* s = text.cs();
    const int n = text.length();
    std::string result;
    result.reserve(2 * n + 1);
    const char nameQuote = name_quote_char();
    // Holds which quote is open, not just that one is, so the double quotes in 'say "hi"' do not
    // end the string. A doubled quote, as in 'it''s', closes and reopens at once, which leaves the
    // tracking right.
    char quote = 0;  // the open quote character, 0 outside quotes
    int i = 0;
    while (i < n) {
        char c = s[i];
        if (quote == 0 && opensQuotedName(c, nameQuote)) {
            const int stop = quotedNameEnd(s, n, i, nameQuote);
            result.append(s + i, stop - i);
            i = stop;
            continue;
        }
        if (c == '\\' && quote != 0 && i + 1 < n) {
            // An escaped byte inside a quoted section never ends it, so that
            // text pasted with escaped quotes keeps the tracking in step.
            result.append(s + i, 2);
            i += 2;
            continue;
        }
        if (c == '"' || c == '\'') {
            if (quote == 0) {
                quote = c;
            } else if (quote == c) {
                quote = 0;
            }
            result += c;
            ++i;
            continue;
        }
        // A "^" inside quotes, or as the last byte of the text, is an ordinary character.
        if (c != '^' || quote != 0 || i + 1 >= n) {
            result += c;
            ++i;
            continue;
        }
        char letter = s[i + 1];
        if (letter == 'n') {
            result += "null";
            i += 2;
            continue;
        }
        // The byte after the letter is the opening double quote.
        int from = i + 3 < n ? i + 3 : n;
        int end = contentEnd(s, n, from);
        if (quotedKind(letter)) {
            // The marker's own escaping is undone before the back-end's is applied; without this
            // step backslashes would be escaped twice. For ^s"it\'s" the decoded bytes are it's,
            // the base escape_string gives it\'s, and the literal written is 'it\'s'.
            std::string bytes = decodeContent(s, from, end);
            VunString escaped = escape_string(bytes.data(), static_cast<int>(bytes.size()), '\'');
            result += '\'';
            result.append(escaped.cs(), escaped.length());
            result += '\'';
        } else {
            // Numbers go out bare and undecoded: ^i"42" becomes 42. The content is copied as it
            // stands, so whoever builds such a marker must put nothing but a number in it.
            result.append(s + from, end - from);
        }
        // Steps over the closing quote. For a marker left open, `end` is `n`, so `i` becomes n + 1
        // and the loop ends.
        i = end + 1;
    }
    out = VunString(result.data(), static_cast<int>(result.size()));
}

// ---- named parameters into markers ----

VunString TDatabase::process_params(const VunString& text, TParam* const* params, int count) {
    const char q = string_quote_char();
    const char nameQuote = name_quote_char();
    const VunString e = quote_inside_string();
    const char* s = text.cs();
    int n = text.length();
    // The text is cut at its first NUL here, unlike in do_query_stuff. Blob values still get
    // through, since BlobToStr writes their NULs as "\0" in the marker.
    if (s != nullptr) n = static_cast<int>(strnlen(s, n));
    std::string out;
    out.reserve(n + 16);
    int i = 0;
    while (i < n) {
        char c = s[i];
        // Existing markers are copied whole before anything else is looked at, so a "$" or a quote
        // in a value is not taken for SQL text.
        if (c == '^' && i + 1 < n) {
            if (s[i + 1] == 'n') {
                out.append(s + i, 2);
                i += 2;
                continue;
            }
            int from = i + 3 < n ? i + 3 : n;
            int end = contentEnd(s, n, from);
            int stop = end < n ? end + 1 : n;
            out.append(s + i, stop - i);
            i = stop;
        } else if (opensQuotedName(c, nameQuote) && nameQuote != q) {
            const int stop = quotedNameEnd(s, n, i, nameQuote);
            out.append(s + i, stop - i);
            i = stop;
        } else if (c == q) {
            out += c;
            ++i;
            while (i < n) {
                // The escaped quote is tested before the closing quote. With the base form \' the
                // string 'it\'s $x' is copied as one section, and its $x stays as it is.
                if (!e.isEmpty() && e.length() <= n - i && memcmp(s + i, e.cs(), e.length()) == 0) {
                    out.append(e.cs(), e.length());
                    i += e.length();
                } else if (!e.isEmpty() && s[i] == e[0] && i + 1 < n) {
                    // Copies an escape pair other than the escaped quote. In 'a\\' the two
                    // backslashes are taken together, so the quote after them closes the string
                    // instead of looking escaped.
                    out.append(s + i, 2);
                    i += 2;
                } else {
                    out += s[i];
                    // The closing quote is copied first and then ends the loop. A string left open
                    // runs to the end of the text.
                    if (s[i++] == q) break;
                }
            }
        } else if (c == '\\' && i + 1 < n && s[i + 1] == '$') {
            out += '$';
            i += 2;
        } else if (c == '\\' && i + 1 < n) {
            // An escaped byte (a quote inside text pasted between double
            // quotes) is copied with its backslash and opens nothing.
            out.append(s + i, 2);
            i += 2;
        } else if (c == '$') {
            // A name runs up to a blank, ")", comma, line break or tab, or the end of the text: in
            // "($id)" it is "id". Other punctuation counts as part of the name.
            int from = ++i;
            while (i < n && strchr(" ),\n\r\t", s[i]) == nullptr) ++i;
            std::string refName(s + from, i - from);
            for (int k = 0; k < count; ++k) {
                // Null entries are skipped and the first match wins, so a later parameter of the
                // same name has no effect.
                if (params[k] != nullptr && UCstrcmp(params[k]->name.cs(), refName.c_str()) == 0) {
                    VunString marker = process_param(*params[k]);
                    // The marker goes to the output and is not scanned again, so a value that
                    // contains "$name" is not expanded in turn.
                    out.append(marker.cs(), marker.length());
                    break;
                }
            }
            if (i < n) out += s[i++];
        } else {
            out += c;
            ++i;
        }
    }
    return VunString(out.data(), static_cast<int>(out.size()));
}

VunString TDatabase::process_param(const TParam& p) {
    char buffer[64];
    switch (p.kind) {
    case 0:
        // `isNull` counts for kind 0 alone. A kind 0 that is not null is written in the 64-bit
        // form of kind 3.
        if (p.isNull) return VunString("^n");
        [[fallthrough]];
    case 3:
        snprintf(buffer, sizeof buffer, "^l\"%lld\"", static_cast<long long>(p.longValue));
        return VunString(buffer);
    case 1:
        // The length is passed along so that bytes after a NUL are kept. The escaping keeps quotes
        // in the value from ending the marker early, and decodeContent reverses it later.
        return VunString(p.blob ? "^b\"" : "^s\"") + BlobToStr(p.text.cs(), p.text.length()) + "\"";
    case 2: snprintf(buffer, sizeof buffer, "^i\"%d\"", p.intValue); return VunString(buffer);
    case 4:
    case 5: return VunString("^d\"") + dt_to_str(p.date) + "\"";
    case 6: {
        // The first call just measures, since "%f" writes large values in full: 1e300 needs 301
        // digits before the point, far more than `buffer` holds. The extra byte is for the
        // terminating NUL. Six decimals are kept, so 0.1234567 becomes 0.123457.
        int len = snprintf(nullptr, 0, "%f", p.realValue);
        std::string digits(len + 1, '\0');
        snprintf(digits.data(), digits.size(), "%f", p.realValue);
        return VunString("^r\"") + digits.c_str() + "\"";
    }
    default: return VunString("");
    }
}

// ---- free functions ----

TDatabase* found_database(Interpreter* I, const char* name) {
    ValueContext* context = valueContext(I);
    if (context == nullptr || name == nullptr) return nullptr;
    for (int k = 0; k < context->nDatabases; ++k) {
        TDatabase* db = context->databases[k];
        // A connection without name text is compared as "". The pointer is returned without adding
        // a use, so a caller that keeps it must call addUse.
        if (db != nullptr && strcmp(db->name.cs() != nullptr ? db->name.cs() : "", name) == 0)
            return db;
    }
    return nullptr;
}

bool add_database_to_list(Interpreter* I, TDatabase* db) {
    ValueContext* context = valueContext(I);
    if (context == nullptr || db == nullptr || context->nDatabases >= ValueContext::kMaxDatabases)
        return false;
    // Neither duplicates nor the use count are handled here: adding the same connection twice
    // takes two slots, and remove_database_from_list clears one of them per call.
    context->databases[context->nDatabases++] = db;
    return true;
}

void remove_database_from_list(Interpreter* I, TDatabase* db) {
    ValueContext* context = valueContext(I);
    if (context == nullptr) return;
    for (int k = 0; k < context->nDatabases; ++k) {
        if (context->databases[k] != db) continue;
        // Closes the gap so that the used slots stay contiguous: removing B from A, B, C gives A,
        // C and a null third slot. found_database relies on the order, as it returns the first
        // match.
        for (int j = k + 1; j < context->nDatabases; ++j)
            context->databases[j - 1] = context->databases[j];
        context->databases[--context->nDatabases] = nullptr;
        return;
    }
}

namespace {

// The database value of the current object of the class "database", or
// null.
Value* currentDatabaseValue(Interpreter* I) {
    if (I == nullptr) return nullptr;
    auto* cls = static_cast<ClassValue*>(const_cast<void*>(classAt(I, VTDatabase)));
    if (cls == nullptr) return nullptr;
    Value* object = cls->getCurrent(I);
    Value* v = object != nullptr ? object->getValue(I) : nullptr;
    // The type check is what makes the cast to DatabaseValue in current_connection valid.
    return v != nullptr && v->type() == VTDatabase ? v : nullptr;
}

}  // namespace

Value* get_current_db(Interpreter* I) {
    Value* v = currentDatabaseValue(I);
    if (v == nullptr) vun_wrer("Not connected to SQL\n");
    return v;
}

TDatabase* current_connection(Interpreter* I) {
    Value* v = currentDatabaseValue(I);
    return v != nullptr ? static_cast<DatabaseValue*>(v)->connection() : nullptr;
}

VunString BlobToStr(const char* bytes, int count) {
    std::string out;
    out.reserve(count + 8);
    for (int i = 0; i < count; ++i) {
        char c = bytes[i];
        // decodeContent reads exactly one byte after a backslash, so a NUL followed by the digit 1
        // is written "\01" and still comes back as those two bytes.
        if (c == '\0') {
            out += "\\0";
        } else {
            if (c == '"' || c == '\'' || c == '\\') out += '\\';
            out += c;
        }
    }
    return VunString(out.data(), static_cast<int>(out.size()));
}

VunString dt_to_str(const Tdatetime& t) {
    char buffer[96];
    int len = snprintf(buffer, sizeof buffer, "%4d-%2d-%2d %2d:%2d:%2d", t.year, t.month, t.day,
                       t.hour, t.minute, t.second);
    // "%2d" pads with blanks, which become zeros here; index 10 is the blank between date and time
    // and stays. "2024- 3- 5  7: 8: 9" turns into "2024-03-05 07:08:09". The fixed index relies on
    // a year of at most four characters.
    for (int i = 0; i < 18 && i < len; ++i)
        if (buffer[i] == ' ' && i != 10) buffer[i] = '0';
    return VunString(buffer);
}

Tdatetime str_to_dt(const char* text) {
    Tdatetime t{};
    if (text == nullptr) return t;
    const int n = static_cast<int>(strnlen(text, 19));
    // Positions (0-based) and widths of year, month, day, hour, minute, second.
    static const int kDashed[6] = {0, 5, 8, 11, 14, 17};
    static const int kCompact[6] = {0, 4, 6, 8, 10, 12};
    // A dash at index 4 selects the dashed layout: "2024-03-05 07:08:09" and "20240305070809" give
    // the same result. The date alone, "2024-03-05", has 10 characters, so the time parts start
    // past its end and read 0.
    const int* at = n > 4 && text[4] == '-' ? kDashed : kCompact;
    t.year = readPart(text, n, at[0], 4);
    // Parts are not checked against the calendar: "2024-13-40" gives month 13 and day 40.
    t.month = static_cast<unsigned char>(readPart(text, n, at[1], 2));
    t.day = static_cast<unsigned char>(readPart(text, n, at[2], 2));
    t.hour = static_cast<unsigned char>(readPart(text, n, at[3], 2));
    t.minute = static_cast<unsigned char>(readPart(text, n, at[4], 2));
    t.second = static_cast<unsigned char>(readPart(text, n, at[5], 2));
    return t;
}

int UCstrcmp(const char* a, const char* b) {
    // Two null texts are equal; a null and a non-null text differ, even when the latter is empty.
    if (a == nullptr || b == nullptr) return a == b ? 0 : 1;
    while (*a != '\0' && *b != '\0') {
        if (UpcaseChar(*a) != UpcaseChar(*b)) return 1;
        ++a;
        ++b;
    }
    // Equal only if both texts ended together, so "ab" and "abc" differ. The result gives no order
    // and cannot serve for sorting.
    return *a == *b ? 0 : 1;
}

VunString sqlName(TDatabase* db, const VunString& name) {
    return sqlName(name, db != nullptr ? db->name_quote_char() : '`');
}

VunString sqlName(const VunString& name, char quote) {
    const char* s = name.cs() != nullptr ? name.cs() : "";
    const int n = name.length();
    int dot = -1;
    for (int i = 0; i < n; ++i)
        if (s[i] == '.') {
            dot = i;
            break;
        }
    // The split is at the first dot, so "a.b.c" fails on its second part "b.c" and is quoted
    // whole, as a single name.
    bool plain = dot < 0 ? plainName(s, 0, n) : plainName(s, 0, dot) && plainName(s, dot + 1, n);
    if (plain) return name;
    std::string quoted(1, quote);
    for (int i = 0; i < n; ++i) {
        // Doubling matches what quotedNameEnd expects: with a back quote, a`b becomes `a``b`,
        // which do_query_stuff and process_params then copy unchanged as one name.
        if (s[i] == quote) quoted += quote;
        quoted += s[i];
    }
    quoted += quote;
    return VunString(quoted.data(), static_cast<int>(quoted.size()));
}
