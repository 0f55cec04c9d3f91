// TCollection, the growable array of untyped item pointers at the base of
// most lists of the system, and TDictionary, a collection of keyed entries
// in insertion order with a name index.
#pragma once

#include "base/vunstring.h"

// A growable array of item pointers. Subclasses decide an item's key
// (`KeyOf`), the key order (`Compare`) and how an item is freed
// (`FreeItem`); a sorted collection keeps its items in key order and may
// refuse a second item with an equal key. The collection owns only its
// pointer array: items are freed through Free/FreeAll or by their owner.
// Positions are 0-based; a negative position is always refused.
class TCollection {
public:
    // Unsorted, without duplicates, with `aLimit` slots allocated; grows by
    // `aDelta` slots, or doubles when `aDelta` is 0.
    TCollection(int aLimit, int aDelta);
    virtual ~TCollection();
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;

    // InsertAt(count, p).
    virtual int Insert(void* p);
    // Inserts `p` at `i` (a sorted collection at its key's place); the
    // position, or -1 when `i` is negative or beyond `count` or the key is a
    // refused duplicate.
    virtual int InsertAt(int i, void* p);
    // Removes the pointer at `i` without freeing the item; out of range does
    // nothing.
    virtual void Delete(int i);
    // Passes the item at `i` to FreeItem, then deletes it from the array.
    virtual void Free(int i);
    // The slot `i` (not the item), null outside 0 .. count - 1.
    virtual void** At(int i);
    // Sorts positions `l` to `r` (both included) by the keys; not stable.
    // `b` has no effect.
    virtual void Sort(int l, int r, bool b);
    // The key of an item: by default the item pointer itself.
    virtual void* KeyOf(void* item);
    // Negative, 0 or positive: by default the unsigned pointer order.
    virtual int Compare(void* key1, void* key2);
    // Frees one item: by default nothing.
    virtual void FreeItem(void* item);
    // True when an item with an equal key exists; `i` receives its place
    // (sorted: the insertion place, before equal keys with duplicates).
    virtual bool Search(void* key, int& i);

    void FreeAll();
    void DeleteAll();
    // Deletes every item from position `i` on.
    void DeleteFrom(int i);
    // The first slot holding exactly `p`, -1 when none.
    int IndexOf(void* p) const;
    void ForEach(void (*fn)(void*));
    // Adds `delta` slots (or `limit` when `delta` is 0).
    void Grow();
    // Room for `n` slots at least; nothing changes when there is.
    void reserve(int n);

    void** items;
    int sorted;
    int count;
    int limit;
    int delta;
    int duplicates;

private:
    void removeAt(int i);
    void sortRange(int l, int r, bool b);
};

// One dictionary entry: key, value (not owned) and its position.
struct TDictItem {
    TDictItem(const VunString& aKey, void* aValue) : key(aKey), value(aValue) {}

    VunString key;
    void* value;
    int position = -1;
};

// Entries in insertion order, reachable by position and by key. The entries
// belong to the dictionary; their values do not. A dictionary of up to
// kIndexThreshold entries finds a key by a scan (faster than a hash for a
// few names, and free of memory); past that it keeps a name index, a hash
// of the entries by key text made once and kept from then on. Keys are
// meant to be unique; where one repeats, the key finds the entry filed
// under it last (a scan: the last such entry in order).
class TDictionary : public TCollection {
public:
    // Entries up to which no name index is kept.
    static constexpr int kIndexThreshold = 8;

    TDictionary();
    ~TDictionary() override;

    // Drops entry `i` and its index slot (when that slot holds it); the
    // value is not freed. Out of range does nothing.
    void Delete(int i) override;
    // Adds an entry for `value` under `key` at `i` (-1: the end); a key that
    // is not empty now finds this entry. The position, or -1 when `i` is
    // out of range (nothing is added then).
    virtual int Add(void* value, const char* key, int i = -1);
    // The same with a key string the entry shares (no copy of its bytes).
    int addShared(void* value, const VunString& key, int i = -1);
    // Drops the entry of `key`; nothing when absent.
    virtual void Delete(const char* key);

    // The entry, value or position of `key`: null, null or -1 when absent.
    TDictItem* at(const char* key) const;
    TDictItem* at(const VunString& key) const;
    void* ValueAt(const char* key) const;
    int KeyIndex(const char* key) const;
    int KeyIndex(const VunString& key) const;
    // The value of entry `i` (0 .. count - 1).
    void* ValueAt(int i) const;
    void setValueAt(int i, void* v);
    // The key text of entry `i`; "" outside the entries.
    const char* KeyAt(int i) const;
    // Sets each entry's position from `from` to the end; `to` is unused.
    void updateIndexes(int from, int to = -1);
    // Files entry `i` (inside) under `key` instead of its present key; a
    // non-empty key then finds it. The caller keeps keys unique.
    void rekey(int i, const char* key);

    TDictItem* entry(int i) const { return static_cast<TDictItem*>(items[i]); }
    // Whether keys are found through the name index (more than
    // kIndexThreshold entries were held at some time).
    bool hasNameIndex() const { return slots_ != nullptr; }

protected:
    // An empty dictionary with room for `reserve` entries at first (0: none
    // until the first entry), growing by doubling.
    explicit TDictionary(int reserve);

private:
    void dropEntry(int i);
    // The entry filed last under the C text `key` (not empty); null when none.
    TDictItem* find(const char* key) const;
    // The slot where the search for `key` starts; needs slots.
    unsigned homeSlot(const char* key) const;
    // The slot of the entry under `key`, or the empty slot where the search
    // ended; needs slots.
    int slotOf(const char* key) const;
    // Files `e` (a non-empty key) in the index, in place of an entry under
    // the same key.
    void indexEntry(TDictItem* e);
    // Takes `e` out of the index when its key's slot holds it.
    void unindexEntry(const TDictItem* e);
    // Makes the index of every named entry, later entries over earlier ones.
    void buildIndex();
    // Doubles the slot table (the first: 16 slots) and files the entries again.
    void growIndex();
    // The count of the index's used slots and log2 of its slot count, kept
    // in front of the slots, so that a dictionary without an index (a
    // record) carries one pointer for it. Needs slots.
    struct SlotTableHead {
        int used;
        int bits;
    };
    SlotTableHead& head() const { return reinterpret_cast<SlotTableHead*>(slots_)[-1]; }

    // The name index: open addressing, linear probing; null until kept (see
    // kIndexThreshold).
    TDictItem** slots_ = nullptr;
};
