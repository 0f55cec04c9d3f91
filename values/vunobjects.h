// The object tables. VunObjects is the plain table: named objects in
// insertion order, found by scanning for the first exact name (the
// compiler's scopes). IndexedVunObjects is the table of a folder: the same
// list plus a name index, the folder that owns the table and the slots of
// variables. The list owns one reference on each object; removal by name
// only drops the index entry, so an object lives until its table dies.
#pragma once

#include "base/collect.h"
#include "containers/btree.h"
#include "values/vunobjectvalue.h"

class VUNShell;
class FolderValue;
class VariableValue;
class StringArray;

template <>
struct BTreeKeyOf<VunObjectValue*> {
    static const char* name(VunObjectValue* const& object) { return object->name.cs(); }
};

class VunObjects : public TCollection {
public:
    // Room for 100 objects, growing by 100.
    VunObjects(VUNShell* shell, bool local);
    // Frees only the list storage: the owner of a plain table releases its
    // objects first (FreeAll).
    ~VunObjects() override;

    // ---- overrides of TCollection ----
    // Appends the object with one reference, the shell's registration mask
    // ORed into its flags; the position.
    int Insert(void* object) override;
    // Removes the entry at `position` without releasing it.
    void Delete(int position) override;
    void* KeyOf(void* item) override;
    int Compare(void* key1, void* key2) override;
    // The release idiom.
    void FreeItem(void* item) override;

    // ---- added operations ----
    // Removes the first entry named `name` (not released).
    virtual void Delete(const char* name);
    // The object at a 0-based list position; null outside.
    virtual VunObjectValue* atObj(int position);
    // The first object named `name`; `up` is ignored here. No reference.
    virtual VunObjectValue* atObj(const char* name, bool up);
    // Delete(name) when the name is found.
    virtual void removeFromList(const char* name);
    // Deletion by the user; false when refused or absent.
    virtual bool remove(const char* name, Interpreter* I, int unused);
    // Makes whatever the table answers for but has not made yet; a plain
    // table has nothing waiting. Every walk over a whole table that can
    // meet built-ins calls it first.
    virtual void complete() {}
    // Renaming by path, of a named object onto another, of a variable onto
    // another variable.
    virtual bool rename(const char* oldName, const char* newName, Interpreter* I);
    virtual bool rename(VunObjectValue* object, VunObjectValue* target, Interpreter* I);
    virtual bool rename(VariableValue* variable, VariableValue* target, Interpreter* I);

    // The object of a dotted path (every part but the last a folder), from
    // the root or the current folder; a plain name in this table. Null on
    // any miss.
    VunObjectValue* existObject(const char* path, bool fromRoot);
    // Makes the folders of `path` but its last part as needed (from the root
    // or the current folder); `table` receives the table of the last part
    // and `last` that part. False after "assertion failed: 'folder
    // creation'\n" when a part is something other than a folder.
    bool create_folders(const char* path, VunString& last, VunObjects*& table, bool fromRoot);

    // The value of a dotted path: the first part an object of this table,
    // each further part an index by name. Borrowed (no reference).
    Value* atVar(const char* path);
    // The object `name` indexed in turn by the `n` texts of `parts`; null
    // when n is 0. The result carries one reference.
    Value* atVar(const char* name, int n, VunString* parts);
    // As atVar(path), also handing back the first object and the further
    // parts (their count in `n`; `parts` has room for every part of the
    // path, or is null when they are not wanted).
    Value* atVar(const char* path, Value*& object, int& n, VunString* parts);

    // A new global variable `name` holding `v` (the shared untyped value
    // when null), inserted without checking the name.
    VunObjectValue* addVariable(const char* name, Interpreter* I, Value* v);
    // The object `name` of this table; a new global variable holding a new
    // untyped value when absent.
    VunObjectValue* getAddVariable(const char* name);
    // Assigns `v` to the variable of a dotted path, making folders and the
    // variable as needed; the variable, or null after a message.
    VunObjectValue* addUpdateVariable(Interpreter* I, const char* name, Value* v, bool unused,
                                      bool unprotect, bool fromRoot);
    // The innermost running function's local of that name when there is
    // one, else addUpdateVariable.
    Value* addUpdateVariableLocal(Interpreter* I, const char* name, Value* v, bool unused,
                                  bool unprotect, bool fromRoot);
    // The local of the running functions, innermost first, else the
    // variable `name` of this table; null when neither.
    Value* getVariable(const char* name, Interpreter* I);
    // Whether `name` is free for a new object; an unbound variable of that
    // name is taken out of the way.
    bool checkObject(const char* name);

