// An FTP client (passive mode only) as the handlers of a script class that
// keeps its connection in instance fields: `host`, `user`, `password`,
// `path` (strings), `socket`, `progressStep` (integers), `connected`,
// `showProgress` (logicals) and `readFilterFunction` (any). The catalogue
// registers no class for them; they are ready to be bound to one.
//
// The free functions below carry the passive-mode transfers; `clear_socket`
// also serves other line-based clients. The control port is the environment
// setting VUN_FTP_PORT (21); the time-out T of the methods is the system
// variable `misc.tcp_transfer_timeout` (30 s), read at each call, and it
// bounds every wait: the greeting, replies, connects and the transfers.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

class Interpreter;
class Value;

// ---- transfers -------------------------------------------------------------------

// A byte buffer of the C heap, so that it can grow in place.
struct FreeBytes {
    void operator()(char* bytes) const { std::free(bytes); }
};
using FtpBytes = std::unique_ptr<char, FreeBytes>;

// Closes `fd`; the result of close.
int close_socket(int fd);

// Drops what the server sent unasked (the reply that closed the previous
// transfer): when `socket` is readable at once, one chunk of at most 10048
// bytes is read within `timeout` seconds and discarded.
void clear_socket(int socket, int timeout);

// Grows `buffer` of `size` bytes by `add` bytes, keeping its content;
// `size` becomes the new size. False (buffer and size unchanged) when the
// memory is not there.
bool increase_buffer(FtpBytes& buffer, size_t& size, size_t add);

// Opens a passive data connection to the control connection's peer (only
// the port comes from the server's answer) and sends `command`. The data
// socket, or 0 after a message.
int prepare_ftp_server_for_data(int socket, const char* command, int timeout);

// Downloads the data of `command` into a new buffer with a NUL after the
// data; `length` receives the byte count. With `progress`, a line
// "`command` <bytes>  received" goes to the session output whenever more
// than `step` bytes came since the last one. Null after a message. The
// buffer grows geometrically; every wait lasts at most `timeout` seconds.
FtpBytes send_command_and_get_ftp_result(int socket, const char* command, int& length,
                                         bool progress, int step, int timeout);

// Downloads the data of `command` into the local file `path` (made with
// mode 0644, emptied when present). True, or false after a message.
bool send_command_and_save_ftp_result(int socket, const char* command, const char* path,
                                      int timeout);

// Uploads `length` bytes of `data` for `command` (zero bytes make an empty
// remote file). True, or false after a message.
bool send_command_and_buffer_then(int socket, const char* command, const char* data, int length,
                                  int timeout);

// Uploads the local file `path` for `command`; an empty or unreadable file
// is refused with "Cannot read local file\n" before anything is sent.
bool send_command_and_file_then(int socket, const char* command, const char* path, int timeout);

// ---- the class handlers ------------------------------------------------------------
// Each takes the argument count, the arguments and the interpreter, and
// works on the receiving instance. Every method but the constructor, the
// destructor, Connect and PutBlob first needs `connected` ("Not connected
// to the server\n" otherwise); an argument holding a CR or LF byte fails
// the call with "CR or LF in a protocol argument\n" before it is sent.

// Constructor: host, user, password [, path]. The void value.
Value* fFTP(int n, Value** arguments, Interpreter* I);
// Destructor: quits a connection that is still open. The void value.
Value* f_FTP(int n, Value** arguments, Interpreter* I);
// USER, PASS, TYPE I, then CWD when `path` is set: true, Cd's result, or 0.
Value* fFTP_Connect(int n, Value** arguments, Interpreter* I);
// CWD: true when the reply holds "250".
Value* fFTP_Cd(int n, Value** arguments, Interpreter* I);
// PWD: the quoted directory and the text after it, or "".
Value* fFTP_CurrentDir(int n, Value** arguments, Interpreter* I);
// MKD: true for code 257.
Value* fFTP_MakeDir(int n, Value** arguments, Interpreter* I);
// RMD: true for code 250.
Value* fFTP_Remove(int n, Value** arguments, Interpreter* I);
// DELE: true for code 250.
Value* fFTP_DeleteFile(int n, Value** arguments, Interpreter* I);
// LIST: the listing up to its first NUL byte.
Value* fFTP_List(int n, Value** arguments, Interpreter* I);
// RETR into a string of exactly the bytes received, or 0.
Value* fFTP_GetFile(int n, Value** arguments, Interpreter* I);
// RETR remote [into local]: true or false.
Value* fFTP_GetFileAndSave(int n, Value** arguments, Interpreter* I);
// STOR local [as remote]: true or false.
Value* fFTP_PutFile(int n, Value** arguments, Interpreter* I);
// GetFile passed through `readFilterFunction` when that holds a function.
Value* fFtpServer_Read(int n, Value** arguments, Interpreter* I);
// STOR of a value's text, or of its packet when a third argument that is
// not void is given. The void value, or 0 after "can not upload file\n".
Value* fFtpServer_Write(int n, Value** arguments, Interpreter* I);
// Always false.
Value* fFTP_PutBlob(int n, Value** arguments, Interpreter* I);
// QUIT and close: true, or 0.
Value* fFTP_Disconnect(int n, Value** arguments, Interpreter* I);
