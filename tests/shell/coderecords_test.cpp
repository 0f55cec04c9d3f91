// Tests of the object records of compiled-code files: local variables,
// functions, classes with their parents, properties and class fields, and
// aliases, as bytes and read back.
#include <gtest/gtest.h>

#include <climits>

#include <string>

#include "arrays/collectionvalues.h"
#include "base/exceptions.h"
#include "tests/shell/codefilefixture.h"
#include "values/aliasvalue.h"
#include "values/functionvalues.h"
#include "values/nullvalues.h"
#include "values/userclassvalues.h"
#include "values/variablevalues.h"

namespace {

// These tests build an object by hand or by compiling a script, write its record to an OBinStream
// and compare the bytes with ones spelled out through ImageBytes. The bytes then go back through a
// CodeImage, and the tests check the fields of the object read and often that the read position
// stopped at the end of the record. Damaged or refused records are fed straight to the readers.
// The class tests share helpers that write one class and read one back. In the fixture `out` holds
// the printed messages, but several tests hide it with a local stream of the same name.
class CodeRecordTest : public CodeFileFixture {
protected:
    // The record of `cls` as written alone.
    std::string classRecord(UserClassValue* cls) {
        // A fresh all-false table makes each record independent of earlier writes: a script parent
        // not yet marked here is written inside the record.
        bool written[kCodeTypeCount] = {};
        OBinStream stream;
        EXPECT_GT(write_user_class(cls, stream, written), 0) << out;
        return bytesOf(stream);
    }
    // Reads the class record `bytes`; `existed` tells whether it merged.
    ValueRef readClass(const std::string& bytes, bool& existed) {
        CodeImage in = image(bytes);
        VunString parentName;
        ValueRef read = read_user_class(in, parentName, existed);
        // Reading must consume the record exactly; a reader that stops short or runs on would
        // misplace whatever follows it in a real file.
        EXPECT_EQ(in.pos(), static_cast<int>(bytes.size()));
        return read;
    }
    // Looks the class up among the shell's objects and casts only after the type check. A missing
    // or different object gives null, so callers assert before they use the result.
    UserClassValue* scriptClass(const char* name) {
        Value* v = object(name);
        return isScriptClass(v) ? static_cast<UserClassValue*>(v) : nullptr;
    }
};

TEST_F(CodeRecordTest, ALocalVariableRecordIsFourteenBytesAndItsName) {
    ValueRef variable(new LocalVariableValue("abc", 2, -1));
    static_cast<LocalVariableValue*>(variable.get())->declType = VTInteger;
    OBinStream out;
    // 17 is the fixed 14 bytes plus the 3 letters of "abc": 4 for the length of the name, 2 each
    // for slot, frame level and type, and 4 for the flags.
    EXPECT_EQ(writeLocalVariable(static_cast<LocalVariableValue*>(variable.get()), out), 17);
    const std::string bytes = bytesOf(out);
    // The declared type is stored as the letter 'i', not as the enum's number, and the name has no
    // terminating zero.
    EXPECT_EQ(bytes, ImageBytes().str("abc").u16(2).u16(-1).u16('i').u32(variable->flags()).text());
    CodeImage in = image(bytes);
    ValueRef read = readLocalVariable(in);
    auto* local = static_cast<LocalVariableValue*>(read.get());
    EXPECT_STREQ(local->name.cs(), "abc");
    EXPECT_EQ(local->slot, 2);
    // The level went out as an unsigned 16-bit field, so the reader has to extend the sign;
    // otherwise -1 would come back as 65535.
    EXPECT_EQ(local->frameLevel, -1);
    EXPECT_EQ(local->declType, VTInteger);
    EXPECT_EQ(in.pos(), 17);
}

TEST_F(CodeRecordTest, ALocalVariableRecordCannotSetHowItsMemoryIsHeld) {
    // Found by fuzzing: the table-column bit made the release treat the
    // variable as a column.
    const std::string bytes = ImageBytes()
                                  .str("v")
                                  .u16(0)
                                  .u16(-1)
                                  .u16(0)
                                  .u32(kOrdinaryFlags | kFlagTableColumn | kFlagOwnsTarget)
                                  .text();
    CodeImage in = image(bytes);
    ValueRef read = readLocalVariable(in);
    // Both extra bits from the file are dropped while the ordinary ones survive.
    EXPECT_EQ(read->flags(), kOrdinaryFlags);
}

TEST_F(CodeRecordTest, AFunctionWithoutBodyRoundTrips) {
    ValueRef f(new UserFunctionValue(UserFunctionValue::kNoBody, "nobody"));
    OBinStream out;
    write_user_function(static_cast<UserFunctionValue*>(f.get()), out);
    const std::string bytes = bytesOf(out);
    // The order is the external byte, body start, body end, name and then three 16-bit counts, the
    // last of which is that of the nested functions.
    EXPECT_EQ(bytes, ImageBytes()
                         .u8(0)
                         .u32(kCodeNoIndex)
                         .u32(kCodeNoIndex)
                         .str("nobody")
                         .u16(0)
                         .u16(0)
                         .u16(0)
                         .text());
    // The base of 500 is there to show that the no-index mark is not shifted: both body bounds
    // must still read as kNoBody, not as the mark plus 500.
    CodeImage in = image(bytes, 500);
    ValueRef read = read_user_function(in);
    auto* g = static_cast<UserFunctionValue*>(read.get());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->bodyStart, UserFunctionValue::kNoBody);
    EXPECT_EQ(g->bodyEnd, UserFunctionValue::kNoBody);
    EXPECT_FALSE(g->isExternal());
}

