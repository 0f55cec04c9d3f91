// The cluster value: its constructors over matrices and pattern sets, its
// methods, values without a clustering, and its packet read back whole,
// cut and damaged.
#include "module/cluster/vuncluster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "arrays/matrixvalues.h"
#include "arrays/rarrayvalues.h"
#include "base/ubinstream.h"
#include "base/vunsignal.h"
#include "containers/vunmatrix.h"
#include "lineset.h"
#include "module/cluster/indextree.h"
#include "module/cluster/kcluster.h"
#include "tests/values/packet_test_support.h"
#include "values/functionvalues.h"
#include "values/intvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"

namespace vuncluster_test {

namespace {

// The object the method routines run on (the top of the this-stack).
Value* gMethodObject = nullptr;

// The matrix value of `rows`.
MatrixValue* matrixOf(const std::vector<std::vector<double>>& rows) {
    const int n = int(rows.size());
    // The width comes from the first row alone, so each further row must be at least that long. No
    // rows at all give a 0 by 0 matrix, which the refusal test uses as its empty data set.
    const int m = n > 0 ? int(rows[0].size()) : 0;
    auto* v = new MatrixValue(n, m);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < m; ++c) v->floatMatrix().at(r, c) = rows[size_t(r)][size_t(c)];
    return v;
}

// Entries 0 and 1 at 1, entry 2 at 3 from both.
const std::vector<std::vector<double>> kThree = {{0, 1, 3}, {1, 0, 3}, {3, 3, 0}};

// The text of `v`; arrays without the blanks their text has inside the
// braces when no shell formats it.
std::string text(Value* v) {
    const VunString s = v->asString(nullptr, nullptr);
    std::string t(s.cs(), size_t(s.length()));
    // Only arrays lose their blanks. The text of a clustering keeps them, so expected strings such
    // as "((#0, #1):1.00 , #2):3.00" must match to the blank.
    if (v->type() == VTIarray || v->type() == VTRarray || v->type() == VTArray)
        t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    return t;
}

// Runs the cluster routines without an interpreter. The hooks set here supply the object a method
// works on and the blank value a packet is read into, and the helpers below build clusterings,
// call routines on them and turn values into packet frames and back. The hooks work through
// process-wide variables, so TearDown puts those back for the next test.
class ClusterValueTest : public PacketTestBase {
protected:
    void SetUp() override {
        PacketTestBase::SetUp();
        classes_.add(VTCluster, "cluster");
        vunHooks().methodObject = [](void*) -> void* { return gMethodObject; };
        vunHooks().classMakeInstance = [](const void*, void*, int) -> void* {
            return new ClusterValue();
        };
        // No progress dots among the test's output.
        vunHooks().switchOn = [](ShellSwitch which) { return which == ShellSwitch::Error; };
        // With the draw fixed at 0 the farthest-first traversal starts from entry 0 on each run.
        // The centres and levels expected below depend on it.
        gFarthestFirstStartDraw = [](int) { return 0; };
    }
    void TearDown() override {
        gMethodObject = nullptr;
        gFarthestFirstStartDraw = nullptr;
        // TearDown also runs after a failed assertion, so an interrupt request left pending by one
        // test cannot stop the clusterings of the next.
        sigQuit = 0;
    }

    // Runs a method routine on `object` with `arguments` (each held for the
    // call); what it gives, held.
    static ValueRef call(Value* object, BuiltinHandler routine, std::vector<Value*> raw) {
        // The references taken here decide the lifetime of what is passed in: a fresh value with
        // no other holder is released when the call ends, while one the caller holds in a ValueRef
        // survives. The object may be null for plain functions such as fSplit_U, which take the
        // clustering as an argument.
        ValueRef self(object);
        std::vector<ValueRef> held(raw.begin(), raw.end());
        gMethodObject = object;
        // The result is held before the references to the object and the arguments go, so it stays
        // valid even if a routine hands back one of them.
        ValueRef result(routine(int(raw.size()), raw.data(), nullptr));
        gMethodObject = nullptr;
        return result;
    }
    static ValueRef call(Value* object, BuiltinHandler routine,
                         std::initializer_list<Value*> arguments = {}) {
        return call(object, routine, std::vector<Value*>(arguments));
    }
    static std::string callText(Value* object, BuiltinHandler routine,
                                std::initializer_list<Value*> arguments = {}) {
        ValueRef r = call(object, routine, arguments);
        // A missing result has its own text, which keeps "no value" apart from an empty array,
        // whose text is "{}".
        return r ? text(r.get()) : "<none>";
    }

