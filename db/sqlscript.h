// The script functions that run SQL text and make dbtable values: the
// parameters of ExecSql from the "$" records, the dbtable constructors,
// Find over relations, and the unregistered relation registry, procedure
// runner and year fraction.
#pragma once

#include "base/vunstring.h"

class Interpreter;
class Value;
class TQuery;
class CollectionValue;
class TableValue;
class TRelation;

// True when `text`, after leading white space, begins with SELECT, SHOW
// or DESCRIBE (case ignored).
bool isSelectQuery(const char* text);
// Turns the interpreter's "$" records of `text` into parameters pp0, pp1,
// ... of `query` (text of references inside double quotes pasted escaped)
// and makes the result the query's raw statement. False after a message
// when a value cannot be a parameter or there were too many references.
// The records are released in every case.
bool Process_Params(Interpreter* I, TQuery* query, const VunString& text);
// Sets the parameter `name` of `query` from a script value by its type:
// null, date, 64-bit integer (subtype 'e'), integer, real, blob (string of
// subtype 'o') or string. False for any other type.
bool setValueParam(TQuery& query, const char* name, Value* value, Interpreter* I);
// Part 1 before the first dot, part 2 after the last; true when there is one.
bool SplitTableField(const VunString& text, VunString& part1, VunString& part2);
// Adds OK = 0 and MSG = `message` to `collection`; gives it back.
Value* add_error(CollectionValue* collection, const char* message);
// Creates the SQL table `name` on the current connection from `table` and
// inserts its rows; the new dbtable value, or null after a message.
Value* exportTableToSql(TableValue* table, const char* name, Interpreter* I);

// The first relation of `I` named `name`, or, with an empty name, the first
// that links the tables `from` and `to` in either order; -1 when none.
int findRelation(Interpreter* I, const VunString& from, const VunString& to, const VunString& name);
// The first relation of `I` between exactly these two fields, in either
// order; -1 when none.
int findFieldRelation(Interpreter* I, const VunString& table1, const VunString& field1,
                      const VunString& table2, const VunString& field2);
// Appends `relation` (taken over) to `I`'s relations and gives its
// position; with 100 relations held it is deleted and the result is -1
// after "too many relations\n".
int addRelation(Interpreter* I, TRelation* relation);

// dbtable(name [, fields]) and dbtable(table, name).
Value* fDBtable(int n, Value** arguments, Interpreter* I);
// dbtable(table [, name]): the table's asDBTableValue.
Value* fDBtable_ts(int n, Value** arguments, Interpreter* I);
// Find(fromTable, toTable [, fields [, relationName]]).
Value* fSlideSearch(int n, Value** arguments, Interpreter* I);
// KnowRelation("t1.f1", "t2.f2" [, name]).
Value* fKnowRelation(int n, Value** arguments, Interpreter* I);
Value* fRunProc(int n, Value** arguments, Interpreter* I);
Value* fBankDays(int n, Value** arguments, Interpreter* I);
Value* fInterface(int n, Value** arguments, Interpreter* I);
