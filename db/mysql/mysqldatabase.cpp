// The MySQL back-end: connection, statements, result slots and the reading
// of cells into fields.
#include "db/mysql/mysqldatabase.h"

#include <charconv>
#include <cstring>

#include "base/secretmask.h"
#include "base/vunmessages.h"
#include "values/intvalues.h"
#include "values/valuecontext.h"
#include "values/vunobjects.h"
#include "values/vunobjectvalue.h"

namespace {

// The integer at the start of `text` (leading blanks and a sign allowed);
// 0 when there is none.
template <class T>
T leadingNumber(const char* text, unsigned long length) {
    const char* p = text;
    const char* end = text + length;
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    // `std::from_chars` takes a minus sign but no plus, so "+42" would otherwise give 0.
    if (p < end && *p == '+') ++p;
    T value = 0;
    // The result code is not needed: parsing stops at the first foreign byte ("12abc" gives 12),
    // and with no digits or a number too large for `T` the value stays 0.
    std::from_chars(p, end, value);
    return value;
}

double leadingReal(const char* text, unsigned long length) {
    const char* p = text;
    const char* end = text + length;
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p < end && *p == '+') ++p;
    double value = 0;
    // Reads a point as the decimal sign whatever the locale is: "3.5e2x" gives 350.
    std::from_chars(p, end, value);
    return value;
}

}  // namespace

TMySQLdatabase::TMySQLdatabase(const char* name, int port, unsigned connectTimeout)
    : TDatabase(name),
      port_(port),
      connectTimeout_(connectTimeout < 1 ? 1 : connectTimeout),
      slots_(new MySqlResult[kSlots]) {}

// Frees the stored results and the connection while `slots_` still exists; members are destroyed
// only after this body.
TMySQLdatabase::~TMySQLdatabase() { disconnect(); }

bool TMySQLdatabase::connect(const char* server, const char* database, const char* user,
                             const char* password) {
    // A reconnect starts from nothing: handles given out earlier find empty slots afterwards.
    disconnect();
    mysql_ = mysql_init(nullptr);
    if (mysql_ == nullptr) {
        vun_wrer("MySQL connection error: %s\n", "out of memory");
        return false;
    }
    // A server cannot ask for a file of this machine (LOAD DATA LOCAL).
    const unsigned noLocalFiles = 0;
    // Options take effect only between `mysql_init` and `mysql_real_connect`, so all four are set
    // here.
    mysql_options(mysql_, MYSQL_OPT_LOCAL_INFILE, &noLocalFiles);
    mysql_options(mysql_, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout_);
    mysql_options(mysql_, MYSQL_OPT_READ_TIMEOUT, &kReadWriteTimeout);
    mysql_options(mysql_, MYSQL_OPT_WRITE_TIMEOUT, &kReadWriteTimeout);
    if (password != nullptr && password[0] != '\0') markHoldingSecrets();
    if (mysql_real_connect(mysql_, server, user, password, nullptr, unsigned(port_), nullptr, 0) ==
        nullptr) {
        // The message text belongs to the connection handle and must be read before `mysql_close`
        // frees it.
        vun_wrer("MySQL connection error: %s\n", mysql_error(mysql_));
        mysql_close(mysql_);
        mysql_ = nullptr;
        return false;
    }
    // The database is chosen in a step of its own, since the connect above passes null for it; if
    // this fails, the open connection has to be closed again.
    if (mysql_select_db(mysql_, database) != 0) {
        mysql_close(mysql_);
        mysql_ = nullptr;
        return false;
    }
    connected = 1;
    return true;
}

void TMySQLdatabase::disconnect() {
    for (int i = 1; i < kSlots; ++i) slots_[i].reset(nullptr);
    if (mysql_ != nullptr) mysql_close(mysql_);
    // The null pointer makes `send` refuse statements and lets a second `disconnect`, such as the
    // destructor's, pass without closing twice.
    mysql_ = nullptr;
    connected = 0;
}

bool TMySQLdatabase::send(const VunString& sql) {
    if (mysql_ == nullptr) return false;
    VunString text;
    do_query_stuff(sql, text);
    return mysql_real_query(mysql_, text.cs(), (unsigned long)text.length()) == 0;
}