    ValueRef hierarchical(const char* linkage = "single") {
        ValueRef m(matrixOf(kThree));
        // A refused linkage name or an interrupted run leaves the reference empty, so tests that
        // expect a value check it before they use it.
        return ValueRef(clusterMatrix(static_cast<MatrixValue*>(m.get()), VunString(linkage)));
    }
    static ValueRef kCentres(const std::vector<double>& x, int K) {
        // The pattern set lives only until this function returns, while the tests go on using the
        // value. The clustering must therefore not need the patterns afterwards.
        LineSet s(x);
        return ValueRef(clusterSet(&s.view, K));
    }
    // The packet frame of `v` (type code, subtype, tree record).
    static std::string frameOf(Value* v) {
        VunString frame;
        EXPECT_GT(v->get_packet_size_str(frame), 0);
        // Copied by length, because a frame contains zero bytes that would end a C string early.
        return std::string(frame.cs(), size_t(frame.length()));
    }
    // A blank value filled from `frame`; `used` receives what it consumed.
    static ValueRef fromFrame(const std::string& frame, int& used) {
        // A heap copy of exactly the frame's size, so that a read beyond the end leaves the
        // allocation, where a memory checker can report it.
        std::vector<char> exact(frame.begin(), frame.end());
        ValueRef v(new ClusterValue());
        used = v->from_bin_packet(exact.data(), int(exact.size()), kPacketMagic, kPacketVersion);
        return v;
    }
};

TEST_F(ClusterValueTest, MatrixConstructorAndItsMethods) {
    ValueRef c = hierarchical();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->type(), VTCluster);
    EXPECT_EQ(c->flags(), kOrdinaryFlags);
    EXPECT_EQ(text(c.get()), "{Tree: type=cluster, name=Single; ((#0, #1):1.00 , #2):3.00 }");
    EXPECT_EQ(c->size(0, -1), 3);
    EXPECT_EQ(callText(c.get(), fClusterMin), "1.000000");
    EXPECT_EQ(callText(c.get(), fClusterMax), "3.000000");
    ValueRef levels = call(c.get(), fClusterLevels);
    EXPECT_EQ(text(levels.get()), "{1.000000,3.000000}");
    EXPECT_EQ(levels->flags() & kOrdinaryFlags, 1u);
    // Depths count the joins above each leaf: entries 0 and 1 lie below both joins, entry 2 only
    // below the top one.
    EXPECT_EQ(callText(c.get(), fClusterDepths), "{2,2,1}");
    // One value for each pair in the order (0,1), (0,2), (1,2), namely the height at which the two
    // first share a node: 1, 3 and 3.
    EXPECT_EQ(callText(c.get(), fClusterCopheneticVector), "{1.000000,3.000000,3.000000}");
    // Branch lengths are half the difference in height between a node and its parent: 0.5 for
    // leaves 0 and 1 (1 / 2), 1.0 for their join ((3 - 1) / 2) and 1.5 for leaf 2 (3 / 2). The
    // root, which has no parent, gets half its own height, 1.5.
    EXPECT_EQ(callText(c.get(), fClusterExportNewick),
              "((0:0.50000, 1:0.50000):1.00000, 2:1.50000):1.50000;");
    EXPECT_TRUE(sink_.errors.empty()) << sink_.errors;
}

TEST_F(ClusterValueTest, LinkageNamesInAnyCase) {
    const struct {
        const char* linkage;
        const char* name;  // null: refused
    } rows[] = {{"upgma", "UPGMA"},    {"UPGMA", "UPGMA"},  {"ave", "WPGMA"},
                {"weighted", "UPGMA"}, {"MIN", "Single"},   {"upgmc-CORR", "UPGMC-corr"},
                {"ward", "Ward"},      {"nosuch", nullptr}, {"unknown", nullptr},
                {"", nullptr}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.linkage);
        // Cleared for each row, so that a refused name is checked against exactly one message.
        sink_.errors.clear();
        ValueRef c = hierarchical(row.linkage);
        if (row.name == nullptr) {
            EXPECT_FALSE(c);
            EXPECT_EQ(sink_.errors, "unknown linkage type\n");
            continue;
        }
        ASSERT_TRUE(c);
        EXPECT_STREQ(static_cast<ClusterValue*>(c.get())->root()->name_.cs(), row.name);
    }
}

