// Recognising compiled-code files by their magic, before anything reads them.
#pragma once

// Reads the first 6 bytes of the file open on `fd` and goes back to where it
// was; true when the first 5 equal the first 5 characters of "VUC100", and
// `version` then receives the sixth byte.
bool isVunCodeFile(int fd, char& version);
// The same on the file `path`; false when it cannot be opened.
bool isVunCodeFile(const char* path, char& version);
