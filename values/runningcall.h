// The callable now running, and the reports of faulty arguments that name
// it: shared by the built-in handlers and by the value classes whose methods
// check their own arguments, so that equal faults read the same.
#pragma once

class Interpreter;
class Value;

// The callable now running, as a value (no reference added); null when
// none runs or no shell is installed.
Value* callableNowRunning(Interpreter* I);

// Reports "wrong arguments in '<name>'" through the script error writer;
// with an empty (or null) `name` the name of the callable now running,
// and nothing when none runs or its name is empty. Always null, so that a
// handler reports and fails in one statement.
Value* wrarer(const char* name);

// Reports "can not convert '<full type of v>' to '<running callable>'"
// through the script error writer; 0.
int wrcnver(Value* v);
// Reports "out of memory in '<name>'" through the script error writer; 0.
int wrmemer(const char* name);
