// The script side of SQL: parameters from the "$" records, the dbtable
// constructors, the table export, Find over relations, and the unregistered
// relation registry, procedure runner and year fraction.
#include "db/sqlscript.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "arrays/collectionvalues.h"
#include "arrays/datevalues.h"
#include "arrays/iarrayvalues.h"
#include "arrays/sarrayvalues.h"
#include "arrays/tablevalues.h"
#include "base/hooks.h"
#include "base/vunmessages.h"
#include "db/databasevalue.h"
#include "db/dataset.h"
#include "db/dbtablevalue.h"
#include "db/sqlbuilders.h"
#include "db/sqldriver.h"
#include "values/callframe.h"
#include "values/intvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/valuecontext.h"

namespace {

// Binds script values to SQL on the current connection and wraps resulting tables as dbtable
// values. Statement text passes through Process_Params, which consumes the "$" records kept in the
// interpreter's ValueContext; table rows go through insertRow, which binds cells with the same
// setValueParam. Relations live in that context too: fKnowRelation registers them, and
// fSlideSearch finds one and stores its position in the new search result, so a relation must be
// known before it is searched. Handlers signal failure with a message and a null value, while
// fRunProc reports a failed step as a collection with OK = 0.
Value* voidValue(Interpreter* I) { return I != nullptr ? valueContext(I)->noValue : nullptr; }

// A table's export to SQL is reached from the table layer through this.
const bool kExporterInstalled = (TableSqlExporter = exportTableToSql, true);

// Writes `text` and a line end to the session output.
void printLine(const VunString& text) {
    const VunHooks& hooks = vunHooks();
    // Without an output hook the text is dropped silently; callers get no sign of it.
    if (hooks.outWrite == nullptr) return;
    hooks.outWrite(text.cs() != nullptr ? text.cs() : "", text.length());
    hooks.outWrite("\n", 1);
}

// Inserts row `row` of `table` into the SQL table `name` with parameters
// pp0, pp1, ... in column order. With `typedColumns` only integer and
// string arrays are accepted ("bad column '%s' type\n"); otherwise each
// cell must be a value `setValueParam` takes ("cannot insert this value
// type\n"). False after a message.
bool insertRow(TDatabase* db, const VunString& name, TableValue* table, int row, bool typedColumns,
               Interpreter* I) {
    TQuery query(db);
    VunString columns;
    VunString values;
    for (int c = 1; c <= table->numCols(); ++c) {
        BaseArrayValue* column = table->AtCol(c);
        char param[16];
        // Parameter numbers start at 0 while columns start at 1, so column 1 is bound as pp0. The
        // same text is appended to the values list below, which is what ties a cell to its column.
        snprintf(param, sizeof param, "pp%d", c - 1);
        if (typedColumns && column->type() != VTIarray && column->type() != VTSarray) {
            vun_wrer("bad column '%s' type\n", table->colName(c));
            return false;
        }
        if (column->isNull(row)) {
            query.set_null_param(param);
        } else {
            // `row` counts from 0, as isNull() expects, but at() counts from 1, hence the shift.
            // The reference adopted here lasts until the end of this branch, after the parameter
            // has been set.
            ValueRef cell = ValueRef::adopt(column->at(row + 1, I));
            if (!setValueParam(query, param, cell.get(), I)) {
                vun_wrer(
                    typedColumns ? "bad column '%s' type\n" : "cannot insert this value type\n",
                    table->colName(c));
                return false;
            }
        }
        if (c > 1) {
            columns += ", ";
            values += ", ";
        }
        columns += sqlName(db, VunString(table->colName(c)));
        values += VunString("$") + param;
    }
    // For columns a and b the text becomes "insert into t (a, b) values ($pp0, $pp1)", with the
    // names passed through sqlName. Cell contents never enter the text; they travel as the
    // parameters set in the loop.
    query.set_sql(VunString("insert into ") + sqlName(db, name) + " (" + columns + ") values (" +
                  values + ")");
    if (query.exec_sql()) return true;
    vun_wrer("Error while run insert:\n");
    vun_wrer("%s\n", query.last_error().cs() != nullptr ? query.last_error().cs() : "");
    return false;
}

// The longest display text of a string column.
int longestText(SarrayValue* column) {
    int longest = 0;
    for (int i = 0; i < column->size(0, -1); ++i)
        if (column->text(i).length() > longest) longest = column->text(i).length();
    return longest;
}

// Whether every item of the collection is a date.
bool allDates(Value* column, Interpreter* I) {
    // Stops at the first item that is missing or not a date. An empty collection passes, as
    // nothing contradicts it.
    for (int i = 0; i < column->size(0, -1); ++i) {
        ValueRef item = ValueRef::adopt(column->at(i + 1, I));
        Value* v = item.get() != nullptr ? item.get()->getValue(I) : nullptr;
        if (v == nullptr || v->type() != VTDate) return false;
    }
    return true;
}

// The column type of the dbtable maker's create statement; false after
// "Invalid data in column ..." for a collection of other items than dates.
bool makerColumnType(Value* column, const char* name, Interpreter* I, VunString& type) {
    char buffer[32];
    switch (column->type()) {
    case VTIarray: type = " integer"; return true;
    case VTLarray: type = " smallint"; return true;
    case VTRarray: type = " decimal(25,10)"; return true;
    case VTSarray: {
        int longest = longestText(static_cast<SarrayValue*>(column));
        if (longest < 10) longest = 10;
        // Leaves half as much room again for longer texts, with 10 as the least length. A longest
        // text of 4 counts as 10 and gives varchar(15); 169 gives 169 + 84 = 253, still a varchar;
        // 170 gives 255, which is over the limit and becomes text.
        int width = longest + longest / 2;
        if (width > 254) {
            type = " text";
        } else {
            snprintf(buffer, sizeof buffer, " varchar(%d)", width);
            type = buffer;
        }
        return true;
    }
    case VTCollection:
        if (allDates(column, I)) {
            type = " date";
            return true;
        }
        printLine(VunString(name));
        vun_wrer("Invalid data in column %s", name);
        return false;
    default: type = ""; return true;
    }
}

// dbtable(table, name): the table created anew and filled.
Value* tableToDbtable(Value* source, const VunString& name, Interpreter* I) {
    if (source->type() != VTTable) {
        vun_wrer("Bad params for DBtable\n");
        return nullptr;
    }
    auto* table = static_cast<TableValue*>(source);
    if (table->numRows() < 1) {
        vun_wrer("Table is empty\n");
        return nullptr;
    }
    TDatabase* db = dbConnectionOrReport(I);
    if (db == nullptr) return nullptr;
    // An existing table of that name would make the create statement fail, so it goes first. The
    // result is not checked because there may be no such table.
    db->exec_query(VunString("drop table ") + sqlName(db, name));
    VunString sql = VunString("create table ") + sqlName(db, name) + " (";
    for (int c = 1; c <= table->numCols(); ++c) {
        VunString type;
        if (!makerColumnType(table->AtCol(c), table->colName(c), I, type)) return nullptr;
        if (c > 1) sql += ", ";
        sql += sqlName(db, VunString(table->colName(c)));
        sql += type;
    }
    sql += ")";
    if (!db->exec_query(sql)) {
        vun_wrer("%s\n", db->last_error().cs() != nullptr ? db->last_error().cs() : "");
        return nullptr;
    }
    // Rows go in one statement apiece. The first failure ends the call with null after insertRow
    // has reported it, and nothing here takes back the rows already inserted.
    for (int row = 0; row < table->numRows(); ++row)
        if (!insertRow(db, name, table, row, false, I)) return nullptr;
    return new DBTableValue(new TSearchResult(name, VunString("")));
}

// Runs `text` as a statement on `db`, its "$" records as parameters.
bool runStatement(Interpreter* I, TDatabase* db, const VunString& text, bool& processed) {
    TQuery query(db);
    // `processed` separates the two ways to fail: false means the parameters could not be set and
    // nothing was run, true with a false result means the statement itself failed. fRunProc picks
    // its message by this.
    processed = Process_Params(I, &query, text);
    return processed && query.exec_sql();
}

int daysOfYear(int year) { return year % 4 == 0 ? 366 : 365; }

}  // namespace

