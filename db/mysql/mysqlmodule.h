// The MySQL module of the programs that have the back-end: the client
// library's set-up and the script function ConnectMysql.
#pragma once

class ClassValue;
class IndexedVunObjects;
class Interpreter;
class Value;
class VunString;

// Sets up the MySQL client library once, before any connection (the
// program's client set-up); its clean-up runs at exit.
void mysqlClientInit();

// Defines "_MYSQL_" in `objects`, appends it to `moduleList` (the list of
// compiled-in modules, ',' between names) and registers the built-in
// function ConnectMysql with the class table `classes`. True.
bool registerMySqlModule(IndexedVunObjects& objects, ClassValue** classes, VunString& moduleList);

// ConnectMysql(variable, server, database, user, password [, port]):
// connects, stores a database value in the variable and makes it the
// current database; the shared true, the shared false when the connection
// fails, null after "Invalid params for MYSQLconnect\n".
Value* fMYSQLconnect(int n, Value** arguments, Interpreter* I);
