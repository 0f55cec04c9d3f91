// SelectionValue: the script type selection (type 'y'), a view of part of a
// container: the container and the index operations not yet applied to it.
// Reading a selection resolves a fresh copy of the selected data, assigning
// to it writes through into the container, deleting it removes the selected
// part. Comparisons of an array with one value, `in` of two arrays and
// `Filter` answer selections; the interpreter makes one for an indexed
// assignment target and for an index that is not a position or a name.
// Successive indexes on one container combine by the index-set algebra
// (`andIndex`, `orIndex`, `invert`, in indexsets.cpp).
#pragma once

#include "values/values.h"

class SelectionValue : public Value {
public:
    // Kinds of level: an index value, or a separator that makes the next
    // index start the container's next dimension.
    enum SliceType { SliceIndex = 0, SliceSeparator = 1 };
    static constexpr int kMaxLevels = 5;
    static constexpr int kMaxIterations = 10;

    // A selection of `container` by one level (`kind`, `index`). A variable
    // container is replaced by its value, after the variable is unlinked
    // unless the value carries 0x20 or 0x200000, so that writing through the
    // selection changes only that variable's value; a table column is
    // replaced by its table. The container gets one reference and flag 0x20;
    // flags 0x40 and 0x80 are added to `flags`.
    SelectionValue(Value* container, int kind, Value* index, unsigned flags,
                   Interpreter* I = nullptr);
    // A selection of `container` without a level (the copy of one).
    SelectionValue(Value* container, unsigned flags);
    ~SelectionValue() override;

    Value* container() const { return container_; }
    int levelCount() const { return levelCount_; }
    // The index of level `k` (null for a separator).
    Value* levelIndex(int k) const { return levels_[k].index; }
    // Appends the level (`kind`, `index`), taking a reference on the index;
    // a separator as the very first level is not recorded. A sixth level is
    // refused with a message (false).
    bool updateSlice(int kind, Value* index);
    // Folds the levels into one index value per dimension of the container
    // (`values`, room for five, each filled entry with one reference);
    // `count` receives the number of dimensions used minus one. Successive
    // indexes on one dimension combine by `andIndex`. False (nothing held)
    // when an index does not combine, a range is unusable or the levels name
    // more dimensions than the container has.
    bool makeIndex(Value** values, int& count);
    // The one index the selection folds into (a selection made by comparing
    // an array gives its mask), held for the caller, so that another
    // one-index container can be read, assigned or deleted through it;
    // empty when the levels fold into more than one index, into a selection
    // or not at all.
    ValueRef foldedIndex();
    // Turns the selection into that of the other elements of its container:
    // an integer array or a range becomes the positions it does not hold, a
    // mask is inverted. Only one-level selections; false for anything else.
    bool invert();
    // The resolved data with one reference for the caller (`I` null: the
    // running interpreter); null when it does not resolve.
    Value* resolve_selection(Interpreter* I);

    // The selected data as a new value (count 0): a copy of the container
    // without a level; a null of the container's type for the empty
    // selection (range 0:-1); else the container read through the folded
    // index. Null when the index does not apply.
    virtual Value* MakeCopy(Interpreter* I);
    // Removes the selected part from the container; afterwards the
    // selection selects nothing. The container's answer.
    virtual bool deleteSlice();
    // Makes the selection select nothing: one level, an all-false one-bit
    // logical array of the container's element count.
    void clear();

