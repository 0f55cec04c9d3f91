// The named-object base: handler attributes and vetoes, comparisons, the
// dotted name, header and options, and the packet body.
#include "values/vunobjectvalue.h"

#include <cstring>

#include "tests/values/object_fixture.h"
#include "values/intvalues.h"
#include "values/stringvalues.h"
#include "values/valuemakers.h"

namespace vunobjectvalue_test {

namespace {

// The fixture adds nothing to ObjectWorld but a suite name. New values start with no reference, so
// the tests wrap them in ValueRef, which takes one; the counts checked below rest on that.
class NamedObjectTest : public ObjectWorld {};

// The string comes back with no reference held, so the caller has to wrap it in a ValueRef.
Value* text(const char* s) { return new StringValue(s); }

TEST_F(NamedObjectTest, HandlerAttributesReadAndSet) {
    ValueRef object(new CountedObject("x", VTFunction));
    ValueRef onChange(text("onChange"));
    ValueRef onItem(text("onItemChange"));
    ValueRef other(text("onchange"));
    ValueRef number(makeIntValue(1));
    EXPECT_EQ(object->At(onChange.get(), interp), nullptr);

    ValueRef handler(new HandlerValue(nullptr));
    EXPECT_TRUE(object->setIndValue(onChange.get(), handler.get(), interp));
    Value* got = object->At(onChange.get(), interp);
    EXPECT_EQ(got, handler.get());
    EXPECT_EQ(handler->refCount(), 3);  // ours, the object's, the one At gave
    // At hands out a reference of its own, which must be given back; the count of 2 checked at the
    // end depends on it.
    got->release();
    EXPECT_EQ(object->At(onItem.get(), interp), nullptr);

    // Only the exact spelling names a handler attribute: "onchange" differs by one capital and is
    // refused, as is an index that is not a string.
    EXPECT_FALSE(object->setIndValue(other.get(), handler.get(), interp));
    EXPECT_FALSE(object->setIndValue(number.get(), handler.get(), interp));
    EXPECT_EQ(object->At(other.get(), interp), nullptr);

    // Replacing a handler by itself keeps it alive.
    EXPECT_TRUE(object->setIndValue(onChange.get(), handler.get(), interp));
    // One reference is the test's and one the object's. Storing the same handler again must add
    // and drop one: 3 would mean a leak, 1 a reference released too often.
    EXPECT_EQ(handler->refCount(), 2);
}

TEST_F(NamedObjectTest, HandlerVetoesOnlyWithSharedFalse) {
    // False in value but a different object from sharedLogical(false). Its row expects the change
    // to go through, so a veto is recognised by the object's identity and not by its truth value.
    ValueRef freshFalse(new LogicalValue(0, 1));
    struct Row {
        const char* what;
        Value* answer;
        bool allowed;
    } rows[] = {
        {"shared false", sharedLogical(false), false},
        {"shared true", sharedLogical(true), true},
        {"null", nullptr, true},
        {"another false value", freshFalse.get(), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ValueRef object(new CountedObject("x", VTFunction));
        ValueRef onChange(text("onChange"));
        ValueRef onItem(text("onItemChange"));
        // One handler serves both attributes, so its call list shows the two notifications in the
        // order they were made.
        HandlerValue* handler = new HandlerValue(row.answer);
        ValueRef hold(handler);
        object->setIndValue(onChange.get(), handler, interp);
        object->setIndValue(onItem.get(), handler, interp);
        ValueRef v(makeIntValue(7));
        ValueRef index(makeIntValue(2));
        EXPECT_EQ(object->OnChange(v.get(), nullptr), row.allowed);
        EXPECT_EQ(object->OnItemChange(index.get(), v.get(), nullptr), row.allowed);
        ASSERT_EQ(handler->calls.size(), 2u);
        EXPECT_EQ(handler->calls[0], (std::vector<Value*>{object.get(), v.get()}));
        // The index comes last in the handler's arguments although OnItemChange takes it first. A
        // handler can therefore read object and value at the same places for both kinds of change.
        EXPECT_EQ(handler->calls[1], (std::vector<Value*>{object.get(), v.get(), index.get()}));
    }
}

TEST_F(NamedObjectTest, NoHandlerOrNullValueAllowsWithoutACall) {
    ValueRef object(new CountedObject("x", VTFunction));
    ValueRef v(makeIntValue(1));
    EXPECT_TRUE(object->OnChange(v.get(), nullptr));
    // This handler would veto if it were asked, so a true result below can only come from skipping
    // the call.
    HandlerValue* handler = new HandlerValue(sharedLogical(false));
    ValueRef hold(handler);
    ValueRef onChange(text("onChange"));
    object->setIndValue(onChange.get(), handler, interp);
    EXPECT_TRUE(object->OnChange(nullptr, nullptr));
    // Here v stands in the index place and the new value is null; a valid index alone does not
    // cause a call.
    EXPECT_TRUE(object->OnItemChange(v.get(), nullptr, nullptr));
    EXPECT_TRUE(handler->calls.empty());
}

// The compute routine's result goes to the handler and is dropped after.
Value* computeSum(Value*, Value* argument, Interpreter*) {
    // The cast is unchecked, so the argument must be an IntValue. For 1 the result is a fresh
    // value of 101 with no reference held.
    return makeIntValue(static_cast<IntValue*>(argument)->value() + 100);
}
// Returns the argument without adding a reference, so OnChange has to tell this case from a fresh
// result before it drops anything.
Value* computeSame(Value*, Value* argument, Interpreter*) { return argument; }

TEST_F(NamedObjectTest, ComputedValueReachesTheHandlerAndIsReleased) {
    ValueRef object(new CountedObject("x", VTFunction));
    HandlerValue* handler = new HandlerValue(nullptr);
    ValueRef hold(handler);
    ValueRef onChange(text("onChange"));
    object->setIndValue(onChange.get(), handler, interp);
    ValueRef v(makeIntValue(1));
    // The routine travels as a plain void pointer, so nothing checks its signature at compile
    // time; it must match that of computeSum.
    EXPECT_TRUE(object->OnChange(v.get(), reinterpret_cast<void*>(&computeSum)));
    ASSERT_EQ(handler->calls.size(), 1u);
    // Only the address is compared. The computed value has already been dropped by now, so the
    // recorded pointer must not be followed.
    EXPECT_NE(handler->calls[0][1], v.get());
    // The computed value is the new value itself: it stays the caller's.
    EXPECT_TRUE(object->OnChange(v.get(), reinterpret_cast<void*>(&computeSame)));
    EXPECT_EQ(handler->calls[1][1], v.get());
    // Releasing the result of computeSame as if it were fresh would take away the only reference,
    // the test's own, and destroy v.
    EXPECT_EQ(v->refCount(), 1);
}

TEST_F(NamedObjectTest, ComparesByNameThenByTypeWeight) {
    ValueRef a(new FolderValue("abc", nullptr, false));
    ValueRef b(new FolderValue("bbc", nullptr, false));
    // The first byte, 0xC3, is -61 as a signed char and so sorts before 'a', which is 97. Compared
    // as unsigned it would be 195 and the expected answers would be reversed.
    ValueRef high(new FolderValue("\xC3x", nullptr, false));
    ValueRef lower(new FolderValue("a", nullptr, false));
    ValueRef same(new CountedObject("abc", VTFunction));
    ValueRef number(makeIntValue(3));
    ValueRef untyped(new Value(kOrdinaryFlags));
    struct Row {
        const char* what;
        Value* left;
        Value* right;
        Value* ls;
        Value* gt;
        Value* eq;
    } rows[] = {
        {"first letter earlier", a.get(), b.get(), sharedLogical(true), sharedLogical(false),
         sharedLogical(false)},
        {"signed first byte", high.get(), lower.get(), sharedLogical(true), sharedLogical(false),
         sharedLogical(false)},
        {"equal names of two types", a.get(), same.get(), sharedLogical(false),
         sharedLogical(false), sharedLogical(true)},
        {"folder against integer", a.get(), number.get(), sharedLogical(false), sharedLogical(true),
         nullptr},
        {"untyped", a.get(), untyped.get(), nullptr, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Results are compared by address: a comparison must return one of the two shared
        // logicals, or null where it has no answer. A folder and an integer can be ordered by type
        // weight, yet eq gives null for them.
        EXPECT_EQ(row.left->ls(row.right), row.ls);
        EXPECT_EQ(row.left->gt(row.right), row.gt);
        EXPECT_EQ(row.left->eq(row.right), row.eq);
    }
}

TEST_F(NamedObjectTest, FullNameStopsBeforeTheCurrentFolder) {
    FolderValue* a = makeFolder(globals, "a", root);
    FolderValue* b = makeFolder(a->table, "b", a);
    CountedObject* x = new CountedObject("x", VTFunction);
    // The test takes no reference on x, so from here it relies on the folder's table to keep it.
    b->table->Insert(x);
    struct Row {
        FolderValue* current;
        const char* full;
    } rows[] = {{root, "a.b.x"}, {a, "b.x"}, {b, "x"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.full);
        // The walk up through the parents ends at the current folder, whose own name is left out:
        // from a, the object a.b.x is called "b.x".
        current = row.current;
        EXPECT_STREQ(x->obj_name(true).cs(), row.full);
    }
    EXPECT_STREQ(x->obj_name(false).cs(), "x");
    EXPECT_STREQ(x->asString(nullptr, nullptr).cs(), "x");
}

TEST_F(NamedObjectTest, PacketBodyIsTypeAndName) {
    ValueRef object(new CountedObject("abc", VTFunction));
    // A function is read back through its name: it is written while the
    // global table finds it by that name.
    EXPECT_EQ(object->get_packet_size(), 0);
    globals->Insert(object.get());
    // Four bytes of type code, four of name length and three letters make 11.
    ASSERT_EQ(object->get_packet_size(), 11);
    char body[11];
    object->get_as_packet(body);
    // Both numbers are stored low byte first, and the name has no terminating zero, so a reader
    // has to rely on the length.
    const char expected[11] = {'f', 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'};
    EXPECT_EQ(std::memcmp(body, expected, 11), 0);
    // It starts with an empty name and no type, so both values checked below must have come from
    // the packet.
    ValueRef back(new CountedObject("", VTUnknown));
    EXPECT_EQ(back->from_bin_packet(body, 11, 0, 0), 11);
    EXPECT_EQ(back->type(), VTFunction);
    EXPECT_STREQ(static_cast<VunObjectValue*>(back.get())->name.cs(), "abc");
}

// Read back, type code 0 is an untyped value of four bytes: a named object
// of no type has no packet form, or its name would be read as what follows.
TEST_F(NamedObjectTest, ObjectOfNoTypeHasNoPacketForm) {
    ValueRef object(new CountedObject("Char", VTUnknown));
    EXPECT_EQ(object->get_packet_size(), 0);
}

TEST_F(NamedObjectTest, CopyIsTheObjectItself) {
    ValueRef object(new CountedObject("x", VTFunction));
    // No second object is made, but the returned pointer carries a reference that the caller must
    // release, just as for a real copy.
    Value* copy = object->makeCopy();
    EXPECT_EQ(copy, object.get());
    EXPECT_EQ(object->refCount(), 2);
    copy->release();
    EXPECT_TRUE(object->isNamedObject());
    EXPECT_FALSE(object->isSimple());
}

TEST_F(NamedObjectTest, HeaderIsMadeOnFirstStore) {
    ValueRef object(new CountedObject("x", VTFunction));
    ValueRef key(text("k"));
    EXPECT_EQ(object->headerAt(key.get()), nullptr);
    ValueRef five(makeIntValue(5));
    EXPECT_TRUE(object->headerSetAt(key.get(), five.get()));
    // headerAt returns a reference already taken, so it is adopted; a plain ValueRef would add
    // another and leak the value.
    ValueRef got = ValueRef::adopt(object->headerAt(key.get()));
    ASSERT_NE(got.get(), nullptr);
    EXPECT_STREQ(got->asString(nullptr, nullptr).cs(), "5");
}

TEST_F(NamedObjectTest, OptionWordsByNameAndPosition) {
    CountedObject* object = new CountedObject("f", VTFunction);
    ValueRef hold(object);
    EXPECT_EQ(object->getOptWord(const_cast<char*>("global")), nullptr);
    object->options = makeCollectionValue();
    // Assigning the field takes no reference, so the one the object holds on its options is added
    // by hand.
    object->options->addRef();
    ValueRef no(text("no"));
    object->options->Insert(no.get(), "global", -1, false);
    EXPECT_EQ(object->getOptWord(const_cast<char*>("global")), no.get());
    // A literal 0 selects the overload taking a position, not a null name; hence the casts on the
    // calls by name.
    EXPECT_EQ(object->getOptWord(0), no.get());
    EXPECT_EQ(object->getOptWord(const_cast<char*>("all")), nullptr);
    // The test and the collection hold one each. Unlike At, getOptWord only lends its result, and
    // releasing it would be one release too many.
    EXPECT_EQ(no->refCount(), 2);
}

TEST_F(NamedObjectTest, CurrentObjectIsAskedOfTheClass) {
    CountedObject* loose = new CountedObject("g", VTInteger);
    ValueRef hold(loose);
    EXPECT_FALSE(loose->isCurrent());  // no table
    CountedObject* filed = new CountedObject("h", VTInteger);
    globals->Insert(filed);
    EXPECT_TRUE(filed->isCurrent());
    CountedObject* newer = new CountedObject("k", VTInteger);
    globals->Insert(newer);
    // Both objects have the same type, and the later insertion takes over as current, although h
    // is still in the table.
    EXPECT_FALSE(filed->isCurrent());
    EXPECT_TRUE(newer->isCurrent());
}

}  // namespace

}  // namespace vunobjectvalue_test