// A stored index that the base takes beyond the int range, or onto the
// no-index mark, is damage, not an overflow.
TEST_F(CodeRecordTest, IndexesRelocatedBeyondTheIntRangeAreDamage) {
    // The content does not matter here, since relocate works only on its argument and the image's
    // base.
    const std::string bytes = ImageBytes().u8(0).text();
    CodeImage in = image(bytes, 2);
    EXPECT_EQ(in.relocate(kCodeNoIndex), kCodeNoIndex);
    // 2147483644 + 2 = 2147483646, one below INT_MAX, is the highest result accepted.
    EXPECT_EQ(in.relocate(2147483644), 2147483646);
    // The sum is exactly INT_MAX, which an int can hold but which would then read as "no index".
    EXPECT_THROW(in.relocate(2147483645), EReadCode);
    EXPECT_THROW(in.relocate(2147483646), EReadCode);
    CodeImage low = image(bytes, -2);
    // INT_MIN + 1 - 2 lies one below INT_MIN, so the lower end needs the check as well.
    EXPECT_THROW(low.relocate(INT_MIN + 1), EReadCode);
}

TEST_F(CodeRecordTest, AFunctionRecordCarriesItsLocalsParametersAndNestedFunctions) {
    // The source gives outer two parameters, a further local c and one nested function, so that no
    // list in the record is empty.
    ASSERT_EQ(compile("function outer(a, b)\n  c = a\n  function inner(d)\n    return d\n"
                      "  endfunction\n  return inner(c) + b\nendfunction\n"),
              0)
        << out;
    auto* outer = static_cast<UserFunctionValue*>(object("outer"));
    OBinStream stream;
    write_user_function(outer, stream);
    const std::string bytes = bytesOf(stream);
    // With a base of 10 each body index must come back 10 higher, as if ten instructions were
    // already on the code list.
    CodeImage in = image(bytes, 10);
    ValueRef read = read_user_function(in);
    auto* copy = static_cast<UserFunctionValue*>(read.get());
    ASSERT_NE(copy, nullptr) << out;
    EXPECT_EQ(in.pos(), static_cast<int>(bytes.size()));
    EXPECT_EQ(copy->bodyStart, outer->bodyStart + 10);
    EXPECT_EQ(copy->bodyEnd, outer->bodyEnd + 10);
    ASSERT_EQ(copy->paramCount(), 2);
    EXPECT_STREQ(copy->params[1].name.cs(), "b");
    EXPECT_EQ(copy->locals.size(), outer->locals.size());
    UserFunctionValue* inner = copy->getChild("inner");
    ASSERT_NE(inner, nullptr);
    // The parent link must lead to the new copy; a link to the compiled outer would tie the two
    // objects together.
    EXPECT_EQ(inner->parent, copy);
    EXPECT_EQ(inner->paramCount(), 1);
}