    bool isSimple() override;
    bool needToCopy() override;
    // The resolved data with flag 0x80, else copySelection (a null for the
    // empty selection either way).
    Value* makeCopy() override;
    // A new selection (count 0) of the same container with copies of every
    // level's index; the flags 0x40 and 0x80 set.
    SelectionValue* copySelection();
    // Level 0 'y'; level k the container's type at k - 1.
    VType getType(int level) override;
    // The size of the resolved data; 0 when it does not resolve.
    int size(int dimension, int part) override;
    bool set_at(int index, Value* v) override;
    // "from" and "to" on a selection by a range: the range's bounds. Any
    // other index extends the selection (a separator first when it starts
    // the container's next dimension) and gives it back, one reference added.
    Value* At(Value* index, Interpreter* I) override;
    // Several indexes at once read the resolved data (s[2, "x"] is what
    // the selected rows give for [2, "x"]); no value when it does not
    // resolve.
    Value* At(int n, Value** indexes, Interpreter* I) override;
    // Writes `v` through the selection extended by `index` (one index) or
    // by the `n` indexes (as plain levels); the levels are removed again.
    bool setIndValue(Value* index, Value* v, Interpreter* I) override;
    bool setIndValue(int n, Value** indexes, Value* v, Interpreter* I) override;
    // Deletes from the container what the selection extended by `index`
    // (or by the `n` indexes, as `setIndValue` adds them) selects: x[sel][k]
    // is the k-th selected element. The levels are removed again; the
    // container's answer.
    bool deleteIndValue(Value* index) override;
    bool deleteIndValue(int n, Value** indexes) override;
    Value* getValue(Interpreter* I) override;
    // Writes `v` through the selection into the container; on failure the
    // message "can not assign '%s' to '%s %s'\n" and false.
    bool setValue(Value* v, Interpreter* I) override;
    Value* eq(Value* x) override;
    Value* neq(Value* x) override;
    Value* gte(Value* x) override;
    Value* lse(Value* x) override;
    Value* ls(Value* x) override;
    Value* gt(Value* x) override;
    // A selection by a mask: a new selection by the inverted mask.
    Value* nnot() override;
    // The complement (`invert`) of this selection, or of a copy when shared.
    Value* bit_nnot() override;
    // Two selections of one container: a new selection by `andIndex` /
    // `orIndex` of their first levels; anything else gives no value.
    Value* land(Value* x) override;
    Value* lor(Value* x) override;
    // The operation on the resolved data, written back through the
    // selection; the selection itself, or no value when it does not resolve.
    Value* addAssign(Value* x, Interpreter* I) override;
    Value* subAssign(Value* x, Interpreter* I) override;
    Value* mulAssign(Value* x, Interpreter* I) override;
    Value* divAssign(Value* x, Interpreter* I) override;
    Value* appendAssign(Value* x, bool replace, Interpreter* I) override;
    Value* getFirstItem(Interpreter* I) override;
    Value* getNextItem(Interpreter* I) override;
    Value* getCurrentItem(Interpreter* I) override;
    int getCurrentIndex() override;
    int outerLoopIndex(int levelsOut) override;
    Value* outerLoopItem(int levelsOut, Interpreter* I) override;
    void upLevel() override;
    Value* asStringValue(Interpreter* I) override;
    Value* asIntValue(Interpreter* I) override;
    Value* asRealValue(Interpreter* I) override;
    // A range level: true when its end is not below its start; a logical
    // mask: true when a bit is set; else the resolved data's answer.
    Value* asLogicalValue(Interpreter* I) override;
    Value* asCollectionValue(Interpreter* I) override;
    Value* asDateValue(Interpreter* I) override;
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    bool isBinWritable() override;
    bool showExtraInList() override;
    // The resolved data's text; "selection(" and the container's class name
    // and ")" when it does not resolve.
    VunString asString(const char* format, const char* format2) override;
    void print() override;
    void show(const char* name, const char* format, const char* format2, bool header) override;
    bool write(VunOut& out, const char* name, const char* format, const char* format2, bool header,
               RWStyle style) override;

private:
    struct Level {
        int kind = SliceIndex;
        Value* index = nullptr;  // held with one reference; null for a separator
    };

    // Takes `container` as the viewed value (see the constructor).
    void attach(Value* container, Interpreter* I);
    // Adds `index` as the next level, after a separator when it starts the
    // container's next dimension; the number of levels added (0: refused).
    int addByDimension(Value* index);
    // Adds one index by `addByDimension`, or `n` indexes as plain levels;
    // the number of levels added (0: refused with a message).
    int addLevels(int n, Value** indexes);
    // Removes the last `n` levels, releasing their indexes.
    void dropLevels(int n);
    // The item at the 0-based `position` of what the selection picks, read
    // from the container now (so that a store through the selection is
    // seen), with one reference; the item of the iterated copy `data` for
    // a container of more than one index.
    Value* itemNow(Value* data, int position, Interpreter* I);
    // Selection of this container by `index` (a new value, count 0).
    Value* sameContainer(Value* index);
    // This selection, or a copy of it when something else holds it.
    SelectionValue* ownOrCopy();
    // Writes back the in-place operation `op` of the resolved data.
    Value* assignResolved(Value* x, Interpreter* I, Value* (Value::*op)(Value*, Interpreter*));
    // The empty selection: a first level holding the range 0:-1.
    bool isEmptySelection() const;
    // The resolved data held with one reference, null when it does not
    // resolve (`I` or the running interpreter).
    ValueRef resolved(Interpreter* I);
    // Applies the operator `op` of the resolved data to `x`.
    Value* onResolved(Value* x, Value* (Value::*op)(Value*));
    // The range of level 0, null when level 0 holds something else.
    RangeValue* firstRange() const;
    // Level 0's index becomes `index` (a new value, count 0).
    void replaceFirstIndex(Value* index);

    Value* container_ = nullptr;
    int levelCount_ = 0;
    Level levels_[kMaxLevels];
    int iterDepth_ = 0;
    Value* iterStack_[kMaxIterations] = {};
};

// A selection of `value` by the level (`kind`, `index`): a new selection
// when `value` is not one; otherwise that selection (a copy when shared)
// extended by the level, after a separator when its last level holds a
// position or a name and `kind` is an index.
Value* newSelectionValue(Value* value, int kind, Value* index, unsigned flags);

// The index that picks, out of what `previous` selects, what `next` picks
// (a new value, count 0): a range with a position, range, integer array or
// mask; an integer array with a position, integer array or mask; a mask
// with a position, range, integer array or mask; a name gives its position
// in `container`. No previous: a copy of `next`. Other pairs: null.
Value* andIndex(Value* previous, Value* next, Value* container);
// The index a further index `next` of a selection makes of the positions
// `previous` selects (a new value, count 0): as `andIndex`, except that a
// range or integer array counts among the selected positions (the 2nd and
// 3rd of them for 2:3), as a single position does, where `andIndex`
// intersects two ranges and combines no range with an integer array.
Value* pickIndex(Value* previous, Value* next, Value* container);
// The union of two indexes (a new value, count 0): integer arrays with
// positions, ranges, integer arrays and masks; two masks of one length. The
// pairs of ranges and masks with ranges or positions report "not
// implemented" and give null; other types give null.
Value* orIndex(Value* previous, Value* next);
