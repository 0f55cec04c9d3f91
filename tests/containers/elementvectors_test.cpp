// The vector template over the element types of the system: one typed suite
// over the element contract (default slots, copies, release), run on
// counting stand-ins for the records of later subsystems and on the real
// types; then the rules particular to pointers, counted pointers and
// records that own or allocate.
#include "base/vunbitset.h"
#include "base/vunstring.h"
#include "base/vunstringvector.h"
#include "containers/ugvector.h"
#include "containers/sparsevector.h"
#include "containers/urefpointer.h"
#include "containers/uvector.h"
#include "containers/vunfind.h"
#include "containers/vunpair.h"
#include "eval/utypedesc.h"
#include "variant/vundate.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "containers/element_contract.h"
#include "failed_check_pattern.h"
#include "hex_bytes.h"

namespace {

// ---- Counting stand-ins -------------------------------------------------------------

// Plain data copied word for word.
struct PlainRecord {
    int key = 0;
    double weight = 0;
    bool operator==(const PlainRecord&) const = default;
};

// A record owning a style that copies deep-copy, as a cluster record must:
// no two live records share a style, and each style is deleted once.
struct Style {
    // Counts the styles that exist now. The tests compare it with a value taken earlier, so it
    // need not start from zero.
    static inline int live = 0;
    int label;
    explicit Style(int l) : label(l) { ++live; }
    Style(const Style& o) : label(o.label) { ++live; }
    ~Style() { --live; }
};
struct OwningRecord {
    Style* style = nullptr;
    OwningRecord() = default;
    explicit OwningRecord(int l) : style(new Style(l)) {}
    // Copies the style itself and not its pointer; sharing it would make both destructors delete
    // the same object. A record without a style stays without one.
    OwningRecord(const OwningRecord& o) : style(o.style ? new Style(*o.style) : nullptr) {}
    // Releases its own style before it copies the source's: assigning a
    // record from itself would read a freed style.
    OwningRecord& operator=(const OwningRecord& o) {
        delete style;
        style = nullptr;
        if (o.style) style = new Style(*o.style);
        return *this;
    }
    ~OwningRecord() { delete style; }
    // -1 stands for a record without a style, so labels have to be 0 or above for equality to tell
    // the two apart.
    int label() const { return style ? style->label : -1; }
    bool operator==(const OwningRecord& o) const { return label() == o.label(); }
};

// The target of counted pointers, counting live objects.
struct Target {
    static inline int live = 0;
    // The count lives in the target and is kept by the pointers to it. It starts at 0, and the
    // first TargetRef raises it to 1.
    int nofRef_ = 0;
    int id;
    explicit Target(int i) : id(i) { ++live; }
    ~Target() { --live; }
};
using TargetRef = URefPointer<Target>;

// A record that allocates when default-built (as a type descriptor builds
// its bit set), can be told to fail on the n-th construction, and counts.
struct AllocatingRecord {
    // Counts completed default constructions. The other constructors delegate to the default one,
    // so copies and records built from a value are counted too.
    static inline int built = 0;
    static inline int live = 0;
    static inline int failAt = -1;  // construction number that throws; -1 none
    int* cell;
    AllocatingRecord() : cell(nullptr) {
        // Throws before the allocation and before either counter moves, so a failed construction
        // leaves nothing to release. With failAt 3 the constructions numbered 0, 1 and 2 succeed
        // and the next one throws.
        if (built == failAt) throw std::bad_alloc();
        ++built;
        cell = new int(0);
        ++live;
    }
    explicit AllocatingRecord(int v) : AllocatingRecord() { *cell = v; }
    AllocatingRecord(const AllocatingRecord& o) : AllocatingRecord() { *cell = *o.cell; }
    // Writes into the cell the record already has. Assignment therefore neither allocates nor
    // counts as a construction, and cannot hit the planned failure.
    AllocatingRecord& operator=(const AllocatingRecord& o) {
        *cell = *o.cell;
        return *this;
    }
    ~AllocatingRecord() {
        delete cell;
        --live;
    }
    bool operator==(const AllocatingRecord& o) const { return *cell == *o.cell; }
};

}  // namespace

// ---- What each element type brings to the typed suite ---------------------------------

