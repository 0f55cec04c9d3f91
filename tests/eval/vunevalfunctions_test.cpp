// Tests of the function catalogue (argument checks, folders and their cached
// sets, filters, option words, syntax forms), of its message sink (class
// and total limits), and of the built-in table: its folders and entries and
// every routine called through the dispatch with argument vectors.
#include "eval/vunevalfunctions.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "base/vunts.h"
#include "containers/uvector.h"
#include "failed_check_pattern.h"
#include "vunstring_str.h"

namespace {

// Builds the argument vector of one call. It starts at size 0 and appends, since a vector made
// with a size, such as VunVariantVector(2), already holds that many elements.
VunVariantVector args(std::initializer_list<VunVariant> items) {
    VunVariantVector v(0);
    for (const VunVariant& x : items) v.append(x);
    return v;
}

// Gives one argument that is itself a real vector, unlike args({1, 2}), which makes two scalar
// arguments. Several routines treat these two shapes differently.
VunVariant rvector(std::initializer_list<double> xs) {
    NumVector<double> v(0);
    for (double x : xs) v.append(x);
    return VunVariant(v);
}

VunVariant ivector(std::initializer_list<int> xs) {
    NumVector<int> v(0);
    for (int x : xs) v.append(x);
    return VunVariant(v);
}

// Copies a real vector into a standard one, so that sizes and elements can be compared with plain
// expected values. The variant must hold a real vector, so callers check its type first.
std::vector<double> reals(const VunVariant& v) {
    std::vector<double> out;
    for (int i = 0; i < v.atRVector().size(); ++i) out.push_back(v.atRVector()[i]);
    return out;
}

std::vector<std::string> texts(const VunStringVector& v) {
    std::vector<std::string> out;
    for (int i = 0; i < v.size(); ++i) out.push_back(str(v[i]));
    return out;
}

// An undefined value that still has the type real. It differs from a default VunVariant(), which
// is null and has no value type.
VunVariant ndReal() { return VunVariant::createEmptyND(vvReal); }

// ---- Argument checks, names and syntax forms ---------------------------------------

TEST(FuncDesc, ArgumentCountCheck) {
    // The letters "ir" are alternatives for one argument, so this signature declares two
    // arguments, the second with an empty text as default.
    FuncDesc fd(VunString("String"));
    ASSERT_TRUE(fd.setSignature(VunString("(ir s:format='')->s"), VunString(""), VunString("")));
    const struct {
        int n;
        bool ok;
    } rows[] = {{0, false}, {1, true}, {2, true}, {5, true}};
    // One argument is enough because the second has a default, and surplus arguments are accepted.
    // The message for an empty call still gives the full declared count, 2, and an accepted call
    // leaves the error text empty.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.n);
        VunString error;
        EXPECT_EQ(fd.checkSignatureMatch(VunVariantVector(row.n), &error), row.ok);
        EXPECT_EQ(str(error), row.ok ? "" : "2 arguments required");
    }
    FuncDesc split(VunString("Split"));
    // "(ss)" is a single argument with two type letters, so one value satisfies the check. The
    // error pointer may be null when the text isn't wanted.
    ASSERT_TRUE(split.setSignature(VunString("(ss)->S"), VunString(""), VunString("")));
    EXPECT_TRUE(split.checkSignatureMatch(VunVariantVector(1), nullptr));
    EXPECT_TRUE(split.checkSignatureMatch(VunVariantVector(2), nullptr));
    EXPECT_FALSE(split.checkSignatureMatch(VunVariantVector(0), nullptr));
}

TEST(FuncDesc, SignatureCountsOnceSetEvenWhenEmpty) {
    FuncDesc fd(VunString("null"));
    EXPECT_EQ(fd.nSign(), 0);
    // Without a signature the call form is the bare name. An empty but set signature adds the
    // brackets, which is how "null" and "null()" differ.
    EXPECT_EQ(str(fd.stdCall(true, ",", "(", ")")), "null");
    ASSERT_TRUE(fd.setSignature(VunString("()->"), VunString(""), VunString("")));
    EXPECT_EQ(fd.nSign(), 1);
    EXPECT_EQ(str(fd.stdCall(true, ",", "(", ")")), "null()");
    // An unclosed argument list is refused through the return value.
    EXPECT_FALSE(fd.setSignature(VunString("(r"), VunString(""), VunString("")));
}

TEST(FuncDesc, CallSyntaxForms) {
    FuncDesc fd(VunString("String"));
    ASSERT_TRUE(fd.setSignature(VunString("(ir s:format='')->s"), VunString(""), VunString("")));
    // The first flag writes arguments with a declared name as name=%n; without it they are
    // positions only. The separator and brackets are taken as given, and null brackets are left
    // out.
    EXPECT_EQ(str(fd.stdCall(true, ",", "(", ")")), "String(%1,format=%2)");
    EXPECT_EQ(str(fd.stdCall(false, ", ", "[", "]")), "String[%1, %2]");
    EXPECT_EQ(str(fd.stdCall(true, ",", nullptr, nullptr)), "String%1,format=%2");

    // With false, the display form falls back to the standard call. With true, it is null unless a
    // form was set explicitly.
    EXPECT_EQ(str(fd.syntaxShow(false)), "String(%1,format=%2)");
    EXPECT_TRUE(fd.syntaxShow(true).isNull());
    FuncDesc child(VunString("Str"));
    ASSERT_TRUE(child.setSignature(VunString("(i)->s"), VunString(""), VunString("")));
    // The parent is passed by address, so it must live as long as the child uses it. Here fd is
    // declared first and therefore destroyed last.
    child.setParent(&fd);
    EXPECT_EQ(str(child.syntaxShow(false)), "Str(%1)");
    fd.setShowSyntax(VunString("str(%1)"));
    // The child has no display form of its own and takes the one set later on the parent, so the
    // lookup happens at the time of the call and is not fixed by setParent.
    EXPECT_EQ(str(child.syntaxShow(true)), "str(%1)");

    // The SQL form has no fallback to the standard call: it is null until the entry or its parent
    // has one. The child's own form then wins over the parent's.
    EXPECT_TRUE(child.syntaxSql().isNull());
    fd.setSqlSyntax(VunString("CAST(%1 AS CHAR)"));
    EXPECT_EQ(str(child.syntaxSql()), "CAST(%1 AS CHAR)");
    child.setSqlSyntax(VunString("CHAR(%1)"));
    EXPECT_EQ(str(child.syntaxSql()), "CHAR(%1)");
}