TEST_F(CodeRecordTest, OlderVersionsLackTheExternalByteAndTheClassMembers) {
    // A version '0' record begins at once with the body start, 4, and end, 9. Read as a current
    // record, the first byte of the 4 would be taken for the external byte and everything after it
    // would shift.
    const std::string v0 = ImageBytes().u32(4).u32(9).str("old").u16(0).u16(0).u16(0).text();
    CodeImage in0 = image(v0, 0, '0');
    ValueRef f = read_user_function(in0);
    ASSERT_TRUE(f);
    EXPECT_EQ(in0.pos(), static_cast<int>(v0.size()));
    EXPECT_EQ(static_cast<UserFunctionValue*>(f.get())->bodyStart, 4);

    // This record ends after three counts, where a current class record has five, so the reader
    // must not look for the last two.
    const std::string v1 = ImageBytes()
                               .u16(0)
                               .u16(0)
                               .u32(kCodeNoIndex)
                               .u32(kCodeNoIndex)
                               .str("OldClass")
                               .str("")
                               .u16(0)
                               .u16(0)
                               .u16(0)
                               .text();
    CodeImage in1 = image(v1, 0, '1');
    // Both results start with the wrong value, which shows that the reader sets them even when
    // there is no parent and no merge.
    VunString parentName("x");
    bool existed = true;
    ValueRef cls = read_user_class(in1, parentName, existed);
    ASSERT_TRUE(cls) << out;
    EXPECT_EQ(in1.pos(), static_cast<int>(v1.size()));
    EXPECT_FALSE(existed);
    EXPECT_TRUE(parentName.isEmpty());
}

TEST_F(CodeRecordTest, AParentCollectedLaterIsWrittenInsideItsChildOnce) {
    ASSERT_EQ(compile("class Base\n  a\nendclass\nclass Derived(Base)\n  b\nendclass\n"), 0) << out;
    UserClassValue* base = scriptClass("Base");
    UserClassValue* derived = scriptClass("Derived");
    ASSERT_NE(base, nullptr);
    ASSERT_NE(derived, nullptr);
    ASSERT_EQ(derived->parent, base);
    TCollection classes(4, 4);
    // Derived goes in ahead of Base, so a writer walking the collection meets the child first and
    // has to write the parent within it.
    classes.Insert(derived);
    classes.Insert(base);
    bool written[kCodeTypeCount] = {};
    OBinStream out;
    ASSERT_GT(write_user_class(derived, out, written), 0);
    EXPECT_TRUE(written[base->typeCode]);
    EXPECT_TRUE(written[derived->typeCode]);
    // Only Base comes after position 0, and it is already marked as written, so no further class
    // record would follow.
    EXPECT_TRUE(is_last_class(&classes, 0, written)) << "the more flag after Derived is 0";
    const std::string bytes = bytesOf(out);
    // The explicit length of 2 is needed because the text contains a zero byte, at which a plain
    // literal would end.
    EXPECT_EQ(bytes.substr(0, 2), std::string("\x01\x00", 2)) << "the parent follows";
    EXPECT_EQ(bytes.substr(2, 2), std::string("\x00\x00", 2)) << "Base has no parent record";
}

TEST_F(CodeRecordTest, AClassRecordMergesIntoAnExistingClass) {
    ASSERT_EQ(compile("class Shape\n  w\n  function get_area()\n    return w\n  endfunction\n"
                      "  property area read get_area\nendclass\n"),
              0)
        << out;
    UserClassValue* shape = scriptClass("Shape");
    ASSERT_NE(shape, nullptr);
    // The count is taken before reading, since the merge works on this same object and would
    // change it.
    const int fields = shape->fieldCount();
    bool existed = false;
    ValueRef read = readClass(classRecord(shape), existed);
    ASSERT_TRUE(read) << out;
    EXPECT_TRUE(existed);
    // Merging returns the class already in the object table, not a second one of the same name.
    EXPECT_EQ(read.get(), shape);
    EXPECT_EQ(shape->fieldCount(), fields) << "a property already a field is not added";
}