template <>
struct Elements<PlainRecord> {
    static PlainRecord make(int i) { return PlainRecord{i, i * 0.5}; }
    static int key(const PlainRecord& r) { return r.key; }
    // The record has no counter, so a constant makes the leak check of the suite pass trivially
    // for this type.
    static int live() { return 0; }
};
template <>
struct Elements<OwningRecord> {
    static OwningRecord make(int i) { return OwningRecord(i); }
    // A record without a style has key 0, unlike label(), which gives -1. Made elements need a key
    // of 1 or above to differ from the default.
    static int key(const OwningRecord& r) { return r.style ? r.style->label : 0; }
    static int live() { return Style::live; }
};
template <>
struct Elements<TargetRef> {
    static TargetRef make(int i) { return TargetRef(new Target(i)); }
    static int key(const TargetRef& r) { return r ? r->id : 0; }
    static int live() { return Target::live; }
};
template <>
struct Elements<AllocatingRecord> {
    static AllocatingRecord make(int i) { return AllocatingRecord(i); }
    static int key(const AllocatingRecord& r) { return *r.cell; }
    static int live() { return AllocatingRecord::live; }
};
template <>
struct Elements<VunString> {
    static VunString make(int i) { return itoa(i); }
    // The null string is the default element and has to be caught first, because std::stoi throws
    // on text without a number.
    static int key(const VunString& s) { return s.isNull() ? 0 : std::stoi(s.cs()); }
    static int live() { return 0; }
};
template <>
struct Elements<VunBitSet> {
    static VunBitSet make(int i) { return VunBitSet(i, 1); }
    static int key(const VunBitSet& b) { return b.size(); }
    static int live() { return 0; }
};
// The descriptor of the catalogue: key i sets the type bits 0 .. i - 1.
template <>
struct Elements<TypeDesc> {
    static TypeDesc make(int i) {
        TypeDesc d;
        for (int k = 0; k < i; ++k) d.set(k);
        return d;
    }
    static int key(const TypeDesc& d) { return d.bits().bitWeight(); }
    static int live() { return 0; }
};
template <>
struct Elements<VunStringVector> {
    static VunStringVector make(int i) { return VunStringVector(i); }
    static int key(const VunStringVector& v) { return v.size(); }
    static int live() { return 0; }
};
template <>
struct Elements<VunPair<VunString, VunString>> {
    // The second member carries the negative number, so members that changed places would show up
    // as a negative key.
    static VunPair<VunString, VunString> make(int i) { return {itoa(i), itoa(-i)}; }
    static int key(const VunPair<VunString, VunString>& p) {
        return p.first.isNull() ? 0 : std::stoi(p.first.cs());
    }
    static int live() { return 0; }
};
template <>
struct Elements<NumVector<float>> {
    static NumVector<float> make(int i) { return NumVector<float>(i, 1.5f); }
    static int key(const NumVector<float>& v) { return v.size(); }
    static int live() { return 0; }
};
template <>
struct Elements<GVector<int>> {
    static GVector<int> make(int i) { return GVector<int>(i, 7); }
    static int key(const GVector<int>& v) { return v.size(); }
    static int live() { return 0; }
};
template <>
struct Elements<VunDate> {
    static VunDate make(int i) {
        VunDate d;
        d.year = int16_t(2000 + i);
        return d;
    }
    // A default date has year 0 and must give key 0; without the test it would give -2000. Made
    // dates give their number back: 2003 gives 3.
    static int key(const VunDate& d) { return d.year == 0 ? 0 : d.year - 2000; }
    static int live() { return 0; }
};

template <class V>
struct Elements<SparseVector<int, V>> {
    // i stored entries.
    static SparseVector<int, V> make(int i) {
        // The entries get the indices 1 .. i in ascending order, each with its own index as value;
        // make(3) stores three entries, and nofVal() gives the key 3 back.
        SparseVector<int, V> s(i);
        for (int k = 1; k <= i; ++k) s.qAppend(k, V(k));
        return s;
    }
    static int key(const SparseVector<int, V>& s) { return s.nofVal(); }
    static int live() { return 0; }
};

using ElementTypes =
    testing::Types<PlainRecord, OwningRecord, TargetRef, AllocatingRecord, VunString, VunBitSet,
                   VunStringVector, VunPair<VunString, VunString>, NumVector<float>, GVector<int>,
                   VunDate, SparseVector<int, int>, SparseVector<int, double>, TypeDesc>;

// Stands after the specialisations above because it instantiates the suite for these types, and a
// specialisation has to be declared before its first use.
INSTANTIATE_TYPED_TEST_SUITE_P(Containers, ElementContract, ElementTypes);

