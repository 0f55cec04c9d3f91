/*
 * Drives the tree with small named objects and compares its answers with fixed expectations or a
 * table of flags. A pool owns the objects it makes together with their names, and is declared
 * ahead of the tree so that it outlives it. After a change, checkTree walks the nodes from the
 * root, verifies the balance rules and collects the names, then compares their number and order.
 * Short tests pin the answers for empty, duplicate, null and absent names; long runs repeat the
 * check after single steps, so a failure names the step that broke the tree.
 */
#include "containers/btree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "key_orders.h"

namespace {

// A stand-in for a named object: the tree reads its name through BTreeKeyOf.
struct Named {
    const char* name;
};

}  // namespace

template <>
struct BTreeKeyOf<Named*> {
    static const char* name(Named* const& object) { return object->name; }
};

namespace {

using Tree = BTree<char const*, Named*>;
using Node = Tree::Node;

// Checks the AA-tree invariants; the names met in order go to `names`.
void checkLevels(const Tree& tree, const Node* t, std::vector<std::string>& names) {
    // Missing children are the sentinel, not null. It has level 0 and points to itself, so a leaf
    // on level 1 meets the child and grandchild checks below without special cases.
    const Node* s = tree.sentinelNode();
    if (t == s) return;
    ASSERT_GE(t->level, 1);
    EXPECT_EQ(t->left->level, t->level - 1) << "left child one level below";
    EXPECT_TRUE(t->right->level == t->level || t->right->level == t->level - 1)
        << "right child on the same level or one below";
    // One right link may stay on the same level, but two in a row may not; this is what bounds the
    // height.
    EXPECT_LT(t->right->right->level, t->level) << "right grandchild below";
    if (t->level > 1) {
        EXPECT_NE(t->left, s) << "two real children above level 1";
        EXPECT_NE(t->right, s) << "two real children above level 1";
    }
    checkLevels(tree, t->left, names);
    // Recording between the two recursive calls gives the names in tree order. The name must not
    // be null here, because it becomes a std::string.
    names.emplace_back(t->object->name);
    checkLevels(tree, t->right, names);
}

void checkTree(const Tree& tree, size_t expectedCount) {
    const Node* s = tree.sentinelNode();
    // The sentinel is checked first because checkLevels reads levels and grandchildren through it.
    ASSERT_EQ(s->level, 0);
    ASSERT_EQ(s->left, s);
    ASSERT_EQ(s->right, s);
    std::vector<std::string> names;
    checkLevels(tree, tree.rootNode(), names);
    EXPECT_EQ(names.size(), expectedCount);
    // The comparison is strict, so a name stored twice fails as well as one out of order.
    for (size_t i = 1; i < names.size(); ++i)
        ASSERT_LT(compareIndexNames(names[i - 1].c_str(), names[i].c_str()), 0)
            << "names not ascending at " << i;
}

// Owns the stand-in objects of a test.
struct Objects {
    std::vector<std::unique_ptr<std::string>> names;
    std::vector<std::unique_ptr<Named>> objects;
    Named* make(const std::string& name) {
        names.push_back(std::make_unique<std::string>(name));
        // The object keeps a pointer into the string, so the string sits in its own heap
        // allocation: growth of the vector then moves the unique_ptr and not the characters.
        objects.push_back(std::make_unique<Named>(Named{names.back()->c_str()}));
        return objects.back().get();
    }
};

std::string keyName(int i) { return "k" + std::to_string(i); }

// Inserts and deletes the names in turn, checking after every step.
void runSequence(const std::vector<int>& inserts, const std::vector<int>& removals) {
    Objects pool;
    Tree tree;
    for (size_t i = 0; i < inserts.size(); ++i) {
        ASSERT_TRUE(tree.Insert(pool.make(keyName(inserts[i])), inserts[i]));
        checkTree(tree, i + 1);
        // A failed ASSERT inside checkTree leaves just that function, so the caller has to ask for
        // failures itself before it goes on.
        if (::testing::Test::HasFailure()) FAIL() << "after inserting " << inserts[i];
    }
    size_t left = inserts.size();
    for (int key : removals) {
        const std::string name = keyName(key);
        ASSERT_TRUE(tree.Delete(name.c_str())) << name;
        --left;
        checkTree(tree, left);
        if (::testing::Test::HasFailure()) FAIL() << "after deleting " << key;
        Named* found = nullptr;
        int position = 0;
        EXPECT_FALSE(tree.Search(name.c_str(), found, position));
    }
}

bool visitCounting(char const* const&, Named*&, void* user) {
    ++*static_cast<int*>(user);
    return true;
}

bool rejectAll(Named*&, void*) { return false; }

struct StopAt {
    int calls = 0;
    int stopAt = 0;
    std::vector<std::string> seen;
};

bool visitUntil(char const* const& name, Named*&, void* user) {
    StopAt* s = static_cast<StopAt*>(user);
    s->seen.emplace_back(name);
    // The name is recorded before the answer, so the one that stops the walk is in `seen`. With
    // stopAt 0 the walk runs to its end, since the count is already 1 at the first comparison.
    return ++s->calls != s->stopAt;
}

}  // namespace

