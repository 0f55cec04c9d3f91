// The built-in functions that work on containers as a whole: sorting and
// uniqueness, insertion, names, sizes and types, integer counts and
// complements, splitting into blocks, joining arrays, positions, the index
// of a selection and the text form of a value packet.
#pragma once

class Interpreter;
class Value;

// Sort(array-or-column [, words and further key columns]): a sorted copy
// (of the whole table when the first argument is a table column) made by
// the command "sort"; "first argument should be array or table column".
Value* fSort(int n, Value** arguments, Interpreter* I);
// Unique(table): its distinct rows.
Value* fUnique_T(int n, Value** arguments, Interpreter* I);
// Unique(array): its distinct values; Unique(column): its table's rows
// with distinct values of that column.
Value* fUnique_N(int n, Value** arguments, Interpreter* I);
// Unique(column, column, ...): the rows of their one table that differ in
// those columns (any number of columns).
Value* fUnique_ncols(int n, Value** arguments, Interpreter* I);
// Insert(list, value [, name] [, position]): a copy of the value goes into
// the list (position 0 appends).
Value* fInsert(int n, Value** arguments, Interpreter* I);
// Insert(table, column [, name] [, position]): a new column.
Value* fInsert_T(int n, Value** arguments, Interpreter* I);
// Type(x [, level]): the class object of x's type at that level.
Value* fType(int n, Value** arguments, Interpreter* I);
// Type(x, full): the full type name as text.
Value* fType_full(int n, Value** arguments, Interpreter* I);
// Name(path) the bare file name; Name(x) its names; Name() every object.
Value* fName(int n, Value** arguments, Interpreter* I);
// Name(collection, i): the name of item i ("" for none).
Value* fName_i(int n, Value** arguments, Interpreter* I);
// Nof(x [, element]), Length(x), Size(x), Equal(a, b).
Value* fNof_(int n, Value** arguments, Interpreter* I);
Value* fLength_(int n, Value** arguments, Interpreter* I);
Value* fSize_(int n, Value** arguments, Interpreter* I);
Value* fEqual(int n, Value** arguments, Interpreter* I);
// Count(to), Count(from, to), Count(from, to, step): the integers from
// `from` to `to` by `step` (down when from is above to); a step below 1
// is wrong arguments.
Value* fCount(int n, Value** arguments, Interpreter* I);
// Complement(array, to [, from]): the integers between the bounds that
// the array does not hold, ascending.
Value* fComplement(int n, Value** arguments, Interpreter* I);
// Split(array, size): an array of blocks of `size` elements.
Value* fSplit_Ni(int n, Value** arguments, Interpreter* I);
// Join(array of arrays): the items appended in order.
Value* fJoin_Y(int n, Value** arguments, Interpreter* I);
// Index(array, value [, binary]): the 1-based position, 0 when absent.
Value* fIndex_N_(int n, Value** arguments, Interpreter* I);
// Index(selection): the positions the selection picks.
Value* fIndex_(int n, Value** arguments, Interpreter* I);
// Serialize(x): the value packet as text; Unserialize(text): the value.
Value* fSerialize(int n, Value** arguments, Interpreter* I);
Value* fUnserialize(int n, Value** arguments, Interpreter* I);