TEST_F(ClusterValueTest, ConstructorsRefuseTheirArguments) {
    ValueRef wide(matrixOf({{0, 1, 2}, {1, 0, 2}}));
    EXPECT_EQ(clusterMatrix(static_cast<MatrixValue*>(wide.get()), VunString("single")), nullptr);
    // A 0 by 0 matrix passes as square, so it is refused for being empty and not for its shape.
    ValueRef empty(matrixOf({}));
    EXPECT_EQ(clusterMatrix(static_cast<MatrixValue*>(empty.get()), VunString("single")), nullptr);
    LineSet none({});
    // A K of 0 is a valid request, which leaves the empty set as the only ground for refusal.
    EXPECT_EQ(clusterSet(&none.view, 0), nullptr);
    LineSet four({0, 1, 2, 10});
    EXPECT_EQ(clusterSet(&four.view, -1), nullptr);
    EXPECT_EQ(clusterSet(&four.view, 5), nullptr);
    // The messages gather in the order of the five calls above, one from each, so moving a call
    // means moving its line here.
    EXPECT_EQ(sink_.errors,
              "square (symmetric) matrix required\n"
              "empty data set\n"
              "empty data set\n"
              "negative number of clusters\n"
              "requested number of clusters exceeds data size\n");
}

// Points on a line: the dissimilarities are their distances.
TEST_F(ClusterValueTest, KCentresAroundEveryPatternOrSome) {
    // K = 0 makes every pattern a centre. From the start at 0 the traversal picks 10, then 0 (10
    // away), then 2 (2 away from 0), then 1 (1 away). Those distances in rising order are the
    // levels 1, 2 and 10.
    ValueRef all = kCentres({0, 1, 2, 10}, 0);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->type(), VTCluster);
    EXPECT_EQ(callText(all.get(), fClusterLevels), "{1.000000,2.000000,10.000000}");
    // A search limited to position 0 succeeds only for a prefix, so the tree text after the name
    // is left open.
    EXPECT_EQ(text(all.get()).rfind("{Tree: type=kcluster, name=kcenters; ", 0), 0u);
    // With two centres the traversal stops after 10 and 0, whose distance 10 is the only level. K
    // = 4 names all the patterns and must agree with K = 0.
    ValueRef two = kCentres({0, 1, 2, 10}, 2);
    EXPECT_EQ(callText(two.get(), fClusterLevels), "{10.000000}");
    ValueRef every = kCentres({0, 1, 2, 10}, 4);
    EXPECT_EQ(callText(every.get(), fClusterLevels), callText(all.get(), fClusterLevels));
}

// K = 1 over several patterns: one cluster of every entry, centred on the
// traversal's first centre (the pattern farthest from the start, 10).
TEST_F(ClusterValueTest, OneClusterHoldsEveryPattern) {
    ValueRef one = kCentres({0, 1, 2, 10}, 1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size(0, -1), 4);
    // Entries are numbered from 1 in these results: the centre {4} below is the pattern 10 at
    // index 3.
    EXPECT_EQ(callText(one.get(), fClusterSplit, {new IntValue(1)}), "{{1,2,3,4}}");
    EXPECT_EQ(callText(one.get(), fClusterCenters, {new IntValue(1)}), "{4}");
    // A single cluster has no joins, hence no levels, extremes and depths of 0, and a zero for
    // each of the 4 * 3 / 2 = 6 pairs.
    EXPECT_EQ(callText(one.get(), fClusterLevels), "{}");
    EXPECT_EQ(callText(one.get(), fClusterTLevels), "{}");
    EXPECT_EQ(callText(one.get(), fClusterMin), "0.000000");
    EXPECT_EQ(callText(one.get(), fClusterMax), "0.000000");
    EXPECT_EQ(callText(one.get(), fClusterAutoCut, {new StringValue("")}), "1");
    EXPECT_EQ(callText(one.get(), fClusterDepths), "{0,0,0,0}");
    EXPECT_EQ(callText(one.get(), fClusterCopheneticVector),
              "{0.000000,0.000000,0.000000,0.000000,0.000000,0.000000}");
    EXPECT_TRUE(sink_.errors.empty()) << sink_.errors;
    // The four patterns share one leaf that cannot be divided, so two groups are refused although
    // there are four entries.
    EXPECT_EQ(callText(one.get(), fClusterSplit, {new IntValue(2)}), "<none>");
    EXPECT_EQ(sink_.errors, "wrong number of groups for split\n");
    // Its packet reads back as the same clustering.
    int used = 0;
    const std::string frame = frameOf(one.get());
    ValueRef back = fromFrame(frame, used);
    EXPECT_EQ(used, int(frame.size()));
    EXPECT_EQ(text(back.get()), text(one.get()));
    EXPECT_EQ(callText(back.get(), fClusterSplit, {new IntValue(1)}), "{{1,2,3,4}}");
}

