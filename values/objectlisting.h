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
class InstanceSummary;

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
    // The instances of every type code, gathered once by the lister for its
    // class lines; null: a class line scans the table itself.
    const InstanceSummary* instances = nullptr;
};

using FilterVisit = bool (*)(const char* const& name, VunObjectValue*& object, void* filter);

// The filter test: the shell's placeholder (a nameless object of type 0),
// hidden objects, the explicit list, the type mask, the name pattern,
// plural entries, in that order.
bool check_node(VunObjectValue*& object, void* filter);
// Prints one line of the listing; false when the user quit the pager.
bool print_node(const char* const& name, VunObjectValue*& object, void* filter);
// Appends the object to the filter's collection (no reference); true.
bool add_node(const char* const& name, VunObjectValue*& object, void* filter);
// True when there is no list (`objects` null or `count` 0); false for a
// negative count; otherwise whether the object is among the first `count`
// entries, clearing the entry it is found in.
bool contains(int count, VunObjectValue** objects, VunObjectValue* object);

// Prints the matching objects of `table` in name order, then the matching
// local variables of the running script functions; hidden objects are not
// listed. Stops when the user quits the pager. O(n) in the table's objects.
void list(IndexedVunObjects& table, VunBitSet& mask, const char* pattern, VunObjectValue** objects,
          int count);
// Runs the walk of `table` with `visit` and `collection`, then, with
// `withLocals`, applies it to the local variables.
void filter(IndexedVunObjects& table, FilterVisit visit, void* collection, VunBitSet& mask,
            const char* pattern, VunObjectValue** objects, int count, bool withLocals,
            bool withHidden);
// A new collection (room 100, grows by 100; the caller deletes it; it holds
// no references) of the matching objects of `table`, then of the matching
// local variables with `withLocals`.
TCollection* filter(IndexedVunObjects& table, VunBitSet& mask, const char* pattern,
                    VunObjectValue** objects, int count, bool withLocals, bool withHidden);
// Calls `visit` for each local variable of the script functions on the
// filter's interpreter's call stack (innermost function first) that passes
// the filter; false when a visit stopped it.
bool local_filter(FilterVisit visit, FilterData& filter);
// Removes every matching object of `table` ("permission denied for '%s'\n"
// for a refusal) and, without an explicit list and for a single type code,
// reports "%d instances of class '%s' deleted.\n".
void delete_list(IndexedVunObjects& table, VunBitSet& mask, const char* pattern,
                 VunObjectValue** objects, int count, Interpreter* I, bool hint);
