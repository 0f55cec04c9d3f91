// The messages of operations that fail because their operands do not fit.
// Each writes one message through the error writer, showing the operands in
// script-like form, releases the operands it was given (the table of each
// says which) and returns false, so that a handler fails in one statement.
#pragma once

class Value;

// "type mismatch in: %s%s\n"; releases the operand.
bool UnaryOpError(const char* op, Value* operand);
// "type mismatch in: %s %s %s\n"; releases both.
bool BinaryOpError(const char* op, Value* left, Value* right);
// The target shown by name; releases both.
bool BinaryOpAssignError(const char* op, Value* target, Value* value);
// "type mismatch in: %s[%s] %s %s\n"; releases container, index and value.
bool OpAssignIndexError(const char* op, Value* container, Value* index, Value* value);
// As above with an index list; releases container and value only.
bool OpAssignMulIndexError(const char* op, Value* container, int n, Value** indexes, Value* value);
// "type mismatch in: %s::%s %s %s\n"; releases object, attribute and value.
bool OpAssignAttError(const char* op, Value* object, Value* attribute, Value* value);
// "bad index expression: %s[%s]\n"; releases container and index.
bool GetIndexError(Value* container, Value* index);
// Releases the indexes (last first), then the container.
bool GetMulIndexError(Value* container, int n, Value** indexes);
// "wrong assignment: %s[%s]=%s\n"; releases container, index and value.
bool SetIndexError(Value* container, Value* index, Value* value);
// Releases container, value, then the indexes (last first).
bool SetMulIndexError(Value* container, int n, Value** indexes, Value* value);
// "wrong assignment to temporary or constant object: ..."; releases all three.
bool SetTempIndexError(Value* container, Value* index, Value* value);
// "error in: delete %s[%s]\n"; releases container and index.
bool DeleteIndexError(Value* container, Value* index);
// Releases the container only.
bool DeleteMulIndexError(Value* container, int n, Value** indexes);
// "wrong assignment: ..." naming a variable with its declared type.
bool AssignError(Value* target, Value* value);
// "error while running: %s(%s)\n"; releases the operand.
bool InlineError(const char* name, Value* operand);
