// Makers of the values that the root class and the operator functions hand
// out but do not name: typed nulls, integers, strings and the shared logical
// values of this folder, and the containers of the array layer (defined
// there, so this folder includes nothing above it).
#pragma once

#include "base/vtype.h"

class Interpreter;
class Value;
class VunString;

// The two shared logical values, false (0) and true (1). Their counts start
// at 1 so that no release destroys them; comparisons answer them without
// adding a reference. Made by InitLogicalValues.
extern Value* LogicalValues[2];

// Makes the two shared logical values with count 1 and flag word 8; the
// start-up routine calls it first. A second call keeps the values it finds.
void InitLogicalValues();

// The shared logical value of `truth`, no reference added.
inline Value* sharedLogical(bool truth) { return LogicalValues[truth ? 1 : 0]; }

// A new null value (type '0', flags 13, count 0) carrying `carried`.
Value* makeTypedNull(VType carried);
// A new integer value (flags 13, count 0).
Value* makeIntValue(int value);
// A new integer of `value`: 32-bit when it fits, else 64-bit (subtype 'e').
Value* makeWholeValue(long value);
// A new string value holding `text` (flags 13, count 0).
Value* makeStringValue(const VunString& text);

// Array layer. Each answers a new value with count 0 and flags 13.
// An empty collection (type 'c').
Value* makeCollectionValue();
// An empty array (type 'Y') whose element type is `element`.
Value* makeArrayValue(VType element);
// A string array holding `n` texts in order.
Value* makeStringArrayValue(const VunString* texts, int n);

// Whether `v` is a container of numbers that computes element by element
// with a number: an integer, long or real array (a table column among
// them) or a matrix.
bool isNumberContainer(Value* v);
// The number `scalar` (an integer, a long or a real) on the left of `op`
// ('-' or '/') with the number container `container`, element by element:
// element i is scalar op container[i], null where that element is null, as
// the operator computes with the number on the right. A new value; null
// when the operator refuses (after its message).
Value* scalarOnLeft(char op, Value* scalar, Value* container, Interpreter* I);

// BaseArrayValue::setOfTable(nullptr, -1, 0) of a table column: drops the
// link to its table and the reference it held on the table.
void unlinkTableColumn(Value* column);
