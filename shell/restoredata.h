// RestoreData: the record of one temporary setting made inside a call's
// argument list (an option set to a new value, or an element of an option
// collection), kept on the interpreter's restore list until the undo
// instruction after the call gives the old state back.
#pragma once

class Interpreter;
class Value;

class RestoreData {
public:
    // Records a change of `target` (an option, a class, or with `index` the
    // container whose element at `index` changes) whose present state is
    // `current`. The old state kept is a copy of `current`, except for a
    // class changed without an index, whose current object in `interpreter`
    // is kept instead. `restoreWanted`: the target's change hook accepted
    // the change, so undoing it is wanted. Takes one reference each on
    // `target`, the kept state and `index` (those that are not null).
    RestoreData(Value* target, Value* current, Value* index, Interpreter* interpreter,
                bool restoreWanted);
    // Releases the index, the target, then the kept state.
    ~RestoreData();
    RestoreData(const RestoreData&) = delete;
    RestoreData& operator=(const RestoreData&) = delete;

    // Gives the target its old state back when undoing is wanted and the
    // target's change hook accepts it; the setters' answers are not looked
    // at.
    void restore();

    Value* target;
    Value* saved;  // the old state; null for a class that had no current object
    Interpreter* interpreter;
    Value* index;  // null for an option setting
    bool restoreWanted;
    // The undo instruction this record belongs to: the code-list index of
    // its setting instruction's onError target (0x7fffffff when it had
    // none), and the nesting depth of the run that made the setting. An
    // undo instruction takes only its own records, so a call whose settings
    // failed half-way never undoes an enclosing call's.
    int undoAddr;
    int runDepth = 0;
};

// Sets the element `index` of `container` to `v` the way the settings do:
// through the variable for a global or local variable, else the container's
// `setIndValue`. False when the setter refuses.
bool setSettingElement(Value* container, Value* index, Value* v, Interpreter* I);
