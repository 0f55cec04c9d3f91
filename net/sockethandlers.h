// The script class "socket": a plain TCP client that connects to a host and
// port, sends strings, waits for data and collects replies, with optional
// progress functions. Its state lives in the instance fields `socket`,
// `connected`, `host`, `port` and `timeout`. The handlers are bound by name
// in the shell's catalogue.
#pragma once

class Interpreter;
class Value;

// socket([host, port [, timeout]]): sets the fields; the time-out defaults
// to misc.mail_transfer_timeout.
Value* fSocket(int n, Value** arguments, Interpreter* I);
// Connect([wait]): a bounded connect to host:port; with `wait`, Wait after.
Value* fSocket_Connect(int n, Value** arguments, Interpreter* I);
// Disconnect(): closes the connection.
Value* fSocket_Disconnect(int n, Value** arguments, Interpreter* I);
// Wait(): true as soon as data waits to be read, false after `timeout`
// seconds (or at once when the peer has closed).
Value* fSocket_Wait(int n, Value** arguments, Interpreter* I);
// Send(buf [, fsend]): true when every byte went within `timeout` seconds
// of the start, false otherwise.
Value* fSocket_Send(int n, Value** arguments, Interpreter* I);
// SendAndWait(buf [, fsend]): Send, then Wait; false when Send failed.
Value* fSocket_SendAndWait(int n, Value** arguments, Interpreter* I);
// Receive([use_timeout [, frcv]]): what arrives until 6 ms of silence (or
// `timeout` seconds and 6 ms with use_timeout) or the peer's close.
Value* fSocket_Receive(int n, Value** arguments, Interpreter* I);
// SendAndReceive(buf [, fsend] [, frcv]): Send, Wait, then Receive.
Value* fSocket_SendAndReceive(int n, Value** arguments, Interpreter* I);
// ~socket: closes an open connection; the fields stay as they are.
Value* f_Socket(int n, Value** arguments, Interpreter* I);
