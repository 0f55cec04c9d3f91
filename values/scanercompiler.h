// What a scanner asks of the compiler that reads it: the code-generation
// switch (off during look-ahead and first passes), the parse status, the
// message writer that adds the source name and line, and the list of
// constants that keeps the scanner's values alive. The compiler implements
// it; readers without a compiler attach none.
#pragma once

class Value;

class ScanerCompiler {
public:
    virtual ~ScanerCompiler() = default;

    // Whether instructions are being emitted now.
    virtual bool emitting() const = 0;
    virtual void setEmitting(bool on) = 0;
    // Sets the parse status (1: an error whose message was printed).
    virtual void setError(int status) = 0;
    // Writes a finished message (ending in "\n") with the source position.
    virtual void writeError(const char* message) = 0;
    // Keeps `constant` alive for as long as the compiled code (one reference).
    virtual void addConstant(Value* constant) = 0;
};