// ---- statements ----

bool isSelectQuery(const char* text) {
    if (text == nullptr) return false;
    while (*text != '\0' && isspace(static_cast<unsigned char>(*text))) ++text;
    // Compares the upper-cased start of the text with `word`, so the words passed in must be in
    // capitals. What follows the word is not looked at.
    auto startsWith = [&](const char* word) {
        size_t n = strlen(word);
        if (strnlen(text, n) < n) return false;
        for (size_t i = 0; i < n; ++i)
            if (UpcaseChar(text[i]) != word[i]) return false;
        return true;
    };
    return startsWith("SELECT") || startsWith("SHOW") || startsWith("DESCRIBE");
}

bool setValueParam(TQuery& query, const char* name, Value* value, Interpreter* I) {
    Value* v = value != nullptr ? value->getValue(I) : nullptr;
    // A missing value is refused here, whereas a script null has an object of type VTNull and
    // becomes an SQL null below.
    if (v == nullptr) return false;
    switch (v->type()) {
    case VTNull: query.set_param(name); return true;
    case VTDate: query.set_param(name, static_cast<DateValue*>(v)->date()); return true;
    case VTInteger:
        // Both integer classes report VTInteger; the subtype must be tested before the cast, since
        // the 64-bit value lives in a different class.
        if (v->subtype() == 'e') {
            query.set_param(name, static_cast<BigIntValue*>(v)->value());
        } else {
            query.set_param(name, static_cast<IntValue*>(v)->value());
        }
        return true;
    case VTReal: query.set_param(name, static_cast<RealValue*>(v)->value()); return true;
    case VTString:
        query.set_param(name, static_cast<StringValue*>(v)->text(), v->subtype() == 'o');
        return true;
    default: return false;
    }
}

