// The command "sort": sorts arrays in place, carrying companion arrays
// along and removing duplicates on request.
#pragma once

class Interpreter;
class Value;

// sort COLUMN [flags] [COLUMN [flags] ...]: when an argument is a column
// of a table, the rows of that table are sorted by the columns given (all
// of that table), each with the flag words that follow it; "icase", once
// given, goes on every later flagged key. "unique" on the first key keeps
// one row per distinct key. Anything else is "table column expected"; a
// hundredth key is "too many keys in command sort"; nothing is sorted then.
//
// sort ARRAY [COMPANION ...] [number] [unique] [reverse] [icase]: flag words
// may stand anywhere and apply to the whole sort; a variable is unlinked
// first, so that only its own array changes; the option "compare" (a
// function of two elements) replaces the order. With "unique" a single
// array variable receives a new array of its distinct values; otherwise
// the duplicates leave the array and its companions in place. No argument,
// or one that is neither an array nor a flag word (a table column
// included), is "wrong argument in command sort"; no array at all is wrong
// arguments. The untyped empty value, or null after the message.
Value* cmdSort(int n, Value** arguments, Interpreter* I);

// sort TABLE-VARIABLE KEY: the rows of the variable's own table (unlinked
// first) in the ascending order of the array KEY of as many elements,
// which ends up sorted too.
Value* cmdSortKey(int n, Value** arguments, Interpreter* I);
