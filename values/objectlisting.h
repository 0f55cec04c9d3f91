// Walking an indexed object table in name order through a filter (type
// codes, a name wildcard, an explicit object list, hidden objects), and the
// three services on that walk: the object lister (one line per object),
// the collecting filter and bulk deletion.
#pragma once

#include "base/vunbitset.h"

class TCollection;
class Interpreter;
class IndexedVunObjects;
class VunObjectValue;

// What the walk callbacks are given.
struct FilterData {
    VunBitSet* mask = nullptr;           // one bit per type code
    const char* pattern = nullptr;       // name wildcard; null or empty: any
    VunObjectValue** objects = nullptr;  // explicit objects, each passes once
    int count = 0;                       // entries of `objects`; 0: no list
    bool withPlurals = false;            // plural entries never pass
    Interpreter* interpreter = nullptr;  // the running interpreter
    TCollection* collection = nullptr;   // where add_node appends
    bool withHidden = false;             // objects not shown in lists pass too
};

using FilterVisit = bool (*)(const char* const& name, VunObjectValue*& object, void* filter);

// The filter test: hidden objects, the explicit list, the type mask, the
// name pattern, plural entries, in that order.
bool check_node(VunObjectValue*& object, void* filter);
// Prints one line of the listing; false when the user quit the pager.
bool print_node(const char* const& name, VunObjectValue*& object, void* filter);
// Appends the object to the filter's collection (no reference); true.
bool add_node(const char* const& name, VunObjectValue*& object, void* filter);
// True when there is no list (`objects` null or `count` 0); false for a
// negative count; otherwise whether the object is among the first `count`
// entries, clearing the entry it is found in.
bool contains(int count, VunObjectValue** objects, VunObjectValue* object);

// Prints the matching objects of `table` in name order; hidden objects are
// not listed.
void list(IndexedVunObjects& table, VunBitSet& mask, const char* pattern,
          VunObjectValue** objects, int count);
// Runs the walk of `table` with `visit` and `collection`.
void filter(IndexedVunObjects& table, FilterVisit visit, void* collection, VunBitSet& mask,
            const char* pattern, VunObjectValue** objects, int count, bool withHidden);
// A new collection (the caller deletes it; it holds no references) of the
// matching objects of `table`.
TCollection* filter(IndexedVunObjects& table, VunBitSet& mask, const char* pattern,
                    VunObjectValue** objects, int count, bool withHidden);
// Removes every matching object of `table` ("permission denied for '%s'\n"
// for a refusal) and, without an explicit list and for a single type code,
// reports "%d instances of class '%s' deleted.\n".
void delete_list(IndexedVunObjects& table, VunBitSet& mask, const char* pattern,
                 VunObjectValue** objects, int count, Interpreter* I, bool hint);