// An interrupt asked for before the run stops either clustering, which
// then gives no value; the run's closing call clears the request.
TEST_F(ClusterValueTest, InterruptedClusteringGivesNoValue) {
    sigQuit = 1;
    EXPECT_FALSE(hierarchical());
    EXPECT_EQ(sigQuit, 0);
    // The first run has cleared the request, so it has to be made again for the second.
    sigQuit = 1;
    EXPECT_FALSE(kCentres({0, 1, 2, 10}, 0));
    EXPECT_EQ(sigQuit, 0);
    EXPECT_EQ(sink_.errors, "clustering interrupted\nclustering interrupted\n");
    EXPECT_TRUE(hierarchical());
}

TEST_F(ClusterValueTest, SplitTakesANumberOfGroupsOrABound) {
    ValueRef c = hierarchical();
    // An integer asks for that many groups, a real number is the greatest height at which a join
    // still holds. The joins are at 1 and 3: a bound of 3.0 includes the top one and leaves one
    // group, 2.0 undoes it, 0.5 undoes both. The order of the groups depends on the kind of
    // argument, as 3 and 0.5 show, and the centres follow the same order.
    const struct {
        Value* argument;
        const char* split;
        const char* centres;
    } rows[] = {
        {new IntValue(1), "{{1,2,3}}", "{1}"},
        {new IntValue(2), "{{1,2},{3}}", "{1,3}"},
        {new IntValue(3), "{{3},{1},{2}}", "{3,1,2}"},
        {new RealValue(3.0), "{{1,2,3}}", "{1}"},
        {new RealValue(2.0), "{{1,2},{3}}", "{1,3}"},
        {new RealValue(0.5), "{{1},{2},{3}}", "{1,2,3}"},
    };
    for (const auto& row : rows) {
        // Held for the whole round, because the argument serves three calls and the first would
        // otherwise release it.
        ValueRef argument(row.argument);
        SCOPED_TRACE(text(argument.get()));
        EXPECT_EQ(callText(c.get(), fClusterSplit, {argument.get()}), row.split);
        EXPECT_EQ(callText(c.get(), fClusterCenters, {argument.get()}), row.centres);
        // The function form takes the clustering as its first argument and runs without an object,
        // yet must give the same groups.
        EXPECT_EQ(callText(nullptr, fSplit_U, {c.get(), argument.get()}), row.split);
    }
    EXPECT_TRUE(sink_.errors.empty()) << sink_.errors;
    // Just outside the valid range of 1 to 3 for three entries. Splitting and asking for centres
    // refuse with the same message.
    for (int k : {0, 4}) {
        sink_.errors.clear();
        EXPECT_EQ(callText(c.get(), fClusterSplit, {new IntValue(k)}), "<none>");
        EXPECT_EQ(callText(c.get(), fClusterCenters, {new IntValue(k)}), "<none>");
        EXPECT_EQ(sink_.errors,
                  "wrong number of groups for split\nwrong number of groups for split\n");
    }
    // A string is neither a count nor a bound, and its digits are not converted.
    EXPECT_EQ(callText(c.get(), fClusterSplit, {new StringValue("2")}), "<none>");
}

