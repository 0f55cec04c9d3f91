// The variant value: type names and their lookup, the classification of
// types, `defined`, empty values, the typed accessors' checks and the copy
// rules of every kind of payload (by value, shared, owned).
#include "variant/vunvariant.h"

#include "base/ubinstream.h"
#include "base/vunregex.h"
#include "base/vunstringvector.h"
#include "containers/uvector.h"
#include "variant/vunimage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "failed_check_pattern.h"
#include "variant/heap_watch.h"
#include "variant/variant_samples.h"
#include "vunstring_str.h"

namespace {

// An element vector of integers that counts its live objects; copies share
// the element block as the element vectors of the system do.
class CountingVector : public VunAbstractVector {
public:
    // The constructor and destructor keep this count, and a test compares it with the value it
    // read at its start, so an element vector released too late or never shows up.
    static inline int live = 0;
    GVector<int> items;

    explicit CountingVector(GVector<int> v) : VunAbstractVector(vvIVector), items(v) { ++live; }
    ~CountingVector() override { --live; }

    // The new object shares the element block with this one, so whoever wants to change the copy
    // calls unlink on it first. Going through the counting constructor keeps the live count right.
    VunAbstractVector* makeCopy() const override { return new CountingVector(items); }
    void unlink() override { items.unlink(); }
    VunVariant at(int i) const override { return VunVariant(items[i]); }
    // Gives Null for every part asked for; the tests here read single elements through at.
    VunVariant mid(int, int) const override { return VunVariant(); }
    // atInt checks that the value is an Int, and the cast then cuts it to the width of the stored
    // elements.
    void qSetAt(int i, const VunVariant& v) override { items.r(i) = int(v.atInt()); }
    void setAll(const VunVariant& v) override { items.setAll(int(v.atInt())); }
    void resizeSetAt(int i, const VunVariant& v) override {
        // The size becomes i + 1 first, so that index i exists when setAt writes to it.
        items.resizeDataSafe(i + 1, 0);
        items.setAt(i, int(v.atInt()));
    }
    void insertAt(int pos, const VunVariant& v) override { items.insertAt(pos, int(v.atInt()), 1); }
    int size() const override { return items.size(); }
    void remove(int fr, int n) override { items.remove(fr, n); }
};

}  // namespace

// ---- Names ------------------------------------------------------------------------------

TEST(VariantNames, LookupByShortName) {
    // This lookup ignores case and knows the short names only: "Integer" and "Logical Vector" are
    // full names and give vvNull. A miss is thus an ordinary result here, not a failed check.
    // Reserved codes can be found too, as "Spare23" shows.
    const struct {
        VunString name;
        VunVariantType code;
    } rows[] = {
        {"lvector", vvBitVector},
        {"LVECTOR", vvBitVector},
        {"LVector", vvBitVector},
        {"Logical Vector", vvNull},
        {"", vvNull},
        {VunString(), vvNull},
        {"dateVECTOR", vvDateVector},
        {"Spare23", VunVariantType(23)},
        {"Integer", vvNull},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name.isNull() ? "(null)" : row.name.cs());
        EXPECT_EQ(VunVariant::typeFromName(row.name), row.code);
    }
}

// Unlike the lookup by short name, this one distinguishes case and ends the program on an unknown
// name, so text from outside has to be checked before it is passed in.
TEST(VariantNames, LookupByFullName) {
    EXPECT_EQ(VunVariant::typeFromFullName("Logical Vector"), vvBitVector);
    EXPECT_EQ(VunVariant::typeFromFullName("Date and Time"), vvDate);
    EXPECT_DEATH(VunVariant::typeFromFullName("logical vector"),
                 failedCheck("pos!=-1", "typeFromFullName"));
    EXPECT_DEATH(VunVariant::typeFromFullName(""), failedCheck("pos!=-1", "typeFromFullName"));
}

TEST(VariantNames, NamesOfCodes) {
    EXPECT_EQ(str(VunVariant::typeName(vvInt)), "Int");
    EXPECT_EQ(str(VunVariant::typeFullName(vvInt)), "Integer");
    EXPECT_EQ(str(VunVariant::typeFullName(vvDate)), "Date and Time");
    EXPECT_EQ(str(VunVariant::typeName(vvBitVector)), "LVector");
    EXPECT_EQ(str(VunVariant::typeName(vvRegex)), "Regexp");
    // Both tables carry a null entry after the last code, so each needs vvEND + 1 elements.
    EXPECT_EQ(VunVariantTypeName[vvEND], nullptr);
    EXPECT_EQ(VunVariantTypeNameFull[vvEND], nullptr);
}

