// The texts compiled in a session: `Source` (one text with its name) and the
// shell's list of them, `Sources`. Instructions point at their source for
// file names and source lines in messages, so a source stays as long as
// the list that holds it.
#pragma once

#include "base/collect.h"
#include "base/vunstring.h"

// One compiled text: a NUL-terminated byte block from the C allocator that
// the record owns (null for a source known only by name, as compiled-code
// files give them), and its name: the script path as given, "stdin" for
// command strings, standard input and typed lines, "subst" for statements
// made by "$" substitution.
class Source {
public:
    // Takes over `ownedText` (from malloc, or null).
    Source(char* ownedText, const VunString& name) : text(ownedText), name(name) {}
    // A source holding its own copy of `text` (null gives none).
    static Source* copyOf(const char* text, const VunString& name);
    ~Source();
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    char* text;
    VunString name;
};

// The shell's list of sources (room 50, grows by 50). Each record is kept
// once: inserting the same record again is refused (-1). The order carries
// no meaning. The list owns its records: `FreeItem` and the destructor
// free the text and the record.
class Sources : public TCollection {
public:
    Sources();
    ~Sources() override;

    void FreeItem(void* item) override;
};