bool Process_Params(Interpreter* I, TQuery* query, const VunString& text) {
    ValueContext* context = valueContext(I);
    // Once the record list has overflowed it no longer covers all references, so the statement
    // cannot be rebuilt from it. The records are released here too, or they would be applied to
    // the next text.
    if (context->substOverflow) {
        vun_wrer("too many references in SQL text\n");
        context->releaseSubsts();
        return false;
    }
    if (context->nSubsts == 0) {
        query->set_sql(text);
        return true;
    }
    VunString out;
    int p = 0;
    // Copies the text between references and replaces the references themselves; `p` is the end of
    // the last one handled. In "a = $x" the record has start 4 and length 2: "a = " is copied,
    // "$pp0" is appended and p becomes 6. The records must therefore be in text order and not
    // overlap.
    for (int i = 0; i < context->nSubsts; ++i) {
        const SubstInfo& record = context->substs[i];
        if (record.start > p) out += text.mid(p, record.start - p);
        Value* v = record.value != nullptr ? record.value->getValue(I) : nullptr;
        // A parameter cannot stand inside a quoted literal, so the value is pasted as text,
        // escaped for the double quotes around it. A quoted reference without a value falls to the
        // other branch, where setValueParam refuses it.
        if (record.inQuotes && v != nullptr) {
            VunString shown = v->asString(nullptr, nullptr);
            if (query->db != nullptr) {
                out += query->db->escape_string(shown.cs(), shown.length(), '"');
            } else {
                out += BlobToStr(shown.cs(), shown.length());
            }
        } else {
            char name[16];
            // The number is that of the record, not of the parameter: if record 0 was pasted
            // inside quotes, record 1 is still pp1. Gaps do no harm because the same name goes
            // into the text.
            snprintf(name, sizeof name, "pp%d", i);
            if (!setValueParam(*query, name, v, I)) {
                // Cut from the original text so that the message shows the reference as the script
                // wrote it. The query's statement has not been set at this point.
                VunString reference = text.mid(record.start, record.length);
                vun_wrer("Param '%s' is not processed\n",
                         reference.cs() != nullptr ? reference.cs() : "");
                context->releaseSubsts();
                return false;
            }
            out += VunString("$") + name;
        }
        p = record.start + record.length;
    }
    if (p < text.length()) out += text.mid(p);
    context->releaseSubsts();
    query->set_sql(out);
    return true;
}

