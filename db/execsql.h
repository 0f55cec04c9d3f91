// The script function ExecSql.
#pragma once

class Interpreter;
class Value;

// ExecSql(text [, runInThread] [, db]) and ExecSql(text, function [, db]):
// runs `text` on `db` or the current database with the recorded "$"
// references as typed parameters. A statement with rows gives a query
// table, or with a function calls it once per record (a row query table as
// its argument) and gives the void value; other statements give the void
// value. Null after the server's error text or a message.
Value* fExecSQL(int n, Value** arguments, Interpreter* I);
