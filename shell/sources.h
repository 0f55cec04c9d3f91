// The texts compiled in a session: `Source` (one text with its name) and the
// shell's list of them, `Sources`. Instructions point at their source for
// file names and source lines in messages, so a source stays as long as
// the list that holds it.
#pragma once

#include <unordered_set>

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

// The shell's list of sources (room 50, grows by 50), in the order they
// were inserted, so that a source's position (which compiled-code files
// write) does not depend on where the allocator put it. Each record is kept
// once: inserting the same record again is refused (-1). The list owns its
// records: `FreeItem` and the destructor free the text and the record.
class Sources : public TCollection {
public:
    Sources();
    ~Sources() override;

    // Inserts `p` at `i` unless the list holds it already (-1 then, as for a
    // position outside 0 .. count); O(1) besides moving the items after `i`.
    int InsertAt(int i, void* p) override;
    void Delete(int i) override;
    void FreeItem(void* item) override;

private:
    std::unordered_set<const void*> members_;
};