bool TMySQLdatabase::exec_query(const VunString& sql) {
    if (!send(sql)) return false;
    // A statement with rows (explain, show ...) run here: its rows are read
    // and dropped, or the connection would refuse the next statement.
    do {
        // The first result is ready without `mysql_next_result`, hence the test at the end of the
        // loop. A null here is normal for a statement without rows.
        MYSQL_RES* rows = mysql_store_result(mysql_);
        if (rows != nullptr) mysql_free_result(rows);
    } while (mysql_next_result(mysql_) == 0);
    return true;
}

int TMySQLdatabase::open_query(const VunString& sql, void*, bool) {
    if (!send(sql)) return 0;
    MYSQL_RES* rows = mysql_store_result(mysql_);
    // A null result has two meanings. No columns means that the statement gives no rows (-1);
    // columns without a result mean that reading them failed (0).
    if (rows == nullptr) return mysql_field_count(mysql_) == 0 ? -1 : 0;
    // The lowest empty slot becomes the handle: with 1 and 2 in use and 3 empty, the caller gets
    // 3. Slot 0 stays out because 0 reports failure.
    for (int i = 1; i < kSlots; ++i) {
        if (slots_[i].isEmpty()) {
            slots_[i].reset(rows);
            return i;
        }
    }
    // All slots are taken, so nobody owns the rows and they are freed here.
    mysql_free_result(rows);
    return 0;
}

MySqlResult* TMySQLdatabase::result(int slot) {
    // The gate for every handle from outside: methods that go through it get null for 0, -1 or a
    // closed slot and fall back to a neutral answer.
    if (slot < 1 || slot >= kSlots || slots_[slot].isEmpty()) return nullptr;
    return &slots_[slot];
}

void TMySQLdatabase::close_query(int slot) {
    // Emptying the slot also makes its number available to the next `open_query`, so a handle must
    // not be used after its close.
    if (MySqlResult* r = result(slot)) r->reset(nullptr);
}

bool TMySQLdatabase::fetch_query(int slot) {
    MySqlResult* r = result(slot);
    return r != nullptr && r->fetch();
}

bool TMySQLdatabase::get_at(int slot, int row) {
    if (MySqlResult* r = result(slot)) r->moveTo(row);
    return true;
}

void TMySQLdatabase::first(int slot) {
    if (MySqlResult* r = result(slot)) r->moveTo(0);
}

void TMySQLdatabase::last(int slot) {
    if (MySqlResult* r = result(slot)) r->moveTo(r->rowCount() - 1);
}

bool TMySQLdatabase::eof(int slot) {
    MySqlResult* r = result(slot);
    // An unknown or closed handle counts as the end, so a loop that runs until `eof` stops.
    return r == nullptr || r->row() == nullptr;
}

int TMySQLdatabase::records_count(int slot) {
    MySqlResult* r = result(slot);
    return r != nullptr ? int(r->rowCount()) : 0;
}

int TMySQLdatabase::fields_count(int slot) {
    MySqlResult* r = result(slot);
    return r != nullptr ? r->columnCount() : 0;
}

int TMySQLdatabase::field_type(int slot, int column) {
    MySqlResult* r = result(slot);
    return r != nullptr && r->column(column) != nullptr ? r->columnCode(column) : 0;
}

VunString TMySQLdatabase::field_name(int slot, int column) {
    MySqlResult* r = result(slot);
    const MYSQL_FIELD* f = r != nullptr ? r->column(column) : nullptr;
    return f != nullptr ? VunString(f->name, int(f->name_length)) : VunString("");
}

int TMySQLdatabase::field_size(int slot, int column) {
    MySqlResult* r = result(slot);
    const MYSQL_FIELD* f = r != nullptr ? r->column(column) : nullptr;
    return f != nullptr ? int(f->length) : 0;
}

