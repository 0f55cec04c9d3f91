// The magic that opens a compiled-code file. The compiler recognises such a
// file when a script runs or loads one ("call", "read module") and hands it
// to the reader the shell installs; the file format itself is the shell's
// (shell/vuncodefile.h).
#pragma once

// The magic's prefix; its last character is replaced by the version.
extern const char* const VUN_CODE_PREFIX;

// The magic's length: the prefix's first 5 characters, then the version.
constexpr int kCodeMagicBytes = 6;

// Reads the first 6 bytes of the file open on `fd` and goes back to where it
// was; true when the first 5 equal the first 5 characters of "VUC100", and
// `version` then receives the sixth byte.
bool isVunCodeFile(int fd, char& version);
// The same on the file `path`; false when it cannot be opened.
bool isVunCodeFile(const char* path, char& version);
