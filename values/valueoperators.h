// The operator functions: one free function per operator decides in which
// order the two operands' operations are tried, what a null right operand
// gives, when operands are converted to the other's type, and how unlike
// values compare when no operation answers (by the type order). Each takes
// the left operand, the right operand (unused by the unary ones) and the
// interpreter (may be null), and answers a new or shared value, or null
// when the operation is not defined for the operands. Results carry no
// reference for the caller; the shared logical values are answered as they
// are.
#pragma once

class Value;
class Interpreter;

// Arithmetic and logic. A null right operand of add, sub, mul, dv, land
// and lor gives a new null carrying the left operand's type.
Value* add(Value* left, Value* right, Interpreter* I);
Value* sub(Value* left, Value* right, Interpreter* I);
Value* mul(Value* left, Value* right, Interpreter* I);
Value* dv(Value* left, Value* right, Interpreter* I);
Value* land(Value* left, Value* right, Interpreter* I);
Value* lor(Value* left, Value* right, Interpreter* I);
Value* bit_and(Value* left, Value* right, Interpreter* I);
Value* bit_or(Value* left, Value* right, Interpreter* I);
Value* shift_left(Value* left, Value* right, Interpreter* I);
Value* shift_right(Value* left, Value* right, Interpreter* I);

// Comparisons.
Value* eq(Value* left, Value* right, Interpreter* I);
Value* neq(Value* left, Value* right, Interpreter* I);
Value* ls(Value* left, Value* right, Interpreter* I);
Value* gt(Value* left, Value* right, Interpreter* I);
Value* gte(Value* left, Value* right, Interpreter* I);
Value* lse(Value* left, Value* right, Interpreter* I);

// Unary operators (the right operand is not used).
Value* lnot(Value* left, Value* right, Interpreter* I);
Value* bit_not(Value* left, Value* right, Interpreter* I);
Value* uminus(Value* left, Value* right, Interpreter* I);

// Operators whose operands are first resolved through getValue.
Value* append(Value* left, Value* right, Interpreter* I);
Value* match(Value* left, Value* right, Interpreter* I);
Value* nmatch(Value* left, Value* right, Interpreter* I);
Value* pwr(Value* left, Value* right, Interpreter* I);
// The interpreter passes the script's right operand first: `in` asks the
// container (`first`) about the item (`second`); `join` asks `second`.
Value* in(Value* first, Value* second, Interpreter* I);
Value* join(Value* first, Value* second, Interpreter* I);
Value* appendCol(Value* left, Value* right, const char* name, const char* format, Interpreter* I);

// Case comparison of a switch: an array case value tests membership of the
// subject, any other is `eq`.
Value* sw_eq(Value* caseValue, Value* subject, Interpreter* I);

// Yes-or-no forms: true only for a logical answer whose value is not 0;
// without an answer, eql/lsl/gtl fall back to the type order of two typed
// values.
bool eql(Value* left, Value* right, Interpreter* I);
bool lsl(Value* left, Value* right, Interpreter* I);
bool gtl(Value* left, Value* right, Interpreter* I);
bool inl(Value* container, Value* item, Interpreter* I);
