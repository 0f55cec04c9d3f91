// The MySQL module of the programs that have the back-end: the client
// library's set-up and the script function ConnectMysql.
#pragma once

class Interpreter;
class Value;
class VUNShell;

// Sets up the MySQL client library once, before any connection (the
// program's client set-up); its clean-up runs at exit.
void mysqlClientInit();

// Defines "_MYSQL_", adds it to the shell's list of compiled-in modules and
// registers the built-in function ConnectMysql. True.
bool InitMySqlModule(VUNShell* shell);

// ConnectMysql(variable, server, database, user, password [, port]):
// connects, stores a database value in the variable and makes it the
// current database; the shared true, the shared false when the connection
// fails, null after "Invalid params for MYSQLconnect\n".
Value* fMYSQLconnect(int n, Value** arguments, Interpreter* I);
