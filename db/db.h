// The SQL layer: connections, cursors, built selects and the SQL values.
//
// Map of db/:
// - sqldriver: `TDatabase`, the connection every back-end derives from;
//   value markers ("^s\"...\"") and their conversion into literals through
//   the back-end's `escape_string`, named parameters into markers, the
//   date-time texts, `sqlName` (names that may change a statement are
//   backtick-quoted) and the interpreter's list of connections.
// - dataset: `TDataset` and `TQuery` (one statement, its result set and
//   named parameters), `TField` and `TParam`.
// - sqlbuilders: `TOperator`, `TOperItem`, `TRelation`, `TSearchResult`:
//   selects in built form and the SQL text they give.
// - databasevalue: the database value ('D') and its class's functions.
// - dbtablevalue: the SQL table value ('B'): its select run once on demand,
//   records read by position, inserts, updates, combined conditions and
//   table joins; the field conversion of SQL table values.
// - dbtablefieldvalue: the SQL field value ('b'): comparisons into
//   conditions, the field over the selected rows, the field join.
// - fieldtable: `FieldTableBuilder`, the table of a query's records in
//   typed columns, shared by query tables and SQL table values.
// - sqlscript: parameters of ExecSql from the "$" records, the dbtable
//   constructors, the interpreter's relations (found, added, at most 100),
//   Find over them, the table export and the unregistered SQL routines.
// - qtablevalue: the query table ('Q') over an open `TQuery`: indexing,
//   loops, conversions into tables, collections and arrays, the cell
//   update; `value_from_field` turns a fetched field into a value.
// - execsql: ExecSql, which runs SQL text and gives query tables.
// - mysql/: the MySQL back-end (`TMySQLdatabase`, result slots with row
//   offsets) and ConnectMysql, a library of vun and vun_my only.
//
// Data moves: a script value → `TQuery` parameter → marker in the statement
// → literal made by the back-end's escaping → server. Fetched rows come
// back as `TField`s.
//
// Other folders may use every header listed here. A back-end lives in a
// folder of its own below db/ and is linked only into the programs that
// have it.
#pragma once

#include "db/databasevalue.h"
#include "db/dataset.h"
#include "db/dbtablefieldvalue.h"
#include "db/dbtablevalue.h"
#include "db/execsql.h"
#include "db/fieldtable.h"
#include "db/qtablevalue.h"
#include "db/sqlbuilders.h"
#include "db/sqldriver.h"
#include "db/sqlscript.h"