bool SplitTableField(const VunString& text, VunString& part1, VunString& part2) {
    int first = text.index('.');
    if (first < 0) return false;
    // With a single dot both searches meet at the same place. For "db.t.f" the parts are "db" and
    // "f", and the middle is dropped.
    int last = text.rfind('.');
    part1 = text.mid(0, first);
    part2 = text.mid(last + 1);
    return true;
}

Value* add_error(CollectionValue* collection, const char* message) {
    collection->Insert(new IntValue(0), "OK", -1, false);
    collection->Insert(new StringValue(message), "MSG", -1, false);
    return collection;
}

Value* exportTableToSql(TableValue* table, const char* name, Interpreter* I) {
    TDatabase* db = dbConnectionOrReport(I);
    if (db == nullptr) return nullptr;
    const VunString tableName(name != nullptr ? name : "");
    VunString sql = VunString("create table ") + sqlName(db, tableName) + " (";
    for (int c = 1; c <= table->numCols(); ++c) {
        // The element type of the column, as a letter code, selects the SQL type; an empty answer
        // means the driver has none for it. This runs for all columns before the create statement,
        // so such a column stops the export with no table made.
        VType element = table->AtCol(c)->getType(1);
        VunString type = db->VunTypeToSQL(static_cast<char>(element));
        if (type.isEmpty()) {
            vun_wrer("can not store column '%s' to SQL table\n", table->colName(c));
            return nullptr;
        }
        if (c > 1) sql += ",";
        sql += VunString(" ") + sqlName(db, VunString(table->colName(c))) + " " + type;
    }
    sql += ")";
    if (!db->exec_query(sql)) {
        vun_wrer("%s", db->last_error().cs() != nullptr ? db->last_error().cs() : "");
        return nullptr;
    }
    // Rows are inserted with the strict column check on, unlike in tableToDbtable. A table without
    // rows skips the loop and still yields a dbtable value.
    for (int row = 0; row < table->numRows(); ++row)
        if (!insertRow(db, tableName, table, row, true, I)) return nullptr;
    return new DBTableValue(new TSearchResult(tableName, VunString("")));
}

// ---- relations ----

int findRelation(Interpreter* I, const VunString& from, const VunString& to,
                 const VunString& name) {
    ValueContext* context = valueContext(I);
    for (int k = 0; k < context->nRelations; ++k) {
        const TRelation* r = context->relations[k];
        if (r == nullptr) continue;
        // A given name decides alone: the tables are then not compared, and an unknown name gives
        // -1 even if some relation links the two tables.
        if (!name.isEmpty()) {
            if (r->name.equals(name)) return k;
        } else if ((r->table1.equals(to) && r->table2.equals(from)) ||
                   (r->table2.equals(to) && r->table1.equals(from))) {
            return k;
        }
    }
    return -1;
}

int findFieldRelation(Interpreter* I, const VunString& table1, const VunString& field1,
                      const VunString& table2, const VunString& field2) {
    ValueContext* context = valueContext(I);
    // Tests one orientation; the loop calls it a second time with the two sides exchanged, so a
    // table is always compared together with its own field.
    auto links = [](const TRelation* r, const VunString& ta, const VunString& fa,
                    const VunString& tb, const VunString& fb) {
        return r->table1.equals(ta) && r->field1.equals(fa) && r->table2.equals(tb) &&
               r->field2.equals(fb);
    };
    for (int k = 0; k < context->nRelations; ++k) {
        const TRelation* r = context->relations[k];
        if (r != nullptr &&
            (links(r, table1, field1, table2, field2) || links(r, table2, field2, table1, field1)))
            return k;
    }
    return -1;
}

