// The built-ins of collections and selections: the constructors of
// "collection" and "selection", and the query-text form of "string".
#pragma once

class Interpreter;
class Value;
class VunString;

// collection(): no argument an empty collection; one argument its
// collection form (asCollectionValue), whose absence reports the
// conversion message.
Value* fCollection(int n, Value** arguments, Interpreter* I);
// collection(n): n null items.
Value* fCollection_i(int n, Value** arguments, Interpreter* I);
// collection(query [, word]): named string items read from query text; a
// reserved word decodes the texts twice.
Value* fCollection_s(int n, Value** arguments, Interpreter* I);
// selection(s): the selection object itself, handed on as a selection
// rather than as the data it selects; anything else is wrong arguments.
Value* fSelection(int n, Value** arguments, Interpreter* I);
// string(c, url): the collection as query text, name=text pairs joined by
// "&", each text URL-encoded.
Value* fString_Cw(int n, Value** arguments, Interpreter* I);

// The query text of `collection`: for each item its name ("" when it has
// none), "=" and its text URL-encoded; items joined by "&".
VunString collectionQueryText(Value* collection);