TEST(FuncDesc, AlphanumericName) {
    // Only the first letter is lowered, so "Value" keeps its capital. A run of spaces becomes one
    // underscore, and the hyphen and brackets are dropped: "X-ray (2)" gives "xray_2".
    const struct {
        const char* name;
        const char* expected;
    } rows[] = {{"Power", "power"}, {"Mean  Value", "mean_Value"}, {"X-ray (2)", "xray_2"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(str(FuncDesc(VunString(row.name)).stdAlnumName()), row.expected);
    }
}

// A routine with a fixed result, used where a test needs an entry to have a routine and for
// comparing its address.
VunVariant constantOne(const VunVariantVector&, FuncMessageIO&) { return VunVariant(1); }
bool isOk(const VunString& text) { return text == "ok"; }

TEST(FuncDesc, RoutineTestAndSignaturesAlongTheParents) {
    FuncDesc parent(VunString("p"));
    parent.setEvalFunc(constantOne);
    parent.setTest(isOk);
    FuncDesc child(VunString("c"));
    // Before it has a parent the child has neither routine nor test. Afterwards both are found
    // through the parent, and evalFunc returns the parent's own function pointer.
    EXPECT_FALSE(child.isEvalFunc());
    EXPECT_FALSE(child.hasTest());
    child.setParent(&parent);
    EXPECT_TRUE(child.isEvalFunc());
    EXPECT_EQ(child.evalFunc(), &constantOne);
    EXPECT_TRUE(child.test(VunString("ok")));
    EXPECT_FALSE(child.test(VunString("no")));

    // A constant has no routine to hand out, and an entry with a routine refuses a constant value.
    // Callers must ask isEvalFunc or hasTest before they use either. Death tests run in a child
    // process, so these objects stay usable here.
    FuncDesc constant(VunString("k"));
    EXPECT_TRUE(constant.setConstValue(VunVariant(5)));
    EXPECT_DEATH(constant.evalFunc(), failedCheck("isEvalFunc()", "evalFunc"));
    EXPECT_DEATH(constant.test(VunString("x")), failedCheck("hasTest()", "test"));
    EXPECT_DEATH(parent.setConstValue(VunVariant(5)), failedCheck("!eval_f", "setConstValue"));
}

TEST(FuncDesc, ExtraSignaturesAndTheirFilters) {
    FuncDesc fd(VunString("f"));
    ASSERT_TRUE(fd.setSignature(VunString("(r i)->r"), VunString(""), VunString("")));
    // The extra signature is a heap object handed over to fd; the test keeps the pointer for
    // comparison and doesn't delete it.
    auto* extra = new FuncDesc(VunString("f"));
    ASSERT_TRUE(extra->setSignature(VunString("(s i)->s"), VunString(""), VunString("")));
    fd.addExtraSign(extra);
    ASSERT_EQ(fd.nSign(), 2);
    // The entry's own signature takes index 0 and extra ones follow in order. Index 2 is past the
    // end and stops the program.
    EXPECT_EQ(fd.templDesc(0), &fd);
    EXPECT_EQ(fd.templDesc(1), extra);
    EXPECT_DEATH(fd.templDesc(2), failedCheck("i>=0 && i<nSign()", "templDesc"));

    // The sets have one bit per signature. Argument 0 is r in signature 0 and s in signature 1, so
    // filtering by s leaves bit 1, and the allowed types shrink from "rs" to "s".
    const VunBitSet both(2, 1);
    const VunBitSet strings = fd.filterSignByArg(both, 0, TypeDesc(VunString("s")));
    EXPECT_FALSE(strings.at(0));
    EXPECT_TRUE(strings.at(1));
    EXPECT_EQ(str(fd.allowedForArg(0, both).toString()), "rs");
    EXPECT_EQ(str(fd.allowedForArg(0, strings).toString()), "s");

    // When the entry has no signature of its own, it takes no index: the extra one becomes number
    // 0 and also supplies the standard call.
    FuncDesc onlyExtra(VunString("g"));
    auto* sign = new FuncDesc(VunString("g"));
    ASSERT_TRUE(sign->setSignature(VunString("(l)->l"), VunString(""), VunString("")));
    onlyExtra.addExtraSign(sign);
    EXPECT_EQ(onlyExtra.nSign(), 1);
    EXPECT_EQ(onlyExtra.templDesc(0), sign);
    EXPECT_EQ(str(onlyExtra.stdCall(false, ",", "(", ")")), "g(%1)");

    FuncDesc none(VunString("h"));
    // With no signatures there is nothing to filter by, so the given set comes back unchanged,
    // even for an argument number that doesn't exist.
    EXPECT_EQ(none.filterSignByArg(both, 3, TypeDesc()), both);
}

// ---- Option words ------------------------------------------------------------------

TEST(LocalPreference, WordsAndValues) {
    LocalPreference p;
    // A word without a number takes the previous value plus one, starting from 0: low 0, mid 1,
    // high 10 as given, then max 11.
    ASSERT_TRUE(p.fromString(VunString("low|mid|high=10|max")));
    EXPECT_EQ(texts(p.names_), (std::vector<std::string>{"low", "mid", "high", "max"}));
    const std::vector<int> values(p.values_.begin(), p.values_.end());
    EXPECT_EQ(values, (std::vector<int>{0, 1, 10, 11}));
    int value = -1;
    EXPECT_TRUE(p.valueByName(VunString("high"), &value));
    EXPECT_EQ(value, 10);
    EXPECT_FALSE(p.valueByName(VunString("none"), &value));
    // A null value pointer turns the lookup into a plain test of whether the word exists.
    EXPECT_TRUE(p.valueByName(VunString("max"), nullptr));

    LocalPreference gap;
    // An empty word keeps its place in the list and uses up a value. Counting goes on from a
    // negative number too: b is -2, so c is -1.
    ASSERT_TRUE(gap.fromString(VunString("a||b=-2|c")));
    EXPECT_EQ(texts(gap.names_), (std::vector<std::string>{"a", "", "b", "c"}));
    EXPECT_EQ(gap.values_[3], -1);

    LocalPreference bad;
    // A value that isn't a number, or is missing after the equals sign, fails the whole text. An
    // empty or null text is accepted and gives no words.
    EXPECT_FALSE(bad.fromString(VunString("a|b=x|c")));
    EXPECT_FALSE(bad.fromString(VunString("a=")));
    LocalPreference empty;
    EXPECT_TRUE(empty.fromString(VunString("")));
    EXPECT_TRUE(empty.fromString(VunString()));
    EXPECT_EQ(empty.size(), 0);
}

TEST(LocalPreference, SyntaxForms) {
    LocalPreference p;
    ASSERT_TRUE(p.fromString(VunString("low|mid|high")));
    // The syntax list may be shorter than the word list and may hold nulls. "mid" has a null and
    // "high" has no element at all, and both fall back to the word itself. An unknown word gives
    // null, so the two cases can be told apart.
    p.syntaxes_ = VunStringVector(GVector<VunString>::make(VunString("L"), VunString()));
    EXPECT_EQ(str(p.syntaxByName(VunString("low"))), "L");
    EXPECT_EQ(str(p.syntaxByName(VunString("mid"))), "mid");
    EXPECT_EQ(str(p.syntaxByName(VunString("high"))), "high");
    EXPECT_TRUE(p.syntaxByName(VunString("max")).isNull());
    EXPECT_DEATH(p.syntax(3), failedCheck("i>=0&&i<size()", "syntax"));
}

// A catalogue with one global preference, "sizes".
class SizesCatalogue : public FuncSearch {
public:
    // Entries that name a global preference get their words through this call. For an unknown name
    // the result has no words.
    LocalPreference findGlobalPreference(const VunString& name) override {
        LocalPreference p;
        if (name == "sizes") {
            p.fromString(VunString("small|big"));
            p.syntaxes_ = VunStringVector(GVector<VunString>::make(VunString("S"), VunString("B")));
        }
        return p;
    }
};

TEST(FuncDesc, OptionWordsAsSyntaxAndDefaultsOfACall) {
    SizesCatalogue fs;
    auto* fd = new FuncDesc(VunString("f"));
    fs.addFunc(fd);
    // Arguments are numbered from 0: r, sep, mode, size, n, r. The last one has no default, which
    // decides the result of the default filling below. The entry can be given its signature after
    // it was added.
    ASSERT_TRUE(fd->setSignature(VunString("(r s:sep=',' w:mode=mid w:size=big i:n=3 r)->s"),
                                 VunString(""), VunString("")));
    LocalPreference modes;
    ASSERT_TRUE(modes.fromString(VunString("low|mid|high")));
    modes.syntaxes_ = VunStringVector(GVector<VunString>::make(VunString("L"), VunString("M")));
    fd->setLocalWords(2, modes);
    // Only the name is stored for argument 3. The words and syntaxes are looked up in the
    // catalogue when needed, which is why preferenceAsSyntax takes it as a parameter.
    LocalPreference global;
    global.globalName_ = VunString("sizes");
    fd->setLocalWords(3, global);
    // Setting words for argument 3 made the list four long, so 4 is the first number outside it.
    // getLocalWords requires hasLocalWords to be true.
    EXPECT_FALSE(fd->hasLocalWords(4));
    EXPECT_TRUE(fd->getLocalWords(2).names_.size() == 3);
    EXPECT_DEATH(fd->getLocalWords(4), failedCheck("argi<localWords_.size()", "getLocalWords"));

    EXPECT_EQ(str(fd->preferenceAsSyntax(&fs, 2, VunString("mid"))), "M");
    // Without a routine, a word the preference doesn't know gives null.
    EXPECT_TRUE(fd->preferenceAsSyntax(&fs, 2, VunString("max")).isNull());
    EXPECT_EQ(str(fd->preferenceAsSyntax(&fs, 3, VunString("big"))), "B");
    EXPECT_DEATH(fd->preferenceAsSyntax(&fs, 5, VunString("x")),
                 failedCheck("hasLocalWords(i)", "preferenceAsSyntax"));

    VunStringVector call(1);
    call.setAt(0, VunString("x"));
    // Filling starts at argument 1 and extends the vector to all six. The text default is put in
    // double quotes, option words become their syntaxes and the number stays as it is. The last
    // argument has no default, so its element is null and the result is false.
    EXPECT_FALSE(fd->addDefaultsToSyntaxCall(&fs, call, 1));
    EXPECT_EQ(texts(call), (std::vector<std::string>{"x", "\",\"", "M", "B", "3", ""}));
    EXPECT_TRUE(call[5].isNull());

    VunStringVector upToN(1);
    upToN.setAt(0, VunString("x"));
    fd->setEvalFunc(constantOne);
    EXPECT_FALSE(fd->addDefaultsToSyntaxCall(&fs, upToN, 1));
    // An evaluated entry quotes texts and option words in single quotes.
    EXPECT_EQ(texts(upToN), (std::vector<std::string>{"x", "','", "'mid'", "'big'", "3", ""}));
    // A quote inside the word is doubled. The word isn't in the list, yet it is returned quoted,
    // unlike the null given for "max" before the entry had a routine.
    EXPECT_EQ(str(fd->preferenceAsSyntax(&fs, 2, VunString("it's"))), "'it''s'");

    // All six arguments are given, so no default is missing and the result is true.
    VunStringVector tail(6);
    EXPECT_TRUE(fd->addDefaultsToSyntaxCall(&fs, tail, 6));
}

// ---- Folders and filters -----------------------------------------------------------

// A catalogue of folders root > (a > a1), b and functions f0..f5: f0, f1, f2
// in a1, f3 in a, f4 in b, f5 in root.
class SmallCatalogue : public testing::Test {
protected:
    // Parents are added before their subfolders, and a1 before b, because a folder's whole subtree
    // has to stand directly behind it. Folders and functions are heap objects handed to the
    // catalogue, which returns their indices.
    void SetUp() override {
        root_ =
            fs_.addFolder(new FuncFolder(nullptr, VunString("root"), VunString(""), VunString("")));
        FuncFolder* r = fs_.folder(root_);
        a_ = fs_.addFolder(new FuncFolder(r, VunString("a"), VunString("A"), VunString("")));
        a1_ = fs_.addFolder(
            new FuncFolder(fs_.folder(a_), VunString("a1"), VunString("A1"), VunString("")));
        b_ = fs_.addFolder(new FuncFolder(r, VunString("b"), VunString("B"), VunString("")));
        const int folderOf[] = {a1_, a1_, a1_, a_, b_, root_};
        // Each signature differs so that the type filters can tell the functions apart. f2 has
        // none, which tests how filters treat an entry without types.
        const char* signs[] = {"(r)->r", "(S)->s", nullptr, "(i)->i", "(s)->R", "(r s)->l"};
        for (int i = 0; i < 6; ++i) {
            auto* fd = new FuncDesc(VunString::printf("f%d", i));
            if (signs[i] != nullptr) {
                EXPECT_TRUE(fd->setSignature(VunString(signs[i]), VunString(""), VunString("")));
            }
            EXPECT_EQ(fs_.addFunc(fd), i);
            fs_.insertFuncIntoFolder(i, folderOf[i]);
        }
    }
    // Sized by the current number of functions, as the filters require. It must be called again
    // after a function is added, since an older set would be too short.
    VunBitSet all() const { return VunBitSet(fs_.nFunc(), 1); }
    static std::vector<int> setBits(const VunBitSet& b) {
        std::vector<int> out;
        for (int i = 0; i < b.size(); ++i)
            if (b.at(i)) out.push_back(i);
        return out;
    }

    FuncSearch fs_;
    int root_ = 0, a_ = 0, a1_ = 0, b_ = 0;
};

TEST_F(SmallCatalogue, FoldersInPreOrder) {
    // The length counts the folder itself and everything below it: a and a1 give 2, and root with
    // a, a1 and b gives 4.
    EXPECT_EQ(fs_.folderLength(root_), 4);
    EXPECT_EQ(fs_.folderLength(a_), 2);
    EXPECT_EQ(fs_.folderLength(a1_), 1);
    EXPECT_EQ(fs_.folderLength(b_), 1);
    // The root was made with an empty title and shows its key instead.
    EXPECT_EQ(str(fs_.folder(root_)->title_), "root");
    EXPECT_EQ(fs_.folder(a1_)->depth(), 2);
    // Lookup goes by key, while the list of folders containing a function uses titles. A missing
    // key gives -1.
    EXPECT_EQ(fs_.folderIndex(VunString("b")), b_);
    EXPECT_EQ(fs_.folderIndex(VunString("zz")), -1);
    EXPECT_EQ(str(fs_.listFoldersContaining(fs_.func(3))), "A");
    fs_.insertFuncIntoFolder(3, b_);
    EXPECT_EQ(str(fs_.listFoldersContaining(fs_.func(3))), "A,B");
    EXPECT_TRUE(fs_.listFoldersContaining(nullptr).isNull());
    EXPECT_DEATH(fs_.insertFuncIntoFolder(6, b_),
                 failedCheck("f >= 0 && f < nFunc()", "insertFuncIntoFolder"));
}

TEST_F(SmallCatalogue, FunctionFiledTwiceCountsTwice) {
    // b already holds f4. Filing f0 twice makes three records, and no duplicate is removed. A mask
    // with just bit 4 then counts one, as records are tested against the mask one by one.
    fs_.insertFuncIntoFolder(0, b_);
    fs_.insertFuncIntoFolder(0, b_);
    EXPECT_EQ(fs_.folder(b_)->countFunc(all()), 3);
    VunBitSet some(6, 0);
    some.qSetBit(4);
    EXPECT_EQ(fs_.folder(b_)->countFunc(some), 1);
}

TEST_F(SmallCatalogue, FolderSetsAreCachedWhenLarge) {
    // The result includes functions of subfolders: a holds f3 itself and f0 to f2 through a1. The
    // set is kept on the folder when it has more than a third of all functions.
    EXPECT_EQ(setBits(fs_.filterFuncsByFolderRecurrent(all(), a_)), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(fs_.folder(a_)->storedBS_.isNull());  // 4 > 6 / 3
    // One function isn't more than 6 / 3 = 2, so b's set is computed but not stored.
    EXPECT_EQ(setBits(fs_.filterFuncsByFolderRecurrent(all(), b_)), (std::vector<int>{4}));
    EXPECT_TRUE(fs_.folder(b_)->storedBS_.isNull());
    VunBitSet mask(6, 0);
    mask.qSetBit(1);
    mask.qSetBit(4);
    // The folder set is intersected with the given one: {1, 4} and {0, 1, 2, 3} leave {1}. The
    // result is the same whether or not the set was cached.
    EXPECT_EQ(setBits(fs_.filterFuncsByFolderRecurrent(mask, a_)), (std::vector<int>{1}));
    EXPECT_DEATH(fs_.filterFuncsByFolderRecurrent(VunBitSet(5, 1), a_),
                 failedCheck("bs.size()==nFunc()", "filterFuncsByFolderRecurrent"));

    // A new function drops the cached sets before the next filter.
    fs_.addFunc(new FuncDesc(VunString("f6")));
    // The new function is in no folder yet, so the members are unchanged, but the rebuilt set has
    // 7 bits. A kept set of 6 bits wouldn't fit the catalogue any more.
    EXPECT_EQ(setBits(fs_.filterFuncsByFolderRecurrent(all(), a_)), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(fs_.folder(a_)->storedBS_.size(), 7);
    // So does filing one.
    fs_.insertFuncIntoFolder(6, a1_);
    EXPECT_EQ(setBits(fs_.filterFuncsByFolderRecurrent(all(), a_)),
              (std::vector<int>{0, 1, 2, 3, 6}));
    // Filing in a1 reaches both a and root, so the cached sets of all folders above have to go,
    // not just the one that was changed.
    EXPECT_EQ(setBits(fs_.filterFuncsByFolderRecurrent(all(), root_)),
              (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(SmallCatalogue, SyntaxAndTypeFilters) {
    // f0 has no display form of its own, so forbidding the call form leaves it without any. f2 is
    // excluded altogether.
    fs_.func(0)->setFlags(FuncDesc::FD_NO_CALL_SYNTAX);
    fs_.func(2)->setFlags(FuncDesc::FD_NO_SYNTAX);
    EXPECT_EQ(setBits(fs_.funcsWithSyntax()), (std::vector<int>{1, 3, 4, 5}));

    // f2 has an SQL form but stays out because of its FD_NO_SYNTAX flag. f4 has none itself and is
    // included through its parent f3.
    fs_.func(3)->setSqlSyntax(VunString("ABS(%1)"));
    fs_.func(2)->setSqlSyntax(VunString("X(%1)"));
    fs_.func(4)->setParent(fs_.func(3));
    EXPECT_EQ(setBits(fs_.funcsWithSqlSyntax()), (std::vector<int>{3, 4}));

    // Results: f0 r, f1 s, f2 none, f3 i, f4 R, f5 l.
    EXPECT_EQ(setBits(fs_.filterByReturnType(all(), TypeDesc(VunString("r")))),
              (std::vector<int>{0, 4}));
    EXPECT_EQ(setBits(fs_.filterByReturnType(all(), TypeDesc(VunString("R")))),
              (std::vector<int>{4}));
    EXPECT_EQ(setBits(fs_.filterByReturnType(all(), TypeDesc())),
              (std::vector<int>{0, 1, 3, 4, 5}));

    // First arguments: f0 r, f1 S (with a test), f3 i, f4 s, f5 r.
    fs_.func(1)->setTest(isOk);
    const TypeDesc strings{VunString("S")};
    EXPECT_EQ(setBits(fs_.filterFuncsByArg0(all(), strings, VunString("ok"))),
              (std::vector<int>{1}));
    EXPECT_EQ(setBits(fs_.filterFuncsByArg0(all(), strings, VunString("no"))), std::vector<int>{});
    EXPECT_EQ(setBits(fs_.filterFuncsByArg0(all(), TypeDesc(VunString("s")), VunString("no"))),
              (std::vector<int>{1, 4}));
    EXPECT_EQ(setBits(fs_.filterFuncsByArg0(all(), TypeDesc(VunString("r")), VunString(""))),
              (std::vector<int>{0, 5}));
    EXPECT_DEATH(fs_.filterFuncsByArg0(VunBitSet(3, 1), strings, VunString("")),
                 failedCheck("was.size()==funcs_.size()", "filterFuncsByArg0"));
}

TEST(FuncSearch, TheLastFunctionOfANameWins) {
    FuncSearch fs;
    EXPECT_EQ(fs.addFunc(new FuncDesc(VunString("f"))), 0);
    EXPECT_EQ(fs.addFunc(new FuncDesc(VunString("g"))), 1);
    EXPECT_EQ(fs.funcIndex(VunString("f")), 0);
    // The earlier f isn't replaced: it keeps index 0 and stays reachable by it, while lookup by
    // name moves to 2. Code that stores indices is therefore not disturbed by a later function of
    // the same name.
    EXPECT_EQ(fs.addFunc(new FuncDesc(VunString("f"))), 2);
    EXPECT_EQ(fs.funcIndex(VunString("f")), 2);
    EXPECT_EQ(fs.funcIndex(VunString("g")), 1);
    EXPECT_EQ(fs.funcIndex(VunString("h")), -1);
    // A plain catalogue has no name and knows no global preferences; derived classes supply them
    // by overriding.
    EXPECT_TRUE(fs.name().isNull());
    EXPECT_TRUE(fs.findGlobalPreference(VunString("x")).names_.isNull());
}

// ---- Message sink ------------------------------------------------------------------

int callbackCalls = 0;
std::string lastError;
// The callbacks are plain function pointers without a context argument, so what they record has to
// live in globals.
int countCall(const char* text) {
    lastError = text;
    return ++callbackCalls;
}
std::string lastInfo;
int keepInfo(const char* text) {
    lastInfo = text;
    return 0;
}

class MessageSink : public testing::Test {
protected:
    // The counter is global and must be cleared for each test. Resetting the counts is what
    // switches on the limits for a class; before it, errors are recorded without them.
    void SetUp() override {
        callbackCalls = 0;
        io_.error_f = countCall;
        io_.setFunction(&fd_);
        io_.resetErrorCounts();
    }
    // Declared before the sink because the sink refers to it by address, so it is destroyed after
    // the sink.
    FuncDesc fd_{VunString("F")};
    FuncMessageIO io_;
};

TEST_F(MessageSink, OneTextPerClassAndRun) {
    // The error call returns a null value, which is also what a failed call through the dispatch
    // gives.
    EXPECT_TRUE(io_.error(FuncMessageIO::ET_ARG_COUNT, VunString("first")).isNull());
    EXPECT_TRUE(io_.error(FuncMessageIO::ET_ARG_COUNT, VunString("second")).isNull());
    io_.error(FuncMessageIO::ET_ARG_TYPE, VunString("type"));
    EXPECT_EQ(
        texts(io_.messages()),
        (std::vector<std::string>{"[F]: first [this error message will be only reported once]",
                                  "[F]: type [this error message will be only reported once]"}));
    // The suppressed second text reaches neither the list nor the callback, but it is still
    // counted, so the class shows 2. A reset clears both counts and texts, after which the class
    // can report again.
    EXPECT_EQ(callbackCalls, 2);
    EXPECT_EQ(io_.errorCounts()[FuncMessageIO::ET_ARG_COUNT], 2);
    io_.resetErrorCounts();
    EXPECT_EQ(io_.messages().size(), 0);
    io_.error(FuncMessageIO::ET_ARG_COUNT, VunString("again"));
    EXPECT_EQ(io_.messages().size(), 1);
}

TEST_F(MessageSink, RepeatedClassStopsAfterTenAndItsLimitText) {
    for (int i = 0; i < 11; ++i) io_.error(FuncMessageIO::ET_REPEATED, VunString("r"));
    // The eleventh error records the class's limit text; the list, full with
    // ten texts, keeps the total-limit text in its place.
    EXPECT_EQ(callbackCalls, 11);
    EXPECT_EQ(lastError, "limit exceeded for this class of errors: more than 11 errors");
    // The twelfth error of the class is dropped without a callback, and the list stays at eleven
    // texts: ten errors and the total-limit text.
    io_.error(FuncMessageIO::ET_REPEATED, VunString("r"));
    EXPECT_EQ(callbackCalls, 11);
    ASSERT_EQ(io_.messages().size(), 11);
    EXPECT_EQ(str(io_.messages()[9]), "[F]: r");
    EXPECT_EQ(str(io_.messages()[10]), "total error limit exceeded: more than 10 errors");
}

TEST_F(MessageSink, TotalLimitKeepsElevenTexts) {
    FuncDesc other(VunString("G"));
    // Eight repeated errors plus one each of the count and type classes fill the ten places. The
    // value error then turns into the limit text, and the last error adds nothing to the list.
    for (int i = 0; i < 8; ++i) io_.error(FuncMessageIO::ET_REPEATED, VunString("r"));
    io_.error(FuncMessageIO::ET_ARG_COUNT, VunString("c"));
    // Changing the function doesn't start a new run: counts and texts carry on, and later texts
    // carry the new name.
    io_.setFunction(&other);
    io_.error(FuncMessageIO::ET_ARG_TYPE, VunString("t"));
    io_.error(FuncMessageIO::ET_ARG_VALUE, VunString("v"));
    io_.error(FuncMessageIO::ET_REPEATED, VunString("r"));
    ASSERT_EQ(io_.messages().size(), 11);
    EXPECT_EQ(str(io_.messages()[8]), "[F]: c [this error message will be only reported once]");
    EXPECT_EQ(str(io_.messages()[9]), "[G]: t [this error message will be only reported once]");
    EXPECT_EQ(str(io_.messages()[10]), "total error limit exceeded: more than 10 errors");
    // The total limit applies to the list and not to the callback, which gets all twelve errors: 8
    // + 1 + 1 + 1 + 1. The repeated class has reached just 9, below its own limit.
    EXPECT_EQ(callbackCalls, 12);
}

TEST(FuncMessageIO, BeforeTheFirstResetEveryErrorIsRecorded) {
    FuncDesc fd(VunString("F"));
    FuncMessageIO io;
    io.setFunction(&fd);
    // Without a reset there are no counts, so a class can't be recognised as already reported. The
    // suffix is written all the same, even on the third text.
    EXPECT_TRUE(io.errorCounts().isNull());
    for (int i = 0; i < 3; ++i) io.error(FuncMessageIO::ET_ARG_COUNT, VunString("c"));
    EXPECT_EQ(io.messages().size(), 3);
    EXPECT_EQ(str(io.messages()[2]), "[F]: c [this error message will be only reported once]");
    FuncMessageIO none;
    // The function's name is part of each text, so one must be set before the first error.
    EXPECT_DEATH(none.error(FuncMessageIO::ET_ARG_COUNT, VunString("x")),
                 failedCheck("fd_", "error"));
}

TEST(FuncMessageIO, InformationAndWarningsGoToTheirCallbacks) {
    FuncMessageIO io;
    // Without a callback the text is dropped and nothing fails.
    io.info(VunString("nobody listens"));
    io.info_f = keepInfo;
    io.info(VunString("note"));
    EXPECT_EQ(lastInfo, "note");
    io.warn_f = keepInfo;
    // A null string arrives at the callback as an empty text. The callback assigns it to a
    // std::string, which would be undefined behaviour for a null pointer.
    io.warn(VunString());
    EXPECT_EQ(lastInfo, "");
    EXPECT_TRUE(io.messages().isNull());
}

// ---- The built-in table ------------------------------------------------------------

class BuiltinTable : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a
        // table that wasn't filled.
        ASSERT_TRUE(table_.initBuiltin());
        // Starts a run. Without it the classes have no counts, and the tests that expect one text
        // per run would see one for each error.
        table_.messageIO().resetErrorCounts();
    }
    // Goes by name and then through the dispatch, so argument checks and undefined values are
    // handled as in real use. A misspelt name is reported first and then ends the program, since
    // evalFunc rejects index -1.
    VunVariant call(const char* name, const VunVariantVector& arguments) {
        const int index = table_.funcIndex(VunString(name));
        EXPECT_GE(index, 0) << name;
        return table_.evalFunc(index, arguments);
    }
    std::vector<std::string> messages() const { return texts(table_.messageIO().messages()); }

    VunEvalFuncSearch table_;
};

TEST_F(BuiltinTable, FoldersAndEntriesInTableOrder) {
    const struct {
        const char* key;
        const char* title;
        int depth;
    } folders[] = {{"root", "All", 0},
                   {"constants", "Constants", 1},
                   {"trans", "Transformations", 1},
                   {"math", "Math", 1},
                   {"string", "String", 1}};
    ASSERT_EQ(table_.nFolder(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(str(table_.folder(i)->key_), folders[i].key);
        EXPECT_EQ(str(table_.folder(i)->title_), folders[i].title);
        EXPECT_EQ(table_.folder(i)->depth(), folders[i].depth);
        // An empty description is stored as an empty string, not as null.
        EXPECT_TRUE(table_.folder(i)->descr_.isEmpty() && !table_.folder(i)->descr_.isNull());
    }
    // The order is part of the contract: callers address entries by constants such as kPi and
    // kString, so an insertion shifts those behind it. The folder column is an index into the
    // folders above. Constants have a signature but no routine.
    const struct {
        const char* name;
        int folder;
        const char* signature;
        bool routine;
    } entries[] = {
        {"yes", 1, "()->l", false},
        {"no", 1, "()->l", false},
        {"null", 1, "()->", false},
        {"Pi", 1, "()->r", false},
        {"Normalize", 2, "(r* s)->r*", true},
        {"Real", 2, "(irs)->r", true},
        {"String", 2, "(ir s:format='')->s", true},
        {"Min", 3, "(r*)->r", true},
        {"Max", 3, "(r*)->r", true},
        {"Mean", 3, "(r*)->r", true},
        {"Rmsd", 3, "(r*)->r", true},
        {"Sum", 3, "(r*)->r", true},
        {"Ceil", 3, "(ir)->i", true},
        {"Floor", 3, "(ir)->i", true},
        {"Sign", 3, "(ir)->i", true},
        {"Log", 3, "(ir ir)->r", true},
        {"Sqrt", 3, "(ir)->r", true},
        {"Power", 3, "(ir ir)->r", true},
        {"Split", 4, "(s)->s*", true},
        {"Nof", 4, "(*)->i", true},
    };
    ASSERT_EQ(table_.nFunc(), 20);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(entries[i].name);
        const FuncDesc* fd = table_.func(i);
        EXPECT_EQ(str(fd->name()), entries[i].name);
        EXPECT_EQ(table_.funcIndex(VunString(entries[i].name)), i);
        EXPECT_EQ(fd->folders().size(), 1);
        EXPECT_EQ(fd->folders()[0], entries[i].folder);
        EXPECT_EQ(str(fd->signature().toString()), entries[i].signature);
        EXPECT_EQ(fd->isEvalFunc(), entries[i].routine);
        EXPECT_EQ(fd->nSign(), 1);
    }
    EXPECT_TRUE(table_.func(0)->constValue().atBool());
    EXPECT_FALSE(table_.func(1)->constValue().atBool());
    // The constant "null" is really null, so it can't be told from an unset value by its content
    // alone.
    EXPECT_TRUE(table_.func(2)->constValue().isNull());
    EXPECT_EQ(table_.func(3)->constValue().atReal(), 3.141592653589793);
    EXPECT_EQ(table_.func(3)->constValue().atReal(), M_PI);
}

TEST_F(BuiltinTable, FolderFilterCachesOnlyLargeSets) {
    const VunBitSet all(20, 1);
    // The root's set of 20 exceeds a third of the table and is stored. The string folder has 2,
    // not more than 20 / 3 = 6, and is computed afresh each time. Its bits 18 and 19 are Split and
    // Nof.
    EXPECT_EQ(table_.filterFuncsByFolderRecurrent(all, 0).bitWeight(), 20);
    EXPECT_FALSE(table_.folder(0)->storedBS_.isNull());
    const VunBitSet strings = table_.filterFuncsByFolderRecurrent(all, 4);
    EXPECT_EQ(strings.bitWeight(), 2);
    EXPECT_TRUE(strings.at(18) && strings.at(19));
    EXPECT_TRUE(table_.folder(4)->storedBS_.isNull());
}

TEST_F(BuiltinTable, StandardCallAndNames) {
    EXPECT_EQ(str(table_.func(VunEvalFuncSearch::kString)->stdCall(true, ",", "(", ")")),
              "String(%1,format=%2)");
    EXPECT_EQ(str(table_.func(VunEvalFuncSearch::kPower)->stdAlnumName()), "power");
}

TEST_F(BuiltinTable, Sum) {
    // With strings, Sum joins: the second argument is the separator. A string vector and a list of
    // string values give the same text.
    const VunVariant ab(VunStringVector(GVector<VunString>::make("a", "b")));
    EXPECT_EQ(str(call("Sum", args({ab, VunVariant(",")})).atString()), "a,b");
    const VunVariant abList(args({VunVariant("a"), VunVariant("b")}));
    EXPECT_EQ(str(call("Sum", args({abList, VunVariant(",")})).atString()), "a,b");
    EXPECT_EQ(call("Sum", args({VunVariant(1), VunVariant(2), VunVariant(3)})).atReal(), 6.0);
    // A single scalar comes back unchanged and keeps its integer type, while a single vector is
    // summed over its elements.
    const VunVariant single = call("Sum", args({VunVariant(2)}));
    EXPECT_EQ(single.type(), vvInt);
    EXPECT_EQ(single.atInt(), 2);
    EXPECT_EQ(call("Sum", args({rvector({1, 2})})).atReal(), 3.0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(BuiltinTable, MaxAndMin) {
    // The text "10" is converted to the integer type of the first argument, so the comparison is
    // numeric. As texts, "10" would come before "3".
    const VunVariant m = call("Max", args({VunVariant(3), VunVariant("10")}));
    EXPECT_EQ(m.type(), vvInt);
    EXPECT_EQ(m.atInt(), 10);
    EXPECT_EQ(call("Max", args({ivector({1, 5, 2})})).atReal(), 5.0);
    const VunVariant list(args({VunVariant(1), VunVariant(5), VunVariant(2)}));
    EXPECT_EQ(call("Max", args({list})).atReal(), 5.0);
    EXPECT_EQ(call("Min", args({list})).atReal(), 1.0);
    // A lone scalar is returned as it is, without conversion to a number, so even a text passes
    // through.
    EXPECT_EQ(str(call("Max", args({VunVariant("text")})).atString()), "text");
    EXPECT_EQ(call("Max", args({VunVariant(7)})).atInt(), 7);
    // The later arguments take the first one's type.
    const VunVariant low = call("Min", args({VunVariant(5), VunVariant(3.5), VunVariant(9)}));
    EXPECT_EQ(low.type(), vvInt);
    EXPECT_EQ(low.atInt(), 4);
    // One empty vector has no extreme.
    EXPECT_TRUE(call("Max", args({VunVariant(VunVariantVector(0))})).isNull());
    EXPECT_TRUE(call("Min", args({rvector({})})).isNull());
    EXPECT_TRUE(messages().empty());
}

TEST_F(BuiltinTable, MeanAndRmsd) {
    EXPECT_EQ(call("Mean", args({VunVariant(1), VunVariant(2)})).atReal(), 1.5);
    EXPECT_EQ(call("Mean", args({rvector({1, 2, 6})})).atReal(), 3.0);
    // A vector with one element has no deviation and gives 0. A lone scalar is instead returned
    // unchanged, so the shape of the argument matters here.
    EXPECT_EQ(call("Rmsd", args({rvector({4})})).atReal(), 0.0);
    EXPECT_EQ(call("Rmsd", args({VunVariant(4.5)})).atReal(), 4.5);
    // The sum of squares is divided by n - 1. The mean is 2.5 and the squared deviations 2.25,
    // 0.25, 0.25 and 2.25 add up to 5, over 3. For 1 and 3 it is 2 over 1.
    EXPECT_DOUBLE_EQ(call("Rmsd", args({rvector({1, 2, 3, 4})})).atReal(), std::sqrt(5.0 / 3.0));
    EXPECT_DOUBLE_EQ(call("Rmsd", args({VunVariant(1), VunVariant(3)})).atReal(), std::sqrt(2.0));
}

TEST_F(BuiltinTable, RoundingAndSign) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Results are integers in the int range: values beyond it stop at INT_MAX or INT_MIN, and NaN
    // gives 0. Converting such values with a plain cast would be undefined behaviour in C++. Texts
    // are read as numbers first, so "3.9" gives 3.
    const struct {
        const char* name;
        VunVariant x;
        int64_t expected;
    } rows[] = {
        {"Floor", VunVariant(2.7), 2},        {"Ceil", VunVariant(-2.7), -2},
        {"Floor", VunVariant(-2.5), -3},      {"Ceil", VunVariant(7), 7},
        {"Floor", VunVariant("3.9"), 3},      {"Floor", VunVariant(1e12), INT_MAX},
        {"Ceil", VunVariant(-1e12), INT_MIN}, {"Floor", VunVariant(nan), 0},
        {"Ceil", VunVariant(nan), 0},         {"Sign", VunVariant(-0.0), 0},
        {"Sign", VunVariant(nan), 0},         {"Sign", VunVariant(-3), -1},
        {"Sign", VunVariant(0.25), 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + str(row.x.toString(nullptr)));
        const VunVariant r = call(row.name, args({row.x}));
        ASSERT_EQ(r.type(), vvInt);
        EXPECT_EQ(r.atInt(), row.expected);
    }
}

TEST_F(BuiltinTable, SqrtPowerAndReal) {
    EXPECT_EQ(call("Sqrt", args({VunVariant(9)})).atReal(), 3.0);
    // A negative number gives NaN, which is a real value and not the null that Log returns for its
    // bad arguments.
    EXPECT_TRUE(std::isnan(call("Sqrt", args({VunVariant(-1)})).atReal()));
    EXPECT_EQ(call("Power", args({VunVariant(2), VunVariant(10)})).atReal(), 1024.0);
    EXPECT_EQ(call("Power", args({VunVariant(4.0), VunVariant(0.5)})).atReal(), 2.0);
    EXPECT_EQ(call("Real", args({VunVariant(3)})).atReal(), 3.0);
    // The sign in front of the number is kept as a mark on the real value, so "less than 5" isn't
    // flattened to 5. A null argument gives a real marked undefined.
    const VunVariant below = call("Real", args({VunVariant("<5.")}));
    EXPECT_EQ(below.xrealSpec(), DBSPEC_LESS);
    EXPECT_EQ(call("Real", args({VunVariant()})).xrealSpec(), DBSPEC_ND);
}

TEST_F(BuiltinTable, Log) {
    EXPECT_DOUBLE_EQ(call("Log", args({VunVariant(8), VunVariant(2)})).atReal(), 3.0);
    // The second argument is the base. Base 1 is refused because its logarithm is 0 and would be
    // the divisor.
    const struct {
        double x, b;
        const char* message;
    } rows[] = {
        {8, 1, "[Log]: argument 2 should be not equal 1"},
        {0, 2, "[Log]: argument 1 should be positive"},
        {8, -2, "[Log]: argument 2 should be positive"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        // The three errors belong to one class, so without a reset in the loop the second and
        // third rows would record nothing.
        table_.messageIO().resetErrorCounts();
        EXPECT_TRUE(call("Log", args({VunVariant(row.x), VunVariant(row.b)})).isNull());
        EXPECT_EQ(messages(),
                  (std::vector<std::string>{std::string(row.message) +
                                            " [this error message will be only reported once]"}));
    }
    // A second value error of the run records nothing more.
    EXPECT_TRUE(call("Log", args({VunVariant(-1), VunVariant(2)})).isNull());
    EXPECT_EQ(messages().size(), 1u);
}

TEST_F(BuiltinTable, String) {
    EXPECT_EQ(str(call("String", args({VunVariant(5), VunVariant("%03d")})).atString()), "005");
    // The format "%s" is accepted for an integer, which is written in its usual form.
    EXPECT_EQ(str(call("String", args({VunVariant(5), VunVariant("%s")})).atString()), "5");
    EXPECT_EQ(str(call("String", args({VunVariant(2.5)})).atString()), str(ftoa(2.5)));
    EXPECT_EQ(str(call("String", args({VunVariant(2.5), VunVariant("%.3f")})).atString()), "2.500");
    // A 64-bit integer is limited to the int range before it is written, so values outside it show
    // the nearest limit.
    EXPECT_EQ(str(call("String", args({VunVariant(int64_t(-5000000000))})).atString()),
              "-2147483648");
    EXPECT_EQ(str(call("String", args({VunVariant(int64_t(5000000000))})).atString()),
              "2147483647");
    // A null format works like a missing one. Both give the default form without an error.
    EXPECT_EQ(str(call("String", args({VunVariant(7), VunVariant()})).atString()), "7");
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(call("String", args({VunVariant("x")})).isNull());
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  "[String]: argument 1 has wrong type type [this error message will be only "
                  "reported once]"}));
}

TEST_F(BuiltinTable, Split) {
    // Empty parts between two separators are kept, so "a,,b" gives three.
    const VunVariant parts = call("Split", args({VunVariant("a,,b"), VunVariant(",")}));
    EXPECT_EQ(texts(parts.atSVector()), (std::vector<std::string>{"a", "", "b"}));
    // One argument satisfies the signature, so the dispatch lets the call through, and the routine
    // itself asks for the second. That is why this text lacks the "vuneval argument mismatch"
    // prefix.
    EXPECT_TRUE(call("Split", args({VunVariant("a")})).isNull());
    EXPECT_EQ(
        messages(),
        (std::vector<std::string>{
            "[Split]: 2 arguments expected [this error message will be only reported once]"}));
    // The separator is a regular expression, and a lone "(" is an unclosed group. Characters with
    // a special meaning have to be escaped by the caller.
    EXPECT_TRUE(call("Split", args({VunVariant("a(b"), VunVariant("(")})).isNull());
    EXPECT_EQ(messages().back(),
              "[Split]: argument 2 should be regular expression [this error message will be "
              "only reported once]");
    // Three arguments fail as well, but this class has already reported in this run, so the list
    // still has two texts.
    EXPECT_TRUE(call("Split", args({VunVariant("a"), VunVariant(","), VunVariant(",")})).isNull());
    EXPECT_EQ(messages().size(), 2u);
}

TEST_F(BuiltinTable, Normalize) {
    // The vector is divided by the chosen measure. For 1, 2, 3 the range is 2, giving 0.5, 1 and
    // 1.5; for 3, -4 the L2 norm is 5. Names ignore case, and an unknown one leaves the values
    // alone. A zero norm isn't divided by, so zeros stay zeros. Integers become reals, and a
    // scalar gives an empty vector.
    const struct {
        VunVariant x;
        const char* norm;
        std::vector<double> expected;
    } rows[] = {
        {rvector({1, 2, 3}), "range", {0.5, 1, 1.5}},
        {rvector({1, 2, 3}), "nonsense", {1, 2, 3}},
        {rvector({0, 0}), "l2", {0, 0}},
        {rvector({3, -4}), "L2", {0.6, -0.8}},
        {rvector({1, -3}), "linf", {1.0 / 3, -1}},
        {rvector({1, 3}), "l1", {0.25, 0.75}},
        {ivector({2, 4}), "range", {1, 2}},
        {VunVariant(5), "range", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.norm);
        const VunVariant r = call("Normalize", args({row.x, VunVariant(row.norm)}));
        // Fatal, because reading the value as a real vector requires this type. The size check
        // below guards the indexing in the same way.
        ASSERT_EQ(r.type(), vvRVector);
        const std::vector<double> got = reals(r);
        ASSERT_EQ(got.size(), row.expected.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], row.expected[i]);
    }
    EXPECT_TRUE(messages().empty());
    // The second argument has no default, so here the dispatch refuses the call before the routine
    // runs.
    EXPECT_TRUE(call("Normalize", args({rvector({1, 2, 3})})).isNull());
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "[Normalize]: vuneval argument mismatch: 2 arguments required "
                              "[this error message will be only reported once]"}));
}

