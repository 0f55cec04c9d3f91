// FolderValue (type 'F'): a namespace of named objects. A folder owns an
// object table and knows its enclosing folder, so a name is found in a
// folder and then in the folders around it; dotted names walk folders.
#pragma once

#include "values/vunobjectvalue.h"

class IndexedVunObjects;

class FolderValue : public VunObjectValue {
public:
    // A folder with a new, empty table of its own; one reference on
    // `parent` when given. Until an insertion sets it, `owner` is the root
    // folder's table.
    FolderValue(const char* name, FolderValue* parent, bool inList);
    // An unlisted folder without parent over an existing `table` (not
    // owned: the shell's root folder over the global table).
    FolderValue(const char* name, IndexedVunObjects* table, IndexedVunObjects* owner);
    // Releases the parent, deletes an owned table (and with it every object
    // in it) or gives a shown one back to its holder, then the named-object
    // part.
    ~FolderValue() override;

    // The first object named `name` in this folder's table or an enclosing
    // one's (a dotted name from the root folder); null when none.
    VunObjectValue* getObj(const char* name);

    // A string index names an object of this folder's table: its value with
    // one reference added; null when absent or not a string.
    Value* At(Value* index, Interpreter* I) override;
    Value* At(int n, Value** indexes, Interpreter* I) override;
    using Value::At;
    // A string index is a variable name or dotted path assigned `v`'s value
    // through the folder's table; a non-string index answers false.
    bool setIndValue(Value* index, Value* v, Interpreter* I) override;
    bool setIndValue(int n, Value** indexes, Value* v, Interpreter* I) override;
    // The names of every entry of the table's list (wildcard `pattern` when
    // not empty), as a new string array.
    Value* Name(const char* pattern, bool flag, Interpreter* I) override;
    // Only another folder: this folder gives up its own table and shows the
    // other folder's, holding one reference on the folder that owns it
    // (so assigning the same folder twice, or through a third folder, keeps
    // one owner and frees nothing still shown).
    bool setValue(Value* other, Interpreter* I) override;
    // The enclosing folders' names, outermost first, each followed by "/",
    // then this folder's name.
    VunString asString(const char* format, const char* format2) override;
    bool isTextWritable() override;
    bool showInList() override;

    // Drops the reference that each folder of this folder's table holds on
    // this folder as its parent. A parent and its subfolders hold each
    // other (the table holds the child, the child its parent); the owning
    // table calls this before its last release of the folder so that the
    // two can die.
    void dropChildLinks();

    // ---- fields, in order ----
    bool inList;                    // shows in object lists
    FolderValue* parent = nullptr;  // enclosing folder, one reference
    IndexedVunObjects* table;       // the folder's object table

private:
    // Deletes an owned table, or gives a shown one back to its holder (the
    // table's owner folder and its objects' folder become the holder
    // again) and releases the holder; leaves no table.
    void giveUpTable();

    bool ownsTable_;                      // the table is deleted with the folder
    FolderValue* tableHolder_ = nullptr;  // owner of a shown table, one reference
};
