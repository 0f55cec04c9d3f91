// SelectionValue: the script type selection (type 'y'), a view of part of a
// container: the container and the index operations not yet applied to it.
// Reading a selection resolves a fresh copy of the selected data, assigning
// to it writes through into the container, deleting it removes the selected
// part. Comparisons of an array with one value, `in` of two arrays and
// `Filter` answer selections; the interpreter makes one for an indexed
// assignment target and for an index that is not a position or a name.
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
    // a separator as the very first level is not recorded. False beyond five
    // levels.
    bool updateSlice(int kind, Value* index);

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
    // The resolved data with flag 0x80, else a selection of the same
    // container with copies of the level indexes.
    Value* makeCopy() override;
    // Level 0 'y'; level k the container's type at k - 1.
    VType getType(int level) override;
    // The size of the resolved data; 0 when it does not resolve.
    int size(int dimension, int part) override;
    bool set_at(int index, Value* v) override;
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
    Value* getFirstItem(Interpreter* I) override;
    Value* getNextItem(Interpreter* I) override;
    Value* getCurrentItem(Interpreter* I) override;
    int getCurrentIndex() override;
    void upLevel() override;
    Value* asStringValue(Interpreter* I) override;
    Value* asIntValue(Interpreter* I) override;
    Value* asRealValue(Interpreter* I) override;
    // A range level: true when its end is not below its start; a logical
    // mask: true when a bit is set; else the resolved data's answer.
    Value* asLogicalValue(Interpreter* I) override;
    Value* asCollectionValue(Interpreter* I) override;
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    bool isBinWritable() override;
    bool showExtraInList() override;
    // The resolved data's text; "selection(" and the container's class name
    // and ")" when it does not resolve.
    VunString asString(const char* format, const char* format2) override;
    void print() override;
    void show(const char* name, const char* format, const char* format2, bool header) override;
    bool write(VunOut& out, const char* name, const char* format, const char* format2,
               bool header, RWStyle style) override;

private:
    struct Level {
        int kind = SliceIndex;
        Value* index = nullptr;  // held with one reference; null for a separator
    };

    // Takes `container` as the viewed value (see the constructor).
    void attach(Value* container, Interpreter* I);
    // Folds the levels into one index value per dimension of the container
    // (`values`, each with one reference); `count` receives the number of
    // dimensions used minus one. One index level is folded here.
    bool makeIndex(Value** values, int& count);
    // The empty selection: a first level holding the range 0:-1.
    bool isEmptySelection() const;
    // The resolved data held with one reference, null when it does not
    // resolve (`I` or the running interpreter).
    ValueRef resolved(Interpreter* I);
    // Applies the operator `op` of the resolved data to `x`.
    Value* onResolved(Value* x, Value* (Value::*op)(Value*));
    // The range of level 0, null when level 0 holds something else.
    RangeValue* firstRange() const;

    Value* container_ = nullptr;
    int levelCount_ = 0;
    Level levels_[kMaxLevels];
    int iterDepth_ = 0;
    Value* iterStack_[kMaxIterations] = {};
};