TEST(BTree, EmptyTree) {
    Tree tree;
    Named* found = nullptr;
    int position = -1;
    EXPECT_FALSE(tree.Search("a", found, position));
    EXPECT_FALSE(tree.Delete("a"));
    EXPECT_EQ(tree.rootNode(), tree.sentinelNode());
    int calls = 0;
    EXPECT_TRUE(tree.LeftRightWalk(visitCounting, nullptr, &calls, tree.rootNode()));
    EXPECT_EQ(calls, 0);
}

TEST(BTree, SecondInsertOfANameIsRefused) {
    Objects pool;
    Tree tree;
    Named* first = pool.make("x");
    Named* second = pool.make("x");
    EXPECT_TRUE(tree.Insert(first, 1));
    // The refusal must leave the first object and its position 1 in place, which the search below
    // confirms.
    EXPECT_FALSE(tree.Insert(second, 2));
    Named* found = nullptr;
    int position = 0;
    ASSERT_TRUE(tree.Search("x", found, position));
    EXPECT_EQ(found, first);
    EXPECT_EQ(position, 1);
}

TEST(BTree, NameOrder) {
    struct Row {
        const char* a;
        const char* b;
        int sign;
    } rows[] = {
        {"\x80z", "a", -1},                           // a first byte of 0x80 or above sorts first
        {"\xE9", "\x7F", -1}, {"a\xE9", "a\x7F", 1},  // later bytes compare unsigned
        {"abc", "abd", -1},   {"ab", "abc", -1},
        {"", "a", -1},        {nullptr, "", 0},  // a null name counts as ""
        {"same", "same", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.a ? r.a : "(null)") << " vs " << r.b);
        const int c = compareIndexNames(r.a, r.b);
        // Reduces the result to -1, 0 or 1, because its sign matters and not its size: -5 gives 0
        // - 1 = -1. The swapped call must give the opposite sign.
        EXPECT_EQ((c > 0) - (c < 0), r.sign);
        const int back = compareIndexNames(r.b, r.a);
        EXPECT_EQ((back > 0) - (back < 0), -r.sign);
    }
}

TEST(BTree, HighFirstByteSortsFirstInWalk) {
    Objects pool;
    Tree tree;
    for (const char* n : {"m", "\xC3\xA9t\xC3\xA9", "A", "z"}) tree.Insert(pool.make(n), 0);
    StopAt walk;
    EXPECT_TRUE(tree.LeftRightWalk(visitUntil, nullptr, &walk, tree.rootNode()));
    EXPECT_EQ(walk.seen, std::vector<std::string>({"\xC3\xA9t\xC3\xA9", "A", "m", "z"}));
}

TEST(BTree, DeleteKeepsTheOthers) {
    Objects pool;
    Tree tree;
    Named* c = pool.make("c");
    tree.Insert(c, 0);
    tree.Insert(pool.make("m"), 1);
    tree.Insert(pool.make("x"), 2);
    // With three names the level rules force m to the root on level 2, above c and x. Removing x
    // leaves m without a right child, which is allowed on level 1 alone, so the tree must
    // rebalance here.
    EXPECT_TRUE(tree.Delete("x"));
    EXPECT_TRUE(tree.Delete("m"));
    Named* found = nullptr;
    int position = -1;
    ASSERT_TRUE(tree.Search("c", found, position));
    EXPECT_EQ(found, c);
    checkTree(tree, 1);
    EXPECT_FALSE(tree.Delete("m"));
}

TEST(BTree, DeleteOfAbsentNameChangesNothing) {
    Objects pool;
    Tree tree;
    for (const char* n : {"b", "d", "f"}) tree.Insert(pool.make(n), 0);
    // The absent names fall between two stored names, before the first and after the last.
    EXPECT_FALSE(tree.Delete("e"));
    EXPECT_FALSE(tree.Delete("a"));
    EXPECT_FALSE(tree.Delete("z"));
    checkTree(tree, 3);
}