// Every code, the reserved ones included, has names of its own in both
// tables: each name leads back to its code, and no name is used twice.
TEST(VariantNames, EveryNameLeadsBackToItsCode) {
    // The second member of what insert returns is false if the name is already in the set, so a
    // code that repeats an earlier name fails with its own number in the trace.
    std::set<std::string> shortNames, fullNames;
    for (int t = 0; t < vvEND; ++t) {
        SCOPED_TRACE(t);
        const VunVariantType code = VunVariantType(t);
        EXPECT_EQ(VunVariant::typeFromName(VunVariant::typeName(code)), code);
        EXPECT_EQ(VunVariant::typeFromFullName(VunVariant::typeFullName(code)), code);
        EXPECT_TRUE(shortNames.insert(str(VunVariant::typeName(code))).second);
        EXPECT_TRUE(fullNames.insert(str(VunVariant::typeFullName(code))).second);
    }
}

// ---- Classification -------------------------------------------------------------------

TEST(VariantTypes, VectorTypes) {
    // The loop goes through every code below vvEND, so a new vector type has to be added to this
    // set as well. A String counts as a vector, with characters as its elements.
    const std::set<int> vectors = {vvString,  vvVVector, vvBitVector,  vvSVector,   vvIVector,
                                   vvRVector, vvVector,  vvNullVector, vvDateVector};
    for (int t = 0; t < vvEND; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(VunVariant::isVectorType(VunVariantType(t)), vectors.count(t) == 1);
    }
}

TEST(VariantTypes, VectorTypeOfElements) {
    // Element types without a vector of their own, such as Map, Image and Word, all lead to the
    // general vvVector.
    const struct {
        VunVariantType element, vector;
    } rows[] = {
        {vvNull, vvNullVector}, {vvString, vvSVector},  {vvInt, vvIVector}, {vvReal, vvRVector},
        {vvBool, vvBitVector},  {vvVariant, vvVVector}, {vvChar, vvString}, {vvDate, vvDateVector},
        {vvMap, vvVector},      {vvImage, vvVector},    {vvWord, vvVector},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.element));
        EXPECT_EQ(VunVariant::vectorType(row.element), row.vector);
    }
}

TEST(VariantTypes, ElementTypes) {
    const struct {
        VunVariantType type, element;
    } rows[] = {
        {vvString, vvChar}, {vvVVector, vvVariant}, {vvBitVector, vvBool},  {vvSVector, vvString},
        {vvIVector, vvInt}, {vvRVector, vvReal},    {vvDateVector, vvDate}, {vvNullVector, vvNull},
        {vvInt, vvNull},    {vvMap, vvNull},        {vvIMatrix, vvNull},    {vvNull, vvNull},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.type));
        // The values are empty, so the element type has to follow from the type code and not from
        // a first element.
        EXPECT_EQ(VunVariant::createEmpty(row.type).elementType(), row.element);
    }
    // A vvVector has no fixed element type and reports the code of the element vector it holds.
    // That is vvIVector, which CountingVector passes to its base class, and not vvInt.
    const VunVariant vector(URefPointer<VunAbstractVector>(new CountingVector(GVector<int>(2))));
    EXPECT_EQ(vector.type(), vvVector);
    EXPECT_EQ(vector.elementType(), vvIVector);
}

TEST(VariantTypes, Defined) {
    VunDate day;
    day.year = 2024;
    // Both reals hold 1.5, so only their kind can make the difference: ND is undefined, while a
    // bound is still a value.
    VunVariant nd(1.5), below(1.5);
    nd.setXrealSpec(DBSPEC_ND);
    below.setXrealSpec(DBSPEC_LESS);
    // Emptiness alone does not make a value undefined. Empty texts and images are undefined, but
    // an empty Collection, Map or NullVector is defined, and so are 0 and false.
    const struct {
        const char* what;
        VunVariant v;
        bool defined;
    } rows[] = {
        {"Null", VunVariant(), false},
        {"empty String", VunVariant(""), false},
        {"null String", VunVariant::createEmpty(vvString), false},
        {"blank String", VunVariant(" "), true},
        {"Real of kind ND", nd, false},
        {"Real of kind below", below, true},
        {"Int 0", VunVariant(0), true},
        {"false", VunVariant(false), true},
        {"all-zero Date", VunVariant(VunDate()), false},
        {"Date", VunVariant(day), true},
        {"empty Collection", VunVariant(VunVariantVector()), true},
        {"empty Map", VunVariant::createEmpty(vvMap), true},
        {"empty Image", VunVariant::createEmpty(vvImage), false},
        {"empty NullVector", VunVariant::createEmpty(vvNullVector), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.v.defined(), row.defined);
    }
}