TEST_F(BuiltinTable, NofCountsElements) {
    EXPECT_EQ(call("Nof", args({rvector({1, 2, 3})})).atInt(), 3);
    // A string counts its characters and a scalar number counts as 0, not 1.
    EXPECT_EQ(call("Nof", args({VunVariant("abcd")})).atInt(), 4);
    EXPECT_EQ(call("Nof", args({VunVariant(9)})).atInt(), 0);
}

TEST_F(BuiltinTable, UndefinedFirstArgumentGivesUndefinedWithoutTheRoutine) {
    // The dispatch returns the undefined value itself. The result is therefore real even for
    // functions declared to return an integer or a string, and the second argument is never
    // examined, so its unsuitable type causes no message.
    for (const char* name : {"Sqrt", "Floor", "String", "Nof", "Max", "Split"}) {
        SCOPED_TRACE(name);
        const VunVariant r = call(name, args({ndReal(), VunVariant(",")}));
        ASSERT_EQ(r.type(), vvReal);
        EXPECT_EQ(r.xrealSpec(), DBSPEC_ND);
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(BuiltinTable, ArgumentCountErrorsAreRecordedOncePerRun) {
    // All three calls fail and return null, but they share one error class across different
    // functions, so just the first leaves a text. A reset lets Sqrt report its own.
    EXPECT_TRUE(call("Log", args({VunVariant(8)})).isNull());
    EXPECT_TRUE(call("Power", VunVariantVector(0)).isNull());
    EXPECT_TRUE(call("Sqrt", VunVariantVector(0)).isNull());
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "[Log]: vuneval argument mismatch: 2 arguments required [this "
                              "error message will be only reported once]"}));
    table_.messageIO().resetErrorCounts();
    EXPECT_TRUE(call("Sqrt", VunVariantVector(0)).isNull());
    EXPECT_EQ(messages().size(), 1u);
}