TEST(BTree, NullNameIsFoundAsEmpty) {
    Objects pool;
    Tree tree;
    Named unnamed{nullptr};
    EXPECT_TRUE(tree.Insert(&unnamed, 4));
    // An empty name equals the null name already stored, so this is a duplicate.
    EXPECT_FALSE(tree.Insert(pool.make(""), 5));
    Named* found = nullptr;
    int position = 0;
    ASSERT_TRUE(tree.Search("", found, position));
    EXPECT_EQ(found, &unnamed);
    StopAt walk;
    tree.LeftRightWalk(visitUntil, nullptr, &walk, tree.rootNode());
    EXPECT_EQ(walk.seen, std::vector<std::string>({""}));  // visited with ""
}

TEST(BTree, FilterRejectingAllNeverVisits) {
    Objects pool;
    Tree tree;
    for (int i = 0; i < 20; ++i) tree.Insert(pool.make(keyName(i)), i);
    int calls = 0;
    EXPECT_TRUE(tree.LeftRightWalk(visitCounting, rejectAll, &calls, tree.rootNode()));
    EXPECT_EQ(calls, 0);
}

TEST(BTree, VisitAnsweringFalseStopsTheWalk) {
    Objects pool;
    Tree tree;
    for (int i = 0; i < 20; ++i) tree.Insert(pool.make(keyName(i)), i);
    // Stopping at the twentieth of 20 names still answers false: the result tells whether a visit
    // stopped the walk, not whether names were left over.
    for (int k : {1, 7, 20}) {
        SCOPED_TRACE(k);
        StopAt walk;
        walk.stopAt = k;
        EXPECT_FALSE(tree.LeftRightWalk(visitUntil, nullptr, &walk, tree.rootNode()));
        EXPECT_EQ(walk.calls, k);
    }
    StopAt all;
    EXPECT_TRUE(tree.LeftRightWalk(visitUntil, nullptr, &all, tree.rootNode()));
    EXPECT_EQ(all.calls, 20);
    EXPECT_TRUE(std::is_sorted(all.seen.begin(), all.seen.end()));
}

TEST(BTree, AscendingInsertionKeepsDepthLogarithmic) {
    Objects pool;
    Tree tree;
    // A root on level L needs at least 2^L - 1 nodes. 4096 nodes therefore allow level 12 (4095
    // nodes) but not 13 (8191), and the limit checked below leaves one level to spare.
    const int n = 4096;
    for (int i = 0; i < n; ++i) {
        char name[16];
        // Zero padding makes the order of the names equal the order of the numbers; without it n10
        // would sort before n9.
        std::snprintf(name, sizeof name, "n%06d", i);
        tree.Insert(pool.make(name), i);
    }
    // An AA tree's root level bounds its height: at most 2 * level.
    EXPECT_LE(tree.rootNode()->level, 13);
    checkTree(tree, n);
}

TEST(BTree, InvariantsOverSequences) {
    for (const KeyOrder& order : keyOrders(2000, 1216)) {
        SCOPED_TRACE(order.name);
        runSequence(order.inserts, order.removals);
    }
}

TEST(BTree, InvariantsOverInterleavedOperations) {
    Objects pool;
    Tree tree;
    std::vector<bool> present(500, false);
    size_t count = 0;
    // The fixed seed repeats the same steps in each run, so a reported step number can be
    // reproduced.
    std::mt19937 rng(99);
    for (int step = 0; step < 4000; ++step) {
        const int k = static_cast<int>(rng() % present.size());
        const std::string name = keyName(k);
        if (rng() % 2 == 0) {
            // The flag still holds the state before this step, so it predicts the answer; it is
            // updated afterwards.
            EXPECT_EQ(tree.Delete(name.c_str()), present[k]);
            if (present[k]) --count;
            present[k] = false;
        } else {
            EXPECT_EQ(tree.Insert(pool.make(name), k), !present[k]);
            if (!present[k]) ++count;
            present[k] = true;
        }
        checkTree(tree, count);
        if (HasFailure()) FAIL() << "at step " << step;
    }
    for (size_t k = 0; k < present.size(); ++k) {
        Named* found = nullptr;
        int position = 0;
        const std::string name = keyName(static_cast<int>(k));
        ASSERT_EQ(tree.Search(name.c_str(), found, position), present[k]) << name;
        if (present[k]) {
            EXPECT_EQ(std::string(found->name), name);
        }
    }
}