// ---- Construction, empty values and accessors -------------------------------------------

TEST(VariantValues, ConstructorsSetTypeAndPayload) {
    EXPECT_EQ(VunVariant(int64_t(-7)).atInt(), -7);
    EXPECT_EQ(VunVariant(7).type(), vvInt);
    EXPECT_EQ(VunVariant(2.5).atReal(), 2.5);
    EXPECT_EQ(VunVariant(2.5).xrealSpec(), DBSPEC_NUMBER);
    EXPECT_TRUE(VunVariant(true).atBool());
    EXPECT_EQ(str(VunVariant("ab").atString()), "ab");
    // A null character pointer still makes a String variant, one that holds a null string;
    // atString would fail its check on a Null variant.
    EXPECT_TRUE(VunVariant(static_cast<const char*>(nullptr)).atString().isNull());
    VunDate d;
    d.year = 1999;
    d.second = 5;
    EXPECT_EQ(VunVariant(d).atDate(), d);
    // A null pointer to an element vector gives a Null variant, not a Vector with nothing behind
    // it.
    EXPECT_EQ(VunVariant(URefPointer<VunAbstractVector>()).type(), vvNull);
    const VunString text("shared");
    const VunVariant s(text);
    EXPECT_EQ(s.atString().cs(), text.cs());  // the text is shared, not copied
}

TEST(VariantValues, EmptyValues) {
    const VunVariant nv = VunVariant::createEmpty(vvNullVector);
    // A count_ of -1 marks the empty value while size() reports 0, so count_ must not be used as a
    // length.
    EXPECT_EQ(nv.atNullVector().count_, -1);
    EXPECT_EQ(nv.atNullVector().size(), 0);
    // The undefined Real holds the number 0.0 and differs from a plain zero only by its kind. An
    // Int has no kind, so its counterpart below is simply 0.
    const VunVariant nd = VunVariant::createEmptyND(vvReal);
    EXPECT_EQ(nd.atReal(), 0.0);
    EXPECT_EQ(nd.xrealSpec(), DBSPEC_ND);
    EXPECT_FALSE(nd.defined());
    EXPECT_EQ(VunVariant::createEmptyND(vvInt).atInt(), 0);
    EXPECT_TRUE(VunVariant::createEmpty(vvVVector).atVVector().isNull());
    EXPECT_TRUE(VunVariant::createEmpty(vvIVector).atIVector().isNull());
    EXPECT_TRUE(VunVariant::createEmpty(vvMap).atMap().isEmpty());
    EXPECT_FALSE(VunVariant::createEmpty(vvBool).atBool());
    EXPECT_EQ(VunVariant::createEmpty(vvImage).atImage().type(), VunImageUnknown);
    EXPECT_TRUE(VunVariant::createEmpty(vvRegex).atRegex().pattern().isNull());
    EXPECT_TRUE(VunVariant::createEmpty(vvDate).atDate().isNull());
    EXPECT_EQ(VunVariant::createEmpty(vvChar).type(), vvChar);
}

TEST(VariantValues, CodesThatCannotBeMade) {
    // vvVector is among the codes without an empty value, although vectorType returns it for Map
    // or Image. The result of vectorType can therefore not be handed to createEmpty unchecked.
    for (int t : {int(vvVector), int(vvEnum), int(vvVariant), int(vvType), int(vvColor),
                  int(vvXRVector), int(vvWord), 6, 7, 8, 23}) {
        SCOPED_TRACE(t);
        // A death test runs its statement in a child process, so the loop goes on to the next code
        // after each failed check.
        EXPECT_DEATH(VunVariant::createEmpty(VunVariantType(t)), failedCheck("0", "createEmpty"));
    }
}

