// The command "sort": sorts arrays in place, carrying companion arrays
// along and removing duplicates on request.
#pragma once

class Interpreter;
class Value;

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
