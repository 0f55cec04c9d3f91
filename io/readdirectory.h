// The listing of one folder as a script string array, for the file class
// and the shell's name completion.
#pragma once

class Interpreter;
class SarrayValue;
class VunString;

// A new string array (no reference held yet) of the names of the entries of
// `dir` that match the wildcard `mask` (`check_wildcard`), in the order the
// system lists them, without "." and "..". The folder opened is `dir` itself
// when it is one character long, else `dir` followed by "/". When it cannot
// be opened, "dir not found" goes through the running interpreter's error
// writer and the answer is null.
SarrayValue* ReadDirectory(const VunString& dir, const VunString& mask, Interpreter* interpreter);