TField* TMySQLdatabase::get_field(int slot, int column, TField* field) {
    MySqlResult* r = result(slot);
    // The caller's field comes back untouched, which is null if none was passed.
    if (r == nullptr || r->column(column) == nullptr) return field;
    const int code = r->columnCode(column);
    MYSQL_ROW row = r->row();
    const char* cell = row != nullptr ? row[column] : nullptr;
    // A field is created on the first read and refilled on later ones. Its name and type are set
    // only here, so they stay as the first record left them.
    if (field == nullptr) {
        field = new TField;
        field->name = field_name(slot, column);
        // A blob read first from a value is text from then on.
        field->type = code == kSqlBlob && cell != nullptr ? kSqlString : code;
    }
    if (cell == nullptr) {
        field->isNull = true;
        // Clears the text of the previous record. The number and date members are not reset, so
        // `isNull` has to be checked before they are read.
        if (code == 1 || code == 7) field->text = VunString("");
        return field;
    }
    field->isNull = false;
    // Text and blob cells can contain zero bytes, so the length comes from the result and not from
    // a terminator.
    const unsigned long length = r->cellLength(column);
    switch (code) {
    case 2: field->intValue = leadingNumber<int>(cell, length); break;
    case 3:
        // Values above the signed range keep their bits: with a 64-bit `long`,
        // 18446744073709551615 is stored as -1. Parsed as signed it would overflow and give 0.
        if ((r->column(column)->flags & UNSIGNED_FLAG) != 0)
            field->longValue = long(leadingNumber<unsigned long>(cell, length));
        else
            field->longValue = leadingNumber<long>(cell, length);
        break;
    case 4:
    case 5:
        field->date = str_to_dt(cell);
        // Code 5 keeps the day alone: a time of 14:30:00 becomes 00:00:00.
        if (code == 5) field->date.hour = field->date.minute = field->date.second = 0;
        break;
    case 6: field->realValue = leadingReal(cell, length); break;
    default: field->text = VunString(cell, int(length)); break;
    }
    return field;
}

VunString TMySQLdatabase::last_error() {
    return VunString(mysql_ != nullptr ? mysql_error(mysql_) : "not connected");
}

VunString TMySQLdatabase::driver_name() { return VunString("MySQL"); }

VunString TMySQLdatabase::escape_string(const char* bytes, int n, char quote) {
    // The client library knows the server's mode: with NO_BACKSLASH_ESCAPES
    // it doubles quotes instead of writing backslashes.
    if (mysql_ == nullptr || quote != '\'') return TDatabase::escape_string(bytes, n, quote);
    // In the worst case each byte needs an escape before it, and the library adds a closing zero:
    // 3 bytes need room for 7. The returned length leaves that zero out.
    std::string buffer(size_t(2 * n + 1), '\0');
    const unsigned long length =
        mysql_real_escape_string(mysql_, buffer.data(), bytes, (unsigned long)n);
    return VunString(buffer.data(), int(length));
}

namespace {

// misc.tcp_transfer_timeout, read at each connect; 30 when unset.
unsigned transferTimeout(Interpreter* I) {
    ValueContext* context = valueContext(I);
    if (context == nullptr || context->objects == nullptr) return 30;
    VunObjectValue* setting = context->objects->existObject("misc.tcp_transfer_timeout", true);
    Value* value = setting != nullptr ? setting->getValue(I) : nullptr;
    // A setting of another type counts as unset.
    if (value == nullptr || value->type() != VTInteger) return 30;
    const int seconds = static_cast<IntValue*>(value)->value();
    // Zero and negative settings become 1, so -5 waits one second and not the default 30.
    return seconds > 0 ? unsigned(seconds) : 1;
}

}  // namespace

bool make_MySQLconnection(Interpreter* I, const char* name, const char* server,
                          const char* database, const char* user, const char* password, int port) {
    // Renamed before the new one is listed, so that a later `found_database` for this name does
    // not meet the older connection.
    if (TDatabase* older = found_database(I, name)) older->rename("???");
    // Checked first, so that no server is contacted for a connection that could not be listed.
    if (valueContext(I)->nDatabases >= ValueContext::kMaxDatabases) return false;
    auto* connection = new TMySQLdatabase(name, port, transferTimeout(I));
    // Listed only once connected; a failed connection is not kept.
    if (!connection->connect(server, database, user, password) ||
        !add_database_to_list(I, connection)) {
        delete connection;
        return false;
    }
    return true;
}