TEST_F(ClusterValueTest, ComparedWithAClusteringOrAMatrix) {
    ValueRef c = hierarchical();
    ValueRef m(matrixOf(kThree));
    // The cophenetic distances 1, 3 and 3 equal the matrix entries, so the distance is 0 and the
    // correlation 1.
    EXPECT_EQ(callText(c.get(), fClusterDistanceTo, {m.get()}), "0.000000");
    EXPECT_EQ(callText(c.get(), fClusterCorr, {m.get()}), "1.000000");
    // Ward joins entry 2 at 11/3 where single linkage does at 3: the two
    // differ by 2/3 in two cophenetic distances.
    ValueRef ward = hierarchical("ward");
    // The square root of the summed squared differences: sqrt(2 * (2/3)^2) = sqrt(8/9) = 0.942809.
    // It is the same in both directions.
    EXPECT_EQ(callText(c.get(), fClusterDistanceTo, {ward.get()}), "0.942809");
    EXPECT_EQ(callText(ward.get(), fClusterDistanceTo, {c.get()}), "0.942809");
    // Equal cophenetic distances have no correlation.
    ValueRef flat(matrixOf({{0, 1, 1}, {1, 0, 1}, {1, 1, 0}}));
    // All three pairs join at 1, so the values have no spread. The routine answers 0 without a
    // message.
    ValueRef even(clusterMatrix(static_cast<MatrixValue*>(flat.get()), VunString("single")));
    EXPECT_EQ(callText(even.get(), fClusterCorr, {even.get()}), "0.000000");
    EXPECT_TRUE(sink_.errors.empty()) << sink_.errors;

    // A square matrix of another size is reported, whereas the matrix below that is not square
    // gives no value and no message.
    ValueRef small(matrixOf({{0, 1}, {1, 0}}));
    EXPECT_EQ(callText(c.get(), fClusterDistanceTo, {small.get()}), "<none>");
    EXPECT_EQ(sink_.errors, "size mismatch\n");
    sink_.errors.clear();
    ValueRef wide(matrixOf({{0, 1, 3}, {1, 0, 3}}));
    EXPECT_EQ(callText(c.get(), fClusterCorr, {wide.get()}), "<none>");
    EXPECT_EQ(sink_.errors, "");
    EXPECT_EQ(callText(c.get(), fClusterGKGamma, {m.get()}), "<none>");
    EXPECT_EQ(sink_.errors, "Not suppoorted in this version\n");
}

TEST_F(ClusterValueTest, CopiesShareTheClustering) {
    ValueRef c = hierarchical();
    auto* original = static_cast<ClusterValue*>(c.get());
    Value* list = makeCollectionValue();
    // The value takes over one reference to the list, so that reference is added before the list
    // is handed over.
    list->addRef();
    original->adoptAttlist(list);
    ValueRef copy(original->makeCopy());
    auto* twin = static_cast<ClusterValue*>(copy.get());
    EXPECT_EQ(twin->type(), VTCluster);
    // A copy points to the same tree and only raises its reference count, but it gets an attribute
    // list of its own.
    EXPECT_EQ(twin->root(), original->root());
    EXPECT_EQ(original->root()->nofRef_, 2);
    ASSERT_NE(twin->attlist(), nullptr);
    EXPECT_NE(twin->attlist(), list);
    // Drops the only reference to the first value, so neither original nor list may be used from
    // here on. The tree lives on through the copy's reference.
    c = ValueRef();
    EXPECT_EQ(twin->root()->nofRef_, 1);
    EXPECT_EQ(callText(twin, fClusterLevels), "{1.000000,3.000000}");
}