TEST(VariantValues, AccessorsCheckTheType) {
    // The accessors never convert: a wrong type ends the program, even between Int and Real. The
    // changing accessors are no exception, so qVector does not turn a Null into a Vector.
    VunVariant i(5);
    EXPECT_DEATH(i.atReal(), failedCheck("type()==vvReal", "atReal"));
    EXPECT_DEATH(i.qMap(), failedCheck("type()==vvMap", "qMap"));
    EXPECT_DEATH(i.atString(), failedCheck("type()==vvString", "atString"));
    EXPECT_DEATH(i.xrealSpec(), failedCheck("type()==vvReal", "xrealSpec"));
    EXPECT_DEATH(VunVariant(1.0).atInt(), failedCheck("type()==vvInt", "atInt"));
    EXPECT_DEATH(VunVariant().qVector(), failedCheck("type()==vvVector", "qVector"));
}

// ---- Copies -------------------------------------------------------------------------------

TEST(VariantCopies, KindTravelsWithRealsOnly) {
    VunVariant r(2.0);
    r.setXrealSpec(DBSPEC_GREATER);
    const VunVariant copy(r);
    EXPECT_EQ(copy.xrealSpec(), DBSPEC_GREATER);
    // The target starts as a String, so the assignment has to replace the payload and the type and
    // also bring the kind along.
    VunVariant target("x");
    target = r;
    EXPECT_EQ(target.xrealSpec(), DBSPEC_GREATER);
    target = VunVariant(3);
    EXPECT_EQ(target.atInt(), 3);
}

// Each copy of a Regexp owns its compiled expression: releasing one leaves
// the other matching.
TEST(VariantCopies, RegexpCopiesOwnTheirExpression) {
    const VunVariant first = regexFromPattern("ab+c");
    ASSERT_EQ(first.type(), vvRegex);
    {
        const VunVariant second(first);
        // Each variant holds a regexp object of its own. Were it shared without a count, the end
        // of this block would free the expression that first still uses below.
        EXPECT_NE(&second.atRegex(), &first.atRegex());
        EXPECT_TRUE(regexMatches(second.atRegex(), "xabbbc"));
    }
    EXPECT_TRUE(regexMatches(first.atRegex(), "xabbbc"));
    EXPECT_FALSE(regexMatches(first.atRegex(), "xac"));
    // The same rule is checked for assignment: third takes a copy of first and then drops it
    // again.
    VunVariant third("t");
    third = first;
    third = VunVariant();
    EXPECT_TRUE(regexMatches(first.atRegex(), "abc"));
}

TEST(VariantCopies, ImageCopiesShareTheirBytes) {
    VunImage image;
    image.setImage(VunImagePNG, 2, 3, VunString("\x89PNG\r\n\x1a\n", 8));
    const VunVariant first(image);
    const VunVariant second(first);
    // Two levels are told apart here: the image objects are separate, while the block of bytes
    // inside them is the same one.
    EXPECT_NE(&second.atImage(), &first.atImage());
    EXPECT_EQ(second.atImage().bytes().getData(), image.bytes().getData());
    EXPECT_TRUE(second.defined());
}

TEST(VariantCopies, CollectionCopyIsUnsharedByAChange) {
    VunVariantVector items;
    items.append(VunVariant(1));
    items.append(VunVariant("two"));
    const VunVariant first(items);
    VunVariant second(first);
    // Copying shares the block. Only the write through qVVector gives second a block of its own,
    // with the untouched element "two" carried over.
    EXPECT_EQ(second.atVVector().getData(), first.atVVector().getData());
    second.qVVector().setAt(0, VunVariant(9));
    EXPECT_EQ(first.atVVector()[0].atInt(), 1);
    EXPECT_EQ(second.atVVector()[0].atInt(), 9);
    EXPECT_EQ(str(second.atVVector()[1].atString()), "two");
}

TEST(VariantCopies, MapCopyIsUnsharedByAChange) {
    VunVariant first = VunVariant::createEmpty(vvMap);
    first.qMap().insert("a", VunVariant(1));
    VunVariant second(first);
    // Equal body pointers show that the copy shares its map. The insert through qMap then
    // separates second, and as the key "a" exists already, its value is replaced.
    EXPECT_EQ(second.atMap().body(), first.atMap().body());
    second.qMap().insert("a", VunVariant(2));
    EXPECT_EQ(first.atMap().value("a").atInt(), 1);
    EXPECT_EQ(second.atMap().value("a").atInt(), 2);
}