// ---- Records that own or allocate ------------------------------------------------------

TEST(OwningRecordVector, StylesDeletedExactlyOnce) {
    const int before = Style::live;
    {
        GVector<OwningRecord> v;
        // Growth copies records into a larger array and releases the old one, so a shallow copy
        // would leave styles that are already deleted.
        for (int i = 0; i < 10; ++i) v.append(OwningRecord(i));  // several growths
        GVector<OwningRecord> copy(v);
        copy.setAt(0, OwningRecord(42));  // unsharing
        // The handle copy shared ten styles. Writing through it gave it ten of its own, of which
        // one was then replaced by label 42: 10 + 10 = 20.
        EXPECT_EQ(Style::live - before, 20);
        // `v` is the sole holder of its block by now, so its ten styles go and the ten of `copy`
        // stay.
        v.setAll(OwningRecord());  // a default record drops every style
        EXPECT_EQ(Style::live - before, 10);
    }
    EXPECT_EQ(Style::live, before);
}

TEST(AllocatingRecordVector, BuildsEverySlot) {
    // Starting from 0 makes the count below absolute. Size 4 gets a capacity of 7, and the spare
    // slots are built as well.
    AllocatingRecord::built = 0;
    GVector<AllocatingRecord> v;
    v.qCreate_h(4);
    EXPECT_EQ(AllocatingRecord::built, 7);
}

// A slot constructor that throws midway leaves the vector as it was.
TEST(AllocatingRecordVector, ThrowingSlotLeavesTheVector) {
    // Both steps need a new array of records: the append because the capacity of 3 is used up, the
    // write because the block is shared.
    const int live = AllocatingRecord::live;
    {
        GVector<AllocatingRecord> v(3);
        for (int i = 0; i < 3; ++i) v.r(i) = AllocatingRecord(i + 10);
        GVector<AllocatingRecord> shared(v);
        struct Step {
            const char* name;
            void (*run)(GVector<AllocatingRecord>&);
        } steps[] = {
            {"growth", [](GVector<AllocatingRecord>& x) { x.append(AllocatingRecord(1)); }},
            {"unsharing", [](GVector<AllocatingRecord>& x) { x.setAt(0, AllocatingRecord(1)); }},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.name);
            // The record passed to the step uses up the first construction, so the failure falls
            // into the work of the vector and not into building the argument.
            AllocatingRecord::built = 0;
            AllocatingRecord::failAt = 3;  // the fourth construction fails
            EXPECT_THROW(s.run(v), std::bad_alloc);
            // Switched off at once, so that constructions in the next step or in later tests do
            // not throw.
            AllocatingRecord::failAt = -1;
            EXPECT_EQ(v.size(), 3);
            EXPECT_EQ(v.dataRef()->alloc_, 3);
            EXPECT_EQ(v.dataRef()->numRef_, 2);
            // The same address shows that the vector still holds the shared block and did not end
            // up with a copy.
            EXPECT_EQ(v.getData(), shared.getData());
            for (int i = 0; i < 3; ++i) EXPECT_EQ(*v[i].cell, i + 10);
            // `v` and `shared` hold one block of three records between them. Slots built before
            // the throw, and the argument, must be gone.
            EXPECT_EQ(AllocatingRecord::live, live + 3 + 0);
        }
    }
    EXPECT_EQ(AllocatingRecord::live, live);
}

// ---- Counted pointers ----------------------------------------------------------------------

