// The "http://" reader of the read command: one request without protocol
// version on a new connection, and every byte the server sends until it
// closes or stays silent for the transfer time-out, kept unchanged. Also
// the two handlers of a script class that reads through it (not registered
// in the catalogue).
#pragma once

#include "base/vunstring.h"

class Interpreter;
class Value;

// Fetches `url` ("http://host[:port][/path]", port 80 when none) into
// `reply` (emptied first). False after a message.
bool httpGetUrl(const VunString& url, VunString& reply);

// Fetches `url` into `localPath`, created or emptied with mode 0600 and
// never through a symbolic link; reports "'%d' bytes loaded from '%s'\n"
// as information. False after a message.
bool httpGetFile(const VunString& url, const char* localPath);

// Closes `socket`; false after "error while closing socket\n".
bool cls_socket(int socket);

// Constructor of the class: stores its one string argument in the field
// `host`. The interpreter's void value, or null after a message.
Value* fHttpServer(int n, Value** arguments, Interpreter* I);
// Reads the address the field `host` and the argument make (through the
// field `queryFunction` when it holds a function) and passes the reply
// through `readFilterFunction` when that holds one; else a string value.
Value* fHttpServer_Read(int n, Value** arguments, Interpreter* I);
