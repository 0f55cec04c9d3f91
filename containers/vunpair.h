// VunPair: a record of two members, the first of type A and the second of
// type B, with nothing else; default construction, copying and destruction
// are those of the members in order (destruction in reverse).
#pragma once

template <class A, class B>
struct VunPair {
    A first{};
    B second{};

    bool operator==(const VunPair& o) const = default;
};
