// The built-ins that aggregate data by key into a new table: the table
// forms of Sum, Mean, Min, Max and Count, which take a key array and a data
// array, and Group, which groups the rows of a table by some of its columns
// and aggregates others. The arguments never change: each row gets the
// number of its group (GroupIndex) and the rows stay where they are.
#pragma once

class Interpreter;
class Value;

Value* fSum_T(int n, Value** arguments, Interpreter* I);
Value* fMean_T(int n, Value** arguments, Interpreter* I);
Value* fMin_T(int n, Value** arguments, Interpreter* I);
Value* fMax_T(int n, Value** arguments, Interpreter* I);
Value* fCount_T(int n, Value** arguments, Interpreter* I);
Value* fGroup(int n, Value** arguments, Interpreter* I);