int addRelation(Interpreter* I, TRelation* relation) {
    ValueContext* context = valueContext(I);
    if (context->nRelations >= ValueContext::kMaxRelations) {
        delete relation;
        vun_wrer("too many relations\n");
        return -1;
    }
    context->relations[context->nRelations] = relation;
    // The old count is the position just filled: with 3 relations held the new one lands at 3 and
    // the count becomes 4. Search results keep such positions, so entries must not be moved
    // afterwards.
    return context->nRelations++;
}

// ---- handlers ----

Value* fDBtable(int n, Value** arguments, Interpreter* I) {
    VunString name;
    VunString fields;
    // The string forms are tried first, so two strings mean a name and its fields. The table form
    // below is reached when the first argument does not fit as a string.
    if (gefuar(0, arguments, n, I, "s", &name) || gefuar(0, arguments, n, I, "ss", &name, &fields))
        return new DBTableValue(new TSearchResult(name, fields));
    Value* source = nullptr;
    if (gefuar(0, arguments, n, I, "_s", &source, &name) && source != nullptr)
        return tableToDbtable(source->getValue(I), name, I);
    return wrarer("");
}

Value* fDBtable_ts(int n, Value** arguments, Interpreter* I) {
    Value* table = nullptr;
    VunString name("");
    if (!gefuar(0, arguments, n, I, "T", &table) &&
        !gefuar(0, arguments, n, I, "Ts", &table, &name))
        return wrarer("");
    return table->asDBTableValue(const_cast<char*>(name.cs() != nullptr ? name.cs() : ""), I);
}

Value* fSlideSearch(int n, Value** arguments, Interpreter* I) {
    Value* from = nullptr;
    VunString to("");
    VunString fields("");
    VunString relationName("");
    // The forms are tried from shortest to longest; optional arguments that were not given keep
    // their empty strings, and an empty relation name makes findRelation go by the tables.
    if (!gefuar(0, arguments, n, I, "_s", &from, &to) &&
        !gefuar(0, arguments, n, I, "_ss", &from, &to, &fields) &&
        !gefuar(0, arguments, n, I, "_sss", &from, &to, &fields, &relationName)) {
        vun_wrer("Invalid params for Slide Search\n");
        return nullptr;
    }
    Value* source = from != nullptr ? from->getValue(I) : nullptr;
    if (source == nullptr || source->type() != VTDbTable) {
        vun_wrer("First param should be DBtableValue\n");
        return nullptr;
    }
    const TSearchResult* search = static_cast<DBTableValue*>(source)->search();
    int relation = findRelation(I, search->table, to, relationName);
    if (relation < 0) {
        vun_wrer("Relation not found\n");
        return nullptr;
    }
    // The new search is built on a copy of the source's search, so the source dbtable value keeps
    // its own. The relation is passed as its position in the context, not as a pointer.
    return new DBTableValue(new TSearchResult(search->make_copy(), relation, to, fields));
}

Value* fKnowRelation(int n, Value** arguments, Interpreter* I) {
    VunString first;
    VunString second;
    VunString name("");
    // Created before the arguments are read because SplitTableField writes straight into its
    // members. Until addRelation is called it belongs to this function, hence the delete on bad
    // arguments.
    auto* relation = new TRelation;
    if ((!gefuar(0, arguments, n, I, "ss", &first, &second) &&
         !gefuar(0, arguments, n, I, "sss", &first, &second, &name)) ||
        !SplitTableField(first, relation->table1, relation->field1) ||
        !SplitTableField(second, relation->table2, relation->field2)) {
        delete relation;
        vun_wrer("Invalid params for KnowRelation\n");
        return nullptr;
    }
    relation->name = name;
    // No delete is needed on failure: addRelation has taken the relation over and already freed it
    // when the list is full.
    if (addRelation(I, relation) < 0) return nullptr;
    return voidValue(I);
}

