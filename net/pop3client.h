// A small POP3 client: log in with USER and PASS, list the messages, fetch
// one (and delete it unless told not to), delete one, and quit. The routines
// on a socket come first, so that tests drive them without an interpreter;
// the handlers of a script class whose instances keep the fields `host`,
// `user`, `password`, `socket` and `connected` follow. The catalogue
// registers no class for them.
//
// Every reply is read whole: a status line counts as positive only when it
// starts with "+OK", multi-line replies are read to their "." line and
// lines starting with ".." lose one ".". Every wait ends at its time-out.
#pragma once

#include <utility>
#include <vector>

#include "base/vunstring.h"

class Interpreter;
class Value;

// The environment setting that names the POP3 port, and its default.
inline constexpr const char* kPop3PortSetting = "VUN_POP3_PORT";
inline constexpr int kDefaultPop3Port = 110;

// Seconds of silence allowed while a message is received, and for the
// replies to DELE and QUIT.
inline constexpr int kPop3RetrieveTimeout = 10;
inline constexpr int kPop3CommandTimeout = 30;

// ---- on a socket -----------------------------------------------------------------

// Connects to `host` at `port` and logs in as `user` with `password`, every
// wait bounded by `timeout` seconds. The connected descriptor, or -1 with
// the message to report in `message`.
int pop3Open(const VunString& host, int port, const VunString& user, const VunString& password,
             int timeout, const char*& message);

// One message of a listing: its number and its last further word.
using Pop3ListItem = std::pair<VunString, VunString>;

// Sends LIST and reads the listing to its "." line within `timeout`
// seconds. False, with no items, when the status is not positive or the
// listing does not end in time.
bool pop3List(int fd, int timeout, std::vector<Pop3ListItem>& items);

// Fetches message `number`: its text as the server sent it (lines with
// their CR LF, the last one included, "." unstuffed, the end mark left
// out). False with the message to report in `message`.
bool pop3Retrieve(int fd, const VunString& number, VunString& text, const char*& message);

// DELE `number`; true when the server answered "+OK" within `timeout`.
bool pop3Delete(int fd, const VunString& number, int timeout);

// QUIT, a wait of up to `timeout` seconds for its reply, a read-side
// shutdown and the close of `fd`.
void pop3Quit(int fd, int timeout);

// ---- handlers of the class --------------------------------------------------------------

Value* fPOP(int n, Value** arguments, Interpreter* I);
Value* f_POP(int n, Value** arguments, Interpreter* I);
Value* fPOP_Connect(int n, Value** arguments, Interpreter* I);
Value* fPOP_List(int n, Value** arguments, Interpreter* I);
Value* fPOP_GetMsg(int n, Value** arguments, Interpreter* I);
Value* fPOP_Delete(int n, Value** arguments, Interpreter* I);
Value* fPOP_Disconnect(int n, Value** arguments, Interpreter* I);