// The blank values of the packet reader, and values whose packet held no
// clustering, answer every method with a message and no value.
TEST_F(ClusterValueTest, ValuesWithoutAClustering) {
    std::vector<ValueRef> values;
    values.emplace_back(new ClusterValue());
    values.emplace_back(new KClusterValue());
    VunString kept("kept");
    // A return of 0 means there is nothing to send, and the caller's string is left as it was.
    EXPECT_EQ(values[0]->get_packet_size_str(kept), 0);
    EXPECT_STREQ(kept.cs(), "kept");
    // A record of tree type 0, one of another kind, and one cut short.
    const std::string head("\x55\0\0\0", 4);
    const std::string typeZero(4, '\0');
    OBinStream body;
    ASSERT_TRUE(body.write4(1) && VunString("x").writeBinary_old(&body));
    // The record of another kind is well formed: a type of 3, the length of its body in eight
    // bytes, then the body itself.
    OBinStream other;
    ASSERT_TRUE(other.write4(3) && other.write8((unsigned long)body.data().length()) &&
                other.writeBytes(body.data().length(), body.data().cs()));
    const std::string otherKind(other.data().cs(), size_t(other.data().length()));
    const std::string cut = frameOf(hierarchical().get()).substr(0, 30);
    // Such frames still yield a value and a count of bytes consumed. They become values 2 to 4 in
    // the traces below, after the two blank ones.
    for (const std::string& frame : {head + typeZero, head + otherKind, cut}) {
        int used = 0;
        values.push_back(fromFrame(frame, used));
        EXPECT_GT(used, 0);
        EXPECT_LE(used, int(frame.size()));
    }
    EXPECT_EQ(values[1]->type(), kKClusterTypeCode);
    // The arguments are made by functions because call releases fresh values, and each row runs
    // once for every value in the list. They are of kinds the methods accept, so the missing
    // clustering is the only reason to refuse.
    const struct {
        BuiltinHandler routine;
        std::vector<Value*> (*arguments)();
    } methods[] = {
        {fClusterMin, [] { return std::vector<Value*>{}; }},
        {fClusterMax, [] { return std::vector<Value*>{}; }},
        {fClusterLevels, [] { return std::vector<Value*>{}; }},
        {fClusterDepths, [] { return std::vector<Value*>{}; }},
        {fClusterTLevels, [] { return std::vector<Value*>{}; }},
        {fClusterAutoCut, [] { return std::vector<Value*>{new StringValue("")}; }},
        {fClusterSplit, [] { return std::vector<Value*>{new IntValue(1)}; }},
        {fClusterCenters, [] { return std::vector<Value*>{new RealValue(1.0)}; }},
        {fClusterCopheneticMatrix, [] { return std::vector<Value*>{}; }},
        {fClusterCopheneticVector, [] { return std::vector<Value*>{}; }},
        {fClusterDistanceTo, [] { return std::vector<Value*>{matrixOf(kThree)}; }},
        {fClusterCorr, [] { return std::vector<Value*>{matrixOf(kThree)}; }},
        {fClusterExportNewick, [] { return std::vector<Value*>{}; }},
    };
    for (size_t v = 0; v < values.size(); ++v) {
        Value* value = values[v].get();
        SCOPED_TRACE("value " + std::to_string(v));
        EXPECT_EQ(value->size(0, -1), 0);
        EXPECT_EQ(static_cast<ClusterValue*>(value)->clustering(), nullptr);
        for (size_t m = 0; m < std::size(methods); ++m) {
            SCOPED_TRACE("method " + std::to_string(m));
            sink_.errors.clear();
            EXPECT_FALSE(call(value, methods[m].routine, methods[m].arguments()));
            EXPECT_EQ(sink_.errors, "cluster value holds no clustering\n");
        }
    }
    // As the argument of another value's comparison.
    sink_.errors.clear();
    ValueRef c = hierarchical();
    EXPECT_EQ(callText(c.get(), fClusterDistanceTo, {new ClusterValue()}), "<none>");
    EXPECT_EQ(sink_.errors, "cluster value holds no clustering\n");
}

// A clustering stored without a tree (leaf count 0) has no levels, its
// automatic cut is 1 and no number of groups fits it.
TEST_F(ClusterValueTest, ClusteringWithoutATree) {
    // Unlike the values of the test before, this one does hold a clustering, only one with no
    // leaves. Its methods therefore answer with zeros and empty arrays and give no message.
    DMatrixCluster empty(IndexTreeRoot::tyCluster);
    OBinStream record;
    ASSERT_TRUE(empty.writeBinary(&record));
    const std::string frame = std::string("\x55\0\0\0", 4) +
                              std::string(record.data().cs(), size_t(record.data().length()));
    int used = 0;
    ValueRef v = fromFrame(frame, used);
    EXPECT_EQ(used, int(frame.size()));
    ASSERT_NE(static_cast<ClusterValue*>(v.get())->clustering(), nullptr);
    EXPECT_EQ(callText(v.get(), fClusterLevels), "{}");
    EXPECT_EQ(callText(v.get(), fClusterTLevels), "{}");
    EXPECT_EQ(callText(v.get(), fClusterAutoCut, {new StringValue("x")}), "1");
    EXPECT_EQ(callText(v.get(), fClusterMin), "0.000000");
    EXPECT_EQ(callText(v.get(), fClusterMax), "0.000000");
    EXPECT_EQ(callText(v.get(), fClusterDepths), "{}");
    // A bound can be applied to no entries and gives no groups, while a count of even one group is
    // refused below.
    EXPECT_EQ(callText(v.get(), fClusterSplit, {new RealValue(1.0)}), "{}");
    EXPECT_EQ(callText(v.get(), fClusterCopheneticVector), "{}");
    EXPECT_TRUE(sink_.errors.empty()) << sink_.errors;
    EXPECT_EQ(callText(v.get(), fClusterSplit, {new IntValue(1)}), "<none>");
    EXPECT_EQ(sink_.errors, "wrong number of groups for split\n");
}