TEST_F(CodeRecordTest, ANullClassFieldHasNoPacket) {
    ASSERT_EQ(compile("class Counter\n  n\nendclass\n"), 0) << out;
    UserClassValue* counter = scriptClass("Counter");
    ASSERT_NE(counter, nullptr);
    ValueRef null(new NULLValue(VTUnknown));
    counter->addClassField(null.get(), "total");
    const std::string bytes = classRecord(counter);
    // One class field is written as the count 1, the type character '0', the name and a packet
    // length of 0, with no packet bytes after it.
    const std::string tail = ImageBytes().u16(1).u16('0').str("total").u32(0).text();
    // Without this check a record shorter than the tail would make the unsigned subtraction below
    // wrap around.
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    // Read into a fresh class of another name.
    std::string renamed = bytes;
    // The search text includes the length in front of the name, so the replacement changes the
    // length from 7 to 8 along with the letters. The new name is needed because "Counter" would
    // merge into the class that already exists.
    const std::string from = ImageBytes().str("Counter").text();
    const std::string to = ImageBytes().str("Counter2").text();
    renamed.replace(renamed.find(from), from.size(), to);
    bool existed = false;
    ValueRef read = readClass(renamed, existed);
    ASSERT_TRUE(read) << out;
    EXPECT_FALSE(existed);
    auto* copy = static_cast<UserClassValue*>(read.get());
    Value* total = copy->classFields->at(1, I);
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->type(), VTNull);
    // at() gave this reference to the caller, so it has to be given back here.
    total->release();
}

TEST_F(CodeRecordTest, AClassNamedLikeAFolderIsRefused) {
    // The record itself is well formed, without parent, body or members; only its name collides
    // with the existing folder object "shell".
    const std::string bytes = ImageBytes()
                                  .u16(0)
                                  .u16(0)
                                  .u32(kCodeNoIndex)
                                  .u32(kCodeNoIndex)
                                  .str("shell")
                                  .str("")
                                  .u16(0)
                                  .u16(0)
                                  .u16(0)
                                  .u16(0)
                                  .u16(0)
                                  .text();
    CodeImage in = image(bytes);
    VunString parentName;
    bool existed = false;
    // A name conflict is reported by an empty result and a message, unlike damaged bytes, which
    // throw EReadCode.
    EXPECT_FALSE(read_user_class(in, parentName, existed));
    EXPECT_EQ(out,
              " Error> object with name 'shell'('folder') already exist. Can not load "
              "object \n");
}

TEST_F(CodeRecordTest, AnAliasWithNamedParametersKeepsTheirDefaults) {
    auto* names = new VunString[2]{"a", "b"};
    ValueRef alias(new AliasValue("al", "a + b", 2, names));
    // Only b gets a default. The empty string at a's position keeps the two arrays in step.
    static_cast<AliasValue*>(alias.get())->setDefaults(new VunString[2]{VunString(), "1"});
    OBinStream out;
    write_alias(static_cast<AliasValue*>(alias.get()), out);
    const std::string bytes = bytesOf(out);
    // After the parameter count 2 and the named mark 1 come pairs of name and default, so the
    // missing default of a still takes up an empty string.
    EXPECT_EQ(bytes, ImageBytes()
                         .str("al")
                         .str("a + b")
                         .u16(2)
                         .u16(1)
                         .str("a")
                         .str("")
                         .str("b")
                         .str("1")
                         .text());
    CodeImage in = image(bytes);
    ValueRef read = read_alias(in);
    auto* copy = static_cast<AliasValue*>(read.get());
    EXPECT_EQ(copy->nParams, 2);
    EXPECT_EQ(copy->named, 1);
    EXPECT_STREQ(copy->names[1].cs(), "b");
    EXPECT_STREQ(copy->defaults[1].cs(), "1");
}

TEST_F(CodeRecordTest, CountsAndLengthsBeyondTheImageAreDamage) {
    // The first row promises 3 letters but ends after one, the second gives a length of -1, and
    // the third is complete but has 1000 as its declared type.
    const std::string rows[] = {
        ImageBytes().str("abc").text().substr(0, 5),
        ImageBytes().u32(-1).text(),
        ImageBytes().str("x").u16(0).u16(0).u16(1000).u32(0).text(),
    };
    for (const std::string& bytes : rows) {
        CodeImage in = image(bytes);
        EXPECT_THROW(readLocalVariable(in), EReadCode);
    }
    // A function nested deeper than a file can hold.
    ImageBytes deep;
    // Each record ends with a nested count of 1, so the next one is read as its child and the
    // reader goes one level deeper for every round.
    for (int i = 0; i < kCodeMaxDepth + 2; ++i)
        deep.u8(0).u32(0).u32(0).str("f").u16(0).u16(0).u16(1);
    CodeImage in = image(deep.text());
    EXPECT_THROW(read_user_function(in), EReadCode);
}

}  // namespace