TEST(RefPointerVector, CountsFollowTheSlots) {
    TargetRef a(new Target(1));
    TargetRef b(new Target(2));
    {
        GVector<TargetRef> v;
        v.append(a);
        v.append(a);
        v.append(b);
        // One reference from the variable `a` and two from the slots.
        EXPECT_EQ(a->nofRef_, 3);
        GVector<TargetRef> copy(v);  // handle copies change no count
        EXPECT_EQ(a->nofRef_, 3);
        copy.setAt(2, a);  // unsharing copies every slot
        // Unsharing first raises `a` from 3 to 5 and `b` from 2 to 3. Replacing slot 2 then moves
        // one reference from `b` to `a`, which gives 6 and 2.
        EXPECT_EQ(a->nofRef_, 6);
        EXPECT_EQ(b->nofRef_, 2);
    }
    EXPECT_EQ(a->nofRef_, 1);
    GVector<TargetRef> v;
    v.append(a);
    v.append(b);
    v.append(TargetRef(new Target(3)));
    v.resize(1);  // shrinking keeps the references
    EXPECT_EQ(Target::live, 3);
    v.resize(3);
    // The slot kept its reference while it was outside the size, so growing within the capacity
    // shows it again.
    EXPECT_EQ(v[2]->id, 3);  // revived
    v.resize(1);
    v.reserve(v.dataRef()->alloc_ + 1);  // growth releases the old array: slot 2's target goes
    // Only the elements within the size, here one, move to the new array. Target 3 had no other
    // holder and is deleted, while target 2 lives on through `b`.
    EXPECT_EQ(Target::live, 2);
    v.resize(3);
    EXPECT_TRUE(v[1].isNull());
    EXPECT_TRUE(v[2].isNull());
    // The removed element is returned by value with its own reference, so it outlasts the
    // temporary vector.
    const TargetRef removed = GVector<TargetRef>::make(a, b, a).remove(0, 1);
    EXPECT_EQ(removed->id, 1);
}

// ---- Plain pointers --------------------------------------------------------------------------

TEST(PointerVector, NeverOwnsItsPointees) {
    // Plain local variables: a vector that deleted what its pointers refer to would free stack
    // memory here.
    int x = 0, y = 0;
    GVector<void const*> v;
    v.append(&x);
    v.append(nullptr);
    v.append(&x);
    EXPECT_EQ(v.find(&x), 0);
    EXPECT_EQ(v.find(nullptr), 1);
    EXPECT_EQ(v.count(&x), 2);
    EXPECT_EQ(v.removeAllOf(&x), 2);
    EXPECT_EQ(v.size(), 1);
    EXPECT_EQ(v.dataRef()->items_[1], nullptr);
    v.append(&y);
    // Three elements have 3! = 6 arrangements. The null pointer is the third one, c, so its place
    // in an arrangement shows which order was produced.
    const GVector<GVector<void const*>> all = GVector<void const*>::make(&x, &y, nullptr).permgen();
    ASSERT_EQ(all.size(), 6);
    EXPECT_EQ(all[1][1], nullptr);  // a c b
    EXPECT_EQ(all[4][0], nullptr);  // c b a
}

// ---- Subset and rounding helpers and the string binary form
// ------------------------------------------

TEST(ElementHelpers, SubVectorAndRounding) {
    const GVector<int> v = GVector<int>::make(10, 20, 30);
    // Bits 0 and 2 are set, which selects 10 and 30; passing false selects the clear bit, 20. The
    // result gets exactly the capacity it needs.
    const VunBitSet bits = VunBitSet::mask("101");
    GVector<int> kept = subVector(v, bits, true);
    EXPECT_EQ(kept, GVector<int>::make(10, 30));
    EXPECT_EQ(kept.dataRef()->alloc_, 2);
    EXPECT_EQ(subVector(v, bits, false).size(), 1);
    EXPECT_EQ(subVector(v, VunBitSet(3, 0), true).size(), 0);
    const GVector<VunString> s = GVector<VunString>::make("a", "b", "c");
    EXPECT_EQ(subVector(s, bits, false)[0], VunString("b"));
    EXPECT_DEATH(subVector(v, VunBitSet(2, 0), true),
                 failedCheck("v.size() == subset.size()", "subVector"));

    const NumVector<double> r = NumVector<double>::makeFromString("1.5 -1.5 2.49");
    // The second argument is added to the rounded values, and halves go up: 1.5 gives 2 + 10 = 12,
    // and -1.5 gives -1 + 10 = 9.
    EXPECT_EQ(convertToRoundedIVector(r, 10).join(" "), VunString("12 9 12"));
    const NumVector<double> odd = NumVector<double>::makeFromString("nan 1e300 -1e300");
    // NaN becomes 0, and values beyond the range of int stop at its ends.
    EXPECT_EQ(convertToRoundedIVector(odd, 0).join(" "), VunString("0 2147483647 -2147483648"));
    EXPECT_EQ(convertToRoundedIVector(NumVector<double>(), 3).size(), 0);
}