Value* fRunProc(int n, Value** arguments, Interpreter* I) {
    VunString command;
    if (!gefuar(0, arguments, n, I, "s", &command)) return wrarer("");
    TDatabase* db = dbConnectionOrReport(I);
    if (db == nullptr) return nullptr;
    // Made after the connection check, so a missing connection gives null. From here on a failing
    // step returns this collection with OK = 0 and a message, which a script can inspect.
    auto* result = new CollectionValue(0, nullptr, kOrdinaryFlags);
    bool processed = false;
    // Old results are removed before the command runs, so that the select at the end does not pick
    // up rows left by an earlier run.
    if (!runStatement(I, db, VunString("delete from EXEC_RESULTS where USER_ID = $user_id"),
                      processed))
        return add_error(result,
                         processed ? "cannot DELETE\n" : "cannot process params while DELETE\n");
    if (!runStatement(I, db, command, processed))
        return add_error(
            result, processed ? "cannot execute command" : "cannot process params for Command");
    TQuery query(db);
    if (!Process_Params(I, &query,
                        VunString("select * from EXEC_RESULTS where USER_ID = $user_id")))
        return add_error(result, "cannot process params while SELECT\n");
    if (query.open(false) == 0 || !query.opened)
        return add_error(result, "cannot do SELECT for command result\n");
    TField* ok = query.field_by_name("OK");
    TField* message = query.field_by_name("MSG");
    TField* info = query.field_by_name("INFO_ID");
    // The answer comes from the row the command left in the table. A column absent from the result
    // reads as 0, or as an empty text for MSG, instead of failing.
    result->Insert(new IntValue(ok != nullptr ? ok->asInteger() : 0), "OK", -1, false);
    result->Insert(new StringValue(message != nullptr ? message->asString() : VunString("")), "MSG",
                   -1, false);
    result->Insert(new IntValue(info != nullptr ? info->asInteger() : 0), "INFO_ID", -1, false);
    return result;
}

// Gives the time between two dates in years, weighing days by the length of the year they fall in.
Value* fBankDays(int n, Value** arguments, Interpreter* I) {
    Value* a = nullptr;
    Value* b = nullptr;
    if (!gefuar(0, arguments, n, I, "dd", &a, &b)) return wrarer("");
    const Tdatetime from = static_cast<DateValue*>(a)->date();
    const Tdatetime to = static_cast<DateValue*>(b)->date();
    const int dayFrom = days_up_to_date(from.year, from.month, from.day);
    const int dayTo = days_up_to_date(to.year, to.month, to.day);
    // Stays 0 when the first date lies in a later year than the second.
    double years = 0;
    if (from.year == to.year) {
        years = static_cast<double>(dayTo - dayFrom) / daysOfYear(from.year);
    } else if (from.year < to.year) {
        const int nextJanuary = days_up_to_date(from.year + 1, 1, 1);
        const int toJanuary = days_up_to_date(to.year, 1, 1);
        // Adds the rest of the first year, the whole years between and the elapsed part of the
        // last. From 1 July 2021 to 1 April 2023 that is 184/365 + 1 + 90/365, about 1.75.
        years = static_cast<double>(nextJanuary - dayFrom) / daysOfYear(from.year) +
                (to.year - from.year - 1) +
                static_cast<double>(dayTo - toJanuary) / daysOfYear(to.year);
    }
    return new RealValue(years);
}

// Accepts any arguments and does nothing with them; the no-value object lets the call succeed,
// where null would mean failure.
Value* fInterface(int, Value**, Interpreter* I) { return voidValue(I); }
