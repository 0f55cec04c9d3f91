// The built-ins that reach the process and the shell rather than a
// container: elapsed time, the environment, shell commands, the version
// record, "$" substitution on demand, help texts, raised script errors,
// identifiers of live values and date arithmetic by a named part.
#pragma once

class Interpreter;
class Value;

// Time(): whole seconds since the program started, a new integer.
Value* fTime(int n, Value** arguments, Interpreter* I);
// Time(string): the same span as "hh:mm:ss".
Value* fTimeS(int n, Value** arguments, Interpreter* I);
// Getenv(name): the variable's value, the null string when it is not set.
Value* fGetenv(int n, Value** arguments, Interpreter* I);
// Existenv(name): the shared true when the variable is set, else false.
Value* fExistsenv(int n, Value** arguments, Interpreter* I);
// Putenv('name=value'): hands the text to the process environment; the
// shared true, false when that fails.
Value* fPutenv(int n, Value** arguments, Interpreter* I);
// Putenv(name, value): the name, "=" and the value's text, as fPutenv.
Value* fPutenv_ss(int n, Value** arguments, Interpreter* I);
// Unix(command [, redirectStderr]): runs the command, "$" names expanded
// outside single quotes, and answers its output as a new string (an empty
// one marked not to be shown); its wait status goes to "out.exitCode".
Value* fUnix(int n, Value** arguments, Interpreter* I);
// Version(): a collection Number, Build, Date, Platform, Features.
Value* fVersion(int n, Value** arguments, Interpreter* I);
// Eval(text): the text with every "$" substitution made, single quotes
// included, as a new string.
Value* fEval(int n, Value** arguments, Interpreter* I);
// Help(x): the help text of a built-in function (a string names the
// object); anything else fails with the no-help message.
Value* fHelp(int n, Value** arguments, Interpreter* I);
// RaiseError([message]): reports the message as a script error and sets
// the error flag, so the error action follows; the untyped empty value.
Value* fRaiseError(int n, Value** arguments, Interpreter* I);
// Object2ID(x): a new string that names the value while it lives.
Value* fObject2ID(int n, Value** arguments, Interpreter* I);
// ID2Object(id): the live value the identifier names, itself; a text that
// names none fails with "wrong '<id>' address".
Value* fID2Object(int n, Value** arguments, Interpreter* I);
// DatePart(date, part): the year, month, day, hour, minute or second.
Value* fDatePart(int n, Value** arguments, Interpreter* I);
// DateAdd(date, amount, part): a new date, the amount added in the part.
Value* fDateAdd(int n, Value** arguments, Interpreter* I);
// DateDiff(from, to, part): to minus from in the part, a new integer.
Value* fDateDiff(int n, Value** arguments, Interpreter* I);
