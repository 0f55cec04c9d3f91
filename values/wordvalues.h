// Two small named objects: the plural entry, the second name (first letter
// upper-cased) under which a class object is found, and the reserved-word
// value, the named object of one reserved word of the language.
#pragma once

#include "values/vunobjectvalue.h"

// Made only by an indexed table's insertion; type code 0. Holds no
// reference on its target.
class PluralValue : public VunObjectValue {
public:
    PluralValue(const VunString& name, VunObjectValue* target);

    bool isPlural() override;
    bool showInList() override;

    VunObjectValue* target;  // the object it stands for
};

// Type 'w': a reserved word with its number.
class RWordValue : public VunObjectValue {
public:
    RWordValue(const VunString& name, int id, unsigned flags = kOrdinaryFlags);

    // A new reserved-word value with the same name, flags and number.
    Value* makeDeepCopy() override;
    // True for a value of the same type code and number, else false.
    Value* eq(Value* x) override;
    // Body: type (2), subtype (2), number (4); 8 bytes.
    int get_packet_size() override;
    void get_as_packet(char* out) override;
    int from_bin_packet(char* in, int left, int magic, int version) override;
    bool showInList() override;

    int id;  // the reserved-word number
};

// Reserved-word numbers of the two list markers the compiler pushes: the
// argument marker ("term") below a call's arguments and a list's items or
// indexes, and the name marker ("set_name") above a named item's name.
inline constexpr int kArgMarkerWord = 300;
inline constexpr int kNameMarkerWord = 301;

// True for the argument marker.
inline bool isArgMarker(const Value* v) {
    return v != nullptr && v->type() == VTRword &&
           static_cast<const RWordValue*>(v)->id == kArgMarkerWord;
}
