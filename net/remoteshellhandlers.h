// The script class "vunsocket": the client side of a remote-shell session.
// It opens or resumes a session with a hello, exchanges script values with
// the server as value packets (optionally enciphered), and ends the session
// with a logout or a goodbye. Its state lives in the instance fields
// `socket`, `connected`, `just_resumed`, `encrypted`, `crypt_method`, `key`
// (shown as "***") and `remote_shell_id`. The handlers are bound by name in
// the shell's catalogue; the wire format is net/remoteshell.h.
#pragma once

class Interpreter;
class Value;

Value* fSOCKET(int n, Value** arguments, Interpreter* I);
// ~vunsocket: sends a logout and closes an open session.
Value* f_SOCKET(int n, Value** arguments, Interpreter* I);
// Connect(address, port) and Reconnect(address, port, session).
Value* fSOCKET_Connect(int n, Value** arguments, Interpreter* I);
Value* fSOCKET_Reconnect(int n, Value** arguments, Interpreter* I);
// Disconnect() sends a logout, Goodbye() a goodbye; both close the session.
Value* fSOCKET_Disconnect(int n, Value** arguments, Interpreter* I);
Value* fSOCKET_Goodbye(int n, Value** arguments, Interpreter* I);
// Send(value): the value's packet as one data message.
Value* fSOCKET_Send(int n, Value** arguments, Interpreter* I);
// Receive([t]): the next message; waits without limit, or `t` seconds.
Value* fSOCKET_Receive(int n, Value** arguments, Interpreter* I);
// State(): 0 on a socket error, 1 when nothing waits, 2 when data waits.
Value* fSOCKET_State(int n, Value** arguments, Interpreter* I);
// WaitReceive(var): waits for the next value and stores it in `var`.
Value* fSOCKET_WaitReceive(int n, Value** arguments, Interpreter* I);
Value* fSOCKET_SetEncryptionOn(int n, Value** arguments, Interpreter* I);
Value* fSOCKET_SetEncryptionOff(int n, Value** arguments, Interpreter* I);