TEST_F(BuiltinTable, OnlyRoutinesAreCalled) {
    // Pi exists but is a constant, so the entry's own check fails first. An index outside the
    // table finds no entry, and the dispatch's check stops it instead.
    EXPECT_DEATH(table_.evalFunc(VunEvalFuncSearch::kPi, VunVariantVector(0)),
                 failedCheck("isEvalFunc()", "evalFunc"));
    EXPECT_DEATH(table_.evalFunc(20, VunVariantVector(0)),
                 failedCheck("fd && fd->evalFunc()", "evalFunc"));
    EXPECT_DEATH(table_.evalFunc(-1, VunVariantVector(0)),
                 failedCheck("fd && fd->evalFunc()", "evalFunc"));
}

TEST(BuiltinRoutines, FixedPointText) {
    // Called directly, since this routine isn't an entry of the table. The sink has no function
    // set, which is enough as long as no error is raised. The number of decimals may also be given
    // as text.
    FuncMessageIO io;
    EXPECT_EQ(str(ef_String_dec(args({VunVariant(2.5), VunVariant(3)}), io).atString()), "2.500");
    EXPECT_EQ(str(ef_String_dec(args({VunVariant(7), VunVariant("0")}), io).atString()), "7");
}

// The shared table exists before any test runs and is held once.
TEST(SharedBuiltins, MadeBeforeMain) {
    // Bound by reference on purpose: a copy of the counted pointer would raise the count and break
    // the check for 1 below. Two calls must give the same pointer object.
    const URefPointer<VunEvalFuncSearch>& shared = vunEvalBuiltins();
    ASSERT_TRUE(shared.notNull());
    EXPECT_EQ(shared->nFunc(), 20);
    EXPECT_EQ(shared->nofRef_, 1u);
    EXPECT_EQ(&vunEvalBuiltins(), &shared);
}

}  // namespace