// A Vector variant shares its element vector; qVector gives the changing
// copy a private one and leaves the other copy with the old elements.
TEST(VariantCopies, QVectorUnsharesTheElementVector) {
    // Reading the count first makes the checks below independent of element vectors left over from
    // elsewhere.
    const int before = CountingVector::live;
    {
        const VunVariant first(
            URefPointer<VunAbstractVector>(new CountingVector(GVector<int>::make(1, 2))));
        VunVariant second(first);
        EXPECT_EQ(first.atVector()->nofRef_, 2);
        VunAbstractVector* shared = first.atVector().ptr();
        // With two variants on one object, qVector has to make a copy and release its hold on the
        // shared one, which takes the count from 2 to 1 on each side.
        URefPointer<VunAbstractVector>& own = second.qVector();
        EXPECT_NE(own.ptr(), shared);
        EXPECT_EQ(own->nofRef_, 1);
        EXPECT_EQ(shared->nofRef_, 1);
        // qVector separates the objects, but makeCopy hands on the same element block. This call
        // separates the elements too, before qSetAt writes.
        own->unlink();
        own->qSetAt(0, VunVariant(7));
        EXPECT_EQ(first.atVector()->at(0).atInt(), 1);
        EXPECT_EQ(second.atVector()->at(0).atInt(), 7);
        EXPECT_EQ(second.qVector().ptr(), own.ptr());  // private already: kept
        // Exactly two objects are alive, the shared original and the private copy, so the repeated
        // qVector call made no third one.
        EXPECT_EQ(CountingVector::live, before + 2);
    }
    EXPECT_EQ(CountingVector::live, before);
}

TEST(VariantCopies, AssignmentFromAnOwnElement) {
    VunVariantVector inner;
    inner.append(VunVariant("kept"));
    VunVariant holder(inner);
    // Dropping this handle leaves holder as the only owner of the element block. The assignment
    // below releases that block while its source lies inside it, so the source has to be secured
    // before the old payload goes.
    inner = VunVariantVector();
    holder = holder.atVVector()[0];  // the element lives inside the target
    EXPECT_EQ(str(holder.atString()), "kept");
    VunVariant self("same");
    // Assigning through the reference is a self-assignment, where releasing the old text before
    // taking the new one would lose it.
    VunVariant& alias = self;
    self = alias;
    EXPECT_EQ(str(self.atString()), "same");
}

TEST(VariantCopies, ReleasingScalarsReleasesNothing) {
    VunVariant c = charVariant('A');
    EXPECT_EQ(c.type(), vvChar);
    // destroy releases the payload only and does not turn the variant into Null. The object is
    // then refilled in place by copyToEmptyFrom, which may bring another type.
    c.destroy();
    EXPECT_EQ(c.type(), vvChar);  // the type byte stays
    c.copyToEmptyFrom(VunVariant(4));
    EXPECT_EQ(c.atInt(), 4);
}

// Scalars and dates live in the payload word: copying them allocates
// nothing; copying a container raises the count of its block.
TEST(VariantCopies, ScalarCopiesDoNotAllocate) {
    VunDate d;
    d.year = 2024;
    // All sources are built before the watch is armed, so their own allocations are not counted.
    // The String row passes as well because its text is shared.
    const VunVariant values[] = {VunVariant(1), VunVariant(2.5),  VunVariant(true),  VunVariant(d),
                                 VunVariant(),  charVariant('x'), VunVariant("text")};
    VunVariantVector items(3);
    const VunVariant collection(items);
    HeapWatch watch;
    // Without the hooks a count of 0 would prove nothing, so the test is skipped rather than
    // passed.
    if (!watch.available()) GTEST_SKIP() << "allocation hooks need the sanitizer build";
    watch.arm();
    for (const VunVariant& v : values) {
        VunVariant copy(v);
        VunVariant assigned;
        assigned = copy;
    }
    VunVariant shared(collection);
    // Counting stops before the checks, so that allocations of the test framework cannot disturb
    // the result.
    watch.disarm();
    EXPECT_EQ(watch.allocations(), 0);
    // The three holders of the block are items, collection and shared.
    EXPECT_EQ(items.dataRef()->numRef_, 3);
}
