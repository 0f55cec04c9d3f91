// The built-ins through which a script reads its own command-line arguments
// and asks its user questions on the terminal.
#pragma once

class Interpreter;
class Value;
class VunString;
template <class V>
class VunStringHash;

// Empties `parsed` and enters the `n` arguments at `args` as names with
// values: leading dashes are skipped (an argument of dashes only, or empty,
// is passed over); the text before the first "=" is the name and the rest
// the value, or the whole text the name and "yes" the value. A name given
// twice stops the parse with false, the first value kept and nothing after
// the repeated argument entered.
bool parseScriptArgs(int n, const VunString* args, VunStringHash<VunString>& parsed);

// GetArg(name), GetArg(name, default), GetArg(name, class): the value of a
// named script argument, read as the default's kind or the class's type.
Value* fGetArg(int n, Value** arguments, Interpreter* I);
// ParseArgs(short letters, long names): stores shell.options and shell.args
// from the script arguments; true, or false (nothing stored) on an option
// that was not declared.
Value* fParseArgs(int n, Value** arguments, Interpreter* I);
// Ask(question, ...): asks on the terminal through the line editor and
// converts the answer by the kind of the default.
Value* fAsk(int n, Value** arguments, Interpreter* I);
