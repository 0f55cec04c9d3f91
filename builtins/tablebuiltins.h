// The constructors of the class "table".
#pragma once

class Interpreter;
class Value;

// table(): an empty table; table(x): x's table form (asTableValue), whose
// failure is passed on without a message of its own.
Value* fTable(int n, Value** arguments, Interpreter* I);
// table(query [, word]): the two-column table ("name", "value") read from
// query text; a reserved word decodes the texts twice.
Value* fTable_s(int n, Value** arguments, Interpreter* I);
