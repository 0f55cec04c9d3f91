// The built-ins that aggregate data by key into a new table: the table
// forms of Sum, Mean, Min, Max and Count, which take a key array and a data
// array, and Group, which groups the rows of a table by some of its columns
// and aggregates others. The arguments never change: where a form sorts, it
// sorts private copies.
#pragma once

class Interpreter;
class Value;

Value* fSum_T(int n, Value** arguments, Interpreter* I);
Value* fMean_T(int n, Value** arguments, Interpreter* I);
Value* fMin_T(int n, Value** arguments, Interpreter* I);
Value* fMax_T(int n, Value** arguments, Interpreter* I);
Value* fCount_T(int n, Value** arguments, Interpreter* I);
Value* fGroup(int n, Value** arguments, Interpreter* I);