TEST(ElementHelpers, StringVectorBinaryForm) {
    GVector<VunString> v;
    v.append("ab");
    v.append(VunString());
    OBinStream o;
    ASSERT_TRUE(writeBinaryGVector(&o, v));
    // 82 is the count of two elements, the next 82 the length of "ab", 61 62 its letters and F9
    // the null string, which stays distinct from an empty one.
    EXPECT_EQ(hexBytes(o.data()), "82 82 61 62 F9");
    GVector<VunString> back;
    IBinStream in(o.data());
    // The header sets the size alone; the caller then reads the elements one by one.
    ASSERT_TRUE(readBinaryGVectorHeader(&in, back));
    ASSERT_EQ(back.size(), 2);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(back.r(i).readBinary(&in));
    EXPECT_EQ(back, v);
    const VunString tooMany("\x85\x80", 2);  // five strings announced, one byte left
    IBinStream inShort(tooMany);
    // A string takes at least one byte, as the null string above does, so five cannot fit into one
    // byte. The vector keeps its old size.
    EXPECT_FALSE(readBinaryGVectorHeader(&inShort, back));
    EXPECT_EQ(back.size(), 2);
}

TEST(ElementHelpers, StringSortAndPermutations) {
    GVector<VunString> s;
    for (const char* t : {"b", "B", "a", "ab", ""}) s.append(t);
    const NumVector<int> order = vunSortTellOrder(s, VunAscendingOrder);
    // Position k of the result tells where the element now at k stood before: the empty string
    // came from index 4, and "b" from index 0. Capitals sort before small letters.
    EXPECT_EQ(order.join(" "), VunString("4 1 2 3 0"));
    EXPECT_EQ(s, GVector<VunString>::make("", "B", "a", "ab").operator<<("b"));
    const auto perms = GVector<VunString>::make("a", "b", "c").permgen();
    std::string all;
    for (int i = 0; i < perms.size(); ++i) {
        for (int j = 0; j < 3; ++j) all += perms[i][j].cs();
        all += ' ';
    }
    // The order is fixed but not alphabetical: cba comes before cab.
    EXPECT_EQ(all, "abc acb bac bca cba cab ");
}

TEST(ElementHelpers, UnsignedShortNumbers) {
    using UShorts = NumVector<unsigned short>;
    const UShorts p = UShorts::arProgression(65534, 4, 1);
    // Sixteen bits wrap after 65535, so the progression goes on with 0 and 1.
    EXPECT_EQ(std::vector<int>(p.begin(), p.end()), (std::vector<int>{65534, 65535, 0, 1}));
    auto make = [](std::initializer_list<unsigned short> x) {
        UShorts v;
        for (unsigned short e : x) v.append(e);
        return v;
    };
    // The first differing element decides; when one vector is the start of the other, the shorter
    // one is less.
    EXPECT_EQ(make({1, 5}).compareTo(make({1, 9})), -1);
    EXPECT_EQ(make({1, 9}).compareTo(make({1, 5})), 1);
    EXPECT_EQ(make({1, 5}).compareTo(make({1, 5, 0})), -1);
    const UShorts r = UShorts::randomInRange(1000, 3, 3);
    EXPECT_EQ(r.size(), 1000);
    for (unsigned short x : r) EXPECT_EQ(x, 3);
    EXPECT_EQ(UShorts::randomInRange(0, 1, 9).size(), 0);
    // Both ends belong to the range. The upper end is the largest value of the type, so one past
    // it cannot be held in the type.
    for (unsigned short x : UShorts::randomInRange(200, 65534, 65535)) EXPECT_GE(x, 65534);
}

// Growth copies handles: every element still shares its block.
TEST(HandleVector, GrowthKeepsElementsShared) {
    const VunBitSet bits(40, 1);
    const SparseVector<int, double> sparse = Elements<SparseVector<int, double>>::make(3);
    GVector<VunBitSet> b;
    GVector<SparseVector<int, double>> s;
    for (int i = 0; i < 9; ++i) {
        b.append(bits);
        s.append(sparse);
    }
    for (int i = 0; i < 9; ++i) {
        // An equal address proves that growth copied the handle and not the bits behind it.
        EXPECT_EQ(b[i].getData(), bits.getData());
        EXPECT_EQ(s[i].getIData(), sparse.getIData());
    }
    // The variable and the nine elements of `s` share one block; it becomes unlinked again once
    // the vector is destroyed.
    EXPECT_FALSE(sparse.isUnlinked());
    b.destroy();
    s.destroy();
    EXPECT_TRUE(sparse.isUnlinked());  // the last vector released its references
}