TEST_F(ClusterValueTest, PacketsReadBackWhole) {
    // Three centres for six patterns leave leaves with several entries: the traversal picks 30, 0
    // and 11, so 10 and 11 share a leaf centred on index 4. Its lowest entry is index 3, which is
    // why the Newick labels of this clustering can change.
    for (ValueRef original : {hierarchical(), kCentres({0, 1, 2, 10, 11, 30}, 3)}) {
        SCOPED_TRACE(text(original.get()));
        int used = 0;
        const Bytes bytes = pack(original->makeCopy());
        ValueRef back(read(bytes, used));
        ASSERT_TRUE(back) << sink_.errors;
        EXPECT_EQ(used, int(bytes.size()));
        EXPECT_EQ(back->type(), VTCluster);
        EXPECT_EQ(text(back.get()), text(original.get()));
        EXPECT_EQ(back->size(0, -1), original->size(0, -1));
        // A k-centre leaf read back is centred on its lowest entry, which
        // its Newick label names; a hierarchical tree's text is unchanged.
        if (static_cast<ClusterValue*>(original.get())->root()->type_ == IndexTreeRoot::tyCluster) {
            EXPECT_EQ(callText(back.get(), fClusterExportNewick),
                      callText(original.get(), fClusterExportNewick));
        }
        EXPECT_EQ(callText(back.get(), fClusterSplit, {new IntValue(2)}),
                  callText(original.get(), fClusterSplit, {new IntValue(2)}));
        EXPECT_EQ(callText(back.get(), fClusterLevels), callText(original.get(), fClusterLevels));
        // Both kinds of clustering read back with the same value type, so the kind of the tree is
        // compared separately.
        EXPECT_EQ(static_cast<ClusterValue*>(back.get())->root()->type_,
                  static_cast<ClusterValue*>(original.get())->root()->type_);
    }
}

// Every cut of a packet and seeded damage to its bytes: a refusal with a
// message or a value whose methods answer, never a read past the bytes.
TEST_F(ClusterValueTest, DamagedPacketsAreRefusedOrRead) {
    for (ValueRef original : {hierarchical("upgma"), kCentres({0, 1, 2, 10, 11, 30}, 3)}) {
        const Bytes whole = pack(original->makeCopy());
        std::vector<Bytes> inputs;
        // Runs from no bytes up to the full length, so the undamaged packet is among the inputs
        // too.
        for (size_t len = 0; len <= whole.size(); ++len)
            inputs.emplace_back(whole.begin(), whole.begin() + long(len));
        // The fixed seed produces the same damage on each run, so a failure can be repeated.
        std::mt19937 gen(20261218);
        for (int round = 0; round < 600; ++round) {
            Bytes b = whole;
            const int flips = 1 + int(gen() % 3);
            // Overwrites one to three bytes. A position can come up twice or receive the value it
            // already had, so an input may end up unchanged and reading it successfully is
            // allowed.
            for (int f = 0; f < flips; ++f) b[gen() % b.size()] = static_cast<unsigned char>(gen());
            inputs.push_back(b);
        }
        for (const Bytes& input : inputs) {
            sink_.errors.clear();
            int used = 0;
            Value* v = read(input, used);
            if (v == nullptr) {
                EXPECT_FALSE(sink_.errors.empty());
                continue;
            }
            EXPECT_LE(used, int(input.size()));
            // Releases the value at the end of the round, also when the type check below skips the
            // rest.
            ValueRef held(v);
            text(v);
            // Damage to the type code can produce a value of another type, which the cluster
            // routines are not meant for.
            if (v->type() != VTCluster) continue;
            // The results are dropped, since damaged heights or counts may give other numbers.
            // What matters is that each routine returns. Each call gets a copy that it can
            // release.
            for (BuiltinHandler routine :
                 {fClusterLevels, fClusterDepths, fClusterTLevels, fClusterCopheneticVector,
                  fClusterExportNewick, fClusterMin, fClusterMax})
                call(v->makeCopy(), routine);
            // One call with a bound and one with a count, so both ways of cutting the tree run on
            // damaged data.
            call(v->makeCopy(), fClusterSplit, {new RealValue(1.5)});
            call(v->makeCopy(), fClusterCenters, {new IntValue(1)});
        }
    }
}

}  // namespace

}  // namespace vuncluster_test