    // "short name" + 1, 2, ...: the first name this table does not hold;
    // "" when the type has no class.
    VunString getDefObjName(VType type);
    bool is_protected_name(const char* name);
    // Inserts a new alias `name` with the replacement `text`.
    void add_define(const VunString& name, const VunString& text);

    VUNShell* shell;  // the shell the table belongs to
    bool local;       // a compiler scope table

protected:
    // The table where dotted paths start: the root or the current folder's
    // (this table when the shell has no such folder).
    VunObjects* startTable(bool fromRoot, FolderValue*& folder);
};

// Objects a table answers for before they exist: the built-in catalogue
// makes a callable when its name is first looked up, and everything still
// waiting when the table is first walked as a whole. Whatever it makes is
// placed in the table's list where registering it at start would have put
// it, so lists and listings keep their order.
class PendingObjects {
public:
    virtual ~PendingObjects() = default;
    // Makes the waiting objects named `name` of `table` (inserted into it);
    // true when one was made.
    virtual bool makeNamed(IndexedVunObjects& table, const char* name) = 0;
    // Makes every object of `table` still waiting.
    virtual void makeAll(IndexedVunObjects& table) = 0;
    // `table` goes: nothing more is made for it.
    virtual void tableGone(IndexedVunObjects& table) = 0;
};

class IndexedVunObjects : public VunObjects {
public:
    // The global table: owned by the root folder once the shell sets it.
    explicit IndexedVunObjects(VUNShell* shell);
    // The table of `folder`.
    IndexedVunObjects(VUNShell* shell, FolderValue* folder);
    // Deletes the index, releases the objects (modules last), then `links`.
    ~IndexedVunObjects() override;

    // VunObjects::Insert, then owner and folder set, the mask cleared, the
    // name indexed (a plural entry too when the object asks for one) and
    // the object linked into its class's chain. False when the index holds
    // the name already.
    int Insert(void* object) override;
    // Index-only removals.
    void Delete(int position) override;
    void Delete(const char* name) override;
    VunObjectValue* atObj(int position) override;
    // The index, then with `up` the enclosing folders' indexes.
    VunObjectValue* atObj(const char* name, bool up) override;

    // Appends `v` to `links`, records the slot in the variable; the slot.
    int storeLink(VariableValue* v);
    // Makes every object `pending` still holds back for this table.
    void complete() override {
        if (pending != nullptr) pending->makeAll(*this);
    }
    // Moves the entries from list position `from` to the end (objects just
    // inserted) to `position`, and takes them out of their classes'
    // current-object chains: an object made late must not become its
    // class's current object, which it would not have been when made at
    // start.
    void placeLate(int from, int position);
    // Registers the built-in catalogue into this (the shell's global) table:
    // reserved words, classes, settings, functions, commands and modules, in
    // that order. `programArgs` and `scriptArgs` become `shell.vunArgs` and
    // `shell.scriptArgs` (copied; null gives an empty array). Defined with
    // the catalogue in the shell.
    void addDefObjects(StringArray* programArgs, StringArray* scriptArgs);

    FolderValue* ownerFolder;                    // the folder whose table this is
    TCollection* links;                          // variable slots; no references
    BTree<const char*, VunObjectValue*>* index;  // the name index
    // What the table answers for but has not made yet; null when nothing
    // waits (not owned).
    PendingObjects* pending = nullptr;

private:
    // The index entry of `name`, made first when it is still waiting.
    VunObjectValue* findNamed(const char* name);
    // The object's name with the first character upper-cased, filed when
    // the index takes it.
    void addPlural(VunObjectValue* object);
    // At the shell's end: every variable that holds a value holds a fresh
    // untyped one instead, which frees a value holding a pointer to its
    // own variable.
    void emptyVariables();
};

// The part after the last "." (the whole text when it has none or its only
// "." comes first).
VunString getVarName(const char* text);

// The text of the string attribute "format" of the class of `type` (of
// `v`'s type code) in the class table of `I`'s shell (the running one when
// null); null when absent. The text stays owned by the attribute.
const char* getPtrToClassFormat(VType type, Interpreter* I);
const char* getPtrToClassFormat(Value* v, Interpreter* I);

// The change handler of `randomSeed`: the next random draw reseeds. Null.
Value* InitRandomSeedOnChange(int n, Value** arguments, Interpreter* I);
