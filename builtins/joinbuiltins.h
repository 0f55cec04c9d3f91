// The column form of the built-in "Join": joins of two tables on a key
// column of each.
#pragma once

class Interpreter;
class Value;

// Join(left, right [, kind] [, columns]): two table columns, the join word
// ("inner", "left", "right", "full") and an optional collection of result
// columns. "table column expected" when a column is not a table's; wrong
// arguments for another word.
Value* fJoin(int n, Value** arguments, Interpreter* I);

// The join of the tables of the columns `left` and `right` on them by the
// word `kind` (the reserved-word numbers of "inner", "left", "right",
// "full"), `columns` a collection of result columns or null. A new table
// (count 0), or null after a message; `wrongWord` is set for an unknown
// kind (no message).
Value* joinTables(Value* left, Value* right, int kind, Value* columns, bool& wrongWord);
