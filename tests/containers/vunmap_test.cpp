/*
 * Exercises an ordered map whose copies share one red-black tree until a write, mostly through the
 * map itself and in one test through the shared block. A checker starts at the header node, walks
 * the tree in order and compares links, colors, black heights and the node count. The long
 * sequence tests apply the same operations to a std::map, run the checker after each step and
 * compare all entries at the end. They also take a copy halfway, which shares the block at that
 * moment, so later writes to the map must leave its entries alone.
 */
#include "containers/vunmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/vunstring.h"
#include "failed_check_pattern.h"
#include "key_orders.h"
#include "vunstring_str.h"

namespace vunmap_test {

namespace {

using Base = VunMapNodeBase;

// Checks every red-black and header invariant of a map's block; returns the
// number of failures found (each reported through gtest).
template <class K, class V>
class RedBlackChecker {
public:
    using Node = VunMapNode<K, V>;

    explicit RedBlackChecker(const VunMapPrivate<K, V>* body) : body_(body) {}

    void check() {
        const Base* header = body_->header;
        const Base* root = header->parent;
        // The root and the header are each other's parent, so links alone cannot tell them apart.
        // The header is red and the root black, which makes the color the distinguishing mark.
        ASSERT_EQ(header->color, Base::kRed) << "the header is red";
        // In an empty tree the header has no parent, and its left and right links point back to
        // itself rather than being null.
        if (root == nullptr) {
            EXPECT_EQ(header->left, header);
            EXPECT_EQ(header->right, header);
            EXPECT_EQ(body_->node_count, 0);
            return;
        }
        EXPECT_EQ(root->color, Base::kBlack) << "the root is black";
        EXPECT_EQ(root->parent, header) << "the root's parent is the header";
        EXPECT_EQ(header->parent->parent, header);
        keys_.clear();
        // The returned height is not needed here: the comparisons happen inside the recursion,
        // which also fills keys_ for the count and order checks below.
        blackHeight(root);
        EXPECT_EQ(static_cast<int>(keys_.size()), body_->node_count);
        for (size_t i = 1; i < keys_.size(); ++i)
            ASSERT_TRUE(keys_[i - 1] < keys_[i]) << "in-order walk not ascending at " << i;
        EXPECT_EQ(header->left, leftmost(root));
        EXPECT_EQ(header->right, rightmost(root));
    }

    const std::vector<K>& keys() const { return keys_; }

private:
    // The pointer is borrowed and takes no reference, so the map must outlive the checker and stay
    // unmodified during the check.
    const VunMapPrivate<K, V>* body_;
    std::vector<K> keys_;

    static const Base* leftmost(const Base* n) {
        while (n->left) n = n->left;
        return n;
    }
    static const Base* rightmost(const Base* n) {
        while (n->right) n = n->right;
        return n;
    }

    // The black height under `n`, walking it in order.
    int blackHeight(const Base* n) {
        // A missing child counts as one black node. A black leaf thus gets 1 from both sides and
        // returns 2, while a red leaf returns 1.
        if (n == nullptr) return 1;
        for (const Base* child : {n->left, n->right}) {
            if (child == nullptr) continue;
            EXPECT_EQ(child->parent, n) << "parent link";
            if (n->color == Base::kRed) {
                EXPECT_EQ(child->color, Base::kBlack) << "red under red";
            }
        }
        // The left subtree, the node's own key and the right subtree must be visited in this
        // order, or keys_ would not come out ascending for a correct tree.
        const int left = blackHeight(n->left);
        keys_.push_back(static_cast<const Node*>(n)->key);
        const int right = blackHeight(n->right);
        EXPECT_EQ(left, right) << "unequal black heights";
        // The left height stands for both sides. If they differ, the failure is already recorded
        // and the walk continues with this value.
        return left + (n->color == Base::kBlack ? 1 : 0);
    }
};

template <class K, class V>
void checkTree(const VunMap<K, V>& map) {
    // A null map has no block, hence no header to inspect.
    if (map.isNull()) return;
    RedBlackChecker<K, V>(map.body()).check();
}

template <class K, class V>
std::vector<std::pair<K, V>> entries(const VunMap<K, V>& map) {
    std::vector<std::pair<K, V>> out;
    for (auto it = map.begin(); it != map.end(); it.inc()) out.emplace_back(it.key(), it.value());
    return out;
}

// Inserts and removes the keys of `order` in turn, checking the tree after
// every step against std::map; a copy taken midway must stay as it was.
void runSequence(const std::vector<int>& inserts, const std::vector<int>& removals) {
    VunMap<int, int> map;
    std::map<int, int> model;
    VunMap<int, int> midway;
    std::vector<std::pair<int, int>> midwayEntries;
    for (size_t i = 0; i < inserts.size(); ++i) {
        // The value is the negated key, so an entry that ends up with another key's value shows in
        // the final comparison.
        map.insert(inserts[i], -inserts[i]);
        model[inserts[i]] = -inserts[i];
        checkTree(map);
        // The checker's failures do not stop the caller, so the run ends here at the first bad
        // step. HasFailure() stays true for the rest of the test, so once one order has failed,
        // later orders stop at their first insertion.
        if (::testing::Test::HasFailure()) FAIL() << "after inserting " << inserts[i];
        // The copy is taken after the insertion at index size / 2: with 5 keys, after the third.
        // The remaining insertions and the removals then act on a map that was shared.
        if (i == inserts.size() / 2) {
            midway = map;
            midwayEntries = entries(midway);
        }
    }
    for (int key : removals) {
        map.remove(key);
        model.erase(key);
        checkTree(map);
        if (::testing::Test::HasFailure()) FAIL() << "after removing " << key;
        ASSERT_EQ(map.size(), static_cast<int>(model.size()));
    }
    const std::vector<std::pair<int, int>> expected(model.begin(), model.end());
    EXPECT_EQ(entries(map), expected);
    checkTree(midway);
    EXPECT_EQ(entries(midway), midwayEntries);
}

}  // namespace

TEST(VunMap, FindGeqOverDoubles) {
    VunMap<double, char> map;
    for (double k : {0.89, 0.6, 0.11, 0.32, 0.77}) map.insert(k, 'x');
    struct Row {
        double key, found;
    } rows[] = {{0.4, 0.6}, {0.8, 0.89}, {0.1, 0.11}, {0.32, 0.32}, {0.89, 0.89}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        auto it = map.findGeq(r.key);
        // This has to be fatal, since the end position has no key to read in the next line.
        ASSERT_NE(it, map.end());
        EXPECT_EQ(it.key(), r.found);
    }
    // No key is at or above 1.0, the largest being 0.89, so the search gives the end position.
    EXPECT_EQ(map.findGeq(1.0), map.end());
}

TEST(VunMap, IntToStringBasics) {
    VunMap<int, VunString> map;
    EXPECT_TRUE(map.isNull());
    EXPECT_TRUE(map.isEmpty());
    map.insert(5, "aaa");
    map.insert(6, "abc");
    map.insert(7, "nnn");
    EXPECT_FALSE(map.isNull());
    EXPECT_EQ(map.size(), 3);
    for (int k : {5, 6, 7}) EXPECT_TRUE(map.contains(k)) << k;
    EXPECT_FALSE(map.contains(8));
    EXPECT_EQ(str(map.value(6)), "abc");
    EXPECT_EQ(str(map.value(6, "xxx")), "abc");
    EXPECT_EQ(str(map.value(8, "xxx")), "xxx");
    EXPECT_TRUE(map.value(8).isNull());
    map.clear();
    EXPECT_TRUE(map.isEmpty());
    // Clearing empties the map but does not make it null again: the two states are distinct, and a
    // null map is also empty.
    EXPECT_FALSE(map.isNull());
    EXPECT_FALSE(map.contains(5));
    EXPECT_FALSE(map.contains(6));
    checkTree(map);
}

TEST(VunMap, InsertOfPresentKeyReplacesValue) {
    VunMap<int, VunString> map;
    map.insert(1, "a");
    map.insert(2, "b");
    auto it = map.insert(1, "z");
    EXPECT_EQ(it.key(), 1);
    EXPECT_EQ(str(it.value()), "z");
    EXPECT_EQ(map.size(), 2);
    EXPECT_EQ(str(map.value(1)), "z");
}

TEST(VunMap, IndexOperator) {
    VunMap<int, double> map;
    map.insert(1, 2.5);
    EXPECT_EQ(map[1], 2.5);
    EXPECT_EQ(map.size(), 1);
    EXPECT_EQ(map[9], 0.0);  // an absent key is added with V()
    EXPECT_EQ(map.size(), 2);
    map[9] = 4.0;
    EXPECT_EQ(map.value(9), 4.0);

    VunMap<int, int*> pointers;
    EXPECT_EQ(pointers[3], nullptr);
    VunMap<VunString, VunString> strings;
    EXPECT_TRUE(strings["k"].isNull());
}

TEST(VunMap, AbsentKeyReadsDefaultOfHeader) {
    VunMap<int, int> map;
    // The one-argument value() requires a map that is not empty, so an entry must exist before an
    // absent key can be read as the default.
    map.insert(1, 5);
    EXPECT_EQ(map.value(2), 0);
    VunMap<int, double> reals;
    reals.insert(1, 5.0);
    EXPECT_EQ(reals.value(-3), 0.0);
}

TEST(VunMap, NullMapLookups) {
    const VunMap<int, int> map;
    EXPECT_EQ(map.size(), 0);
    EXPECT_FALSE(map.contains(1));
    // The fallback form works on a null map, whereas value(1) without a fallback fails its check
    // there.
    EXPECT_EQ(map.value(1, 7), 7);
    EXPECT_EQ(map.find(1), map.end());
    EXPECT_EQ(map.findGeq(1), map.end());
    EXPECT_EQ(map.begin(), map.end());
    EXPECT_TRUE(map.isNull());  // lookups never make a block
}

TEST(VunMap, LookupsNeverDetach) {
    VunMap<int, int> a;
    a.insert(1, 1);
    VunMap<int, int> b = a;
    // The block's address is kept so that a copy made by any of the lookups would show as a
    // different pointer. The map is not const, so these calls could detach if they were written
    // to.
    const auto* shared = a.body();
    EXPECT_EQ(a.value(1), 1);
    EXPECT_TRUE(a.contains(1));
    EXPECT_NE(a.find(1), a.end());
    EXPECT_NE(a.findGeq(0), a.end());
    EXPECT_EQ(a.body(), shared);
    EXPECT_EQ(b.body(), shared);
    EXPECT_EQ(shared->refCount, 2u);
}

TEST(VunMap, SharingHandlesAreIsolated) {
    VunMap<int, VunString> a;
    a.insert(1, "one");
    a.insert(2, "two");
    VunMap<int, VunString> b(a);
    EXPECT_EQ(a.body(), b.body());
    b.insert(3, "three");
    EXPECT_NE(a.body(), b.body());
    EXPECT_EQ(a.size(), 2);
    EXPECT_EQ(b.size(), 3);
    EXPECT_FALSE(a.contains(3));
    // By detaching, b gave up its share of the old block, which leaves a as the one holder.
    EXPECT_EQ(a.body()->refCount, 1u);

    VunMap<int, VunString> c;
    c = a;
    // The index operator hands out a writable reference, so it must detach before returning, even
    // for a key that is already present.
    c[1] = "uno";
    EXPECT_EQ(str(a.value(1)), "one");
    // Assigning again puts c back on the block of a, so the removal, and later the clearing, each
    // start from a shared state.
    c = a;
    c.remove(1);
    EXPECT_TRUE(a.contains(1));
    c = a;
    c.clear();
    EXPECT_EQ(a.size(), 2);
    EXPECT_TRUE(c.isEmpty());
    checkTree(a);
    checkTree(b);
    checkTree(c);
}

TEST(VunMap, SelfAssignmentKeepsTheBlock) {
    VunMap<int, int> a;
    a.insert(1, 1);
    VunMap<int, int>& same = a;
    // The count is 1, so an assignment that released the old block before taking the new one would
    // destroy the very block it is about to share.
    a = same;
    EXPECT_EQ(a.size(), 1);
    EXPECT_EQ(a.body()->refCount, 1u);
}

TEST(VunMap, InOrderWalkByIncAndDec) {
    VunMap<int, int> map;
    for (int k : {40, 10, 30, 20, 50}) map.insert(k, k);
    std::vector<int> seen;
    auto it = map.begin();
    // The loop is bounded by the size and not by end(), so a broken inc() that circles among the
    // nodes cannot hang the test.
    for (int steps = 0; steps < map.size(); ++steps, it.inc()) seen.push_back(it.key());
    EXPECT_EQ(it, map.end());
    EXPECT_EQ(seen, std::vector<int>({10, 20, 30, 40, 50}));

    auto back = map.end();
    back.dec();
    EXPECT_EQ(back.key(), 50);
    back.inc();
    EXPECT_EQ(back, map.end());
    std::vector<int> reversed;
    for (auto r = map.end(); r != map.begin();) {
        // Stepping back comes before reading because the walk starts at end(), which has no entry.
        // It stops once r has reached the first entry.
        r.dec();
        reversed.push_back(r.key());
    }
    EXPECT_EQ(reversed, std::vector<int>({50, 40, 30, 20, 10}));
}

TEST(VunMap, SingleEntryWalk) {
    VunMap<int, int> map;
    map.insert(1, 1);
    auto it = map.begin();
    // With one entry, the header's parent, left and right links all lead to the same node, whose
    // parent is the header. A climb along right links could therefore run past the header and back
    // to the node.
    it.inc();
    EXPECT_EQ(it, map.end());
}

TEST(VunMap, DecAtEndOfEmptyMapStays) {
    VunMap<int, int> map;
    // Detaching gives the null map a block, so that end() stands on a real header.
    map.detach();
    auto it = map.end();
    it.dec();
    EXPECT_EQ(it, map.end());
}

TEST(VunMap, RemovingEndsKeepsFirstAndLast) {
    VunMap<int, int> map;
    for (int k = 1; k <= 9; ++k) map.insert(k, k);
    map.remove(1);
    // The header caches the first and last nodes, so removing either end must move the cached link
    // to the neighbor.
    EXPECT_EQ(map.begin().key(), 2);
    map.remove(9);
    auto last = map.end();
    last.dec();
    EXPECT_EQ(last.key(), 8);
    map.remove(42);  // absent: nothing changes
    EXPECT_EQ(map.size(), 7);
    checkTree(map);
}

TEST(VunMap, RemovingOnlyKeyLeavesHeaderOnItself) {
    VunMap<int, int> map;
    map.insert(3, 3);
    map.remove(3);
    const auto* body = map.body();
    EXPECT_EQ(body->header->parent, nullptr);
    EXPECT_EQ(body->header->left, body->header);
    EXPECT_EQ(body->header->right, body->header);
    EXPECT_EQ(map.size(), 0);
    EXPECT_EQ(map.begin(), map.end());
}

TEST(VunMap, StringKeysUseStringOrder) {
    VunMap<VunString, int> map;
    const char* keys[] = {"b", "a", "\xE9t\xE9", "ab", "B", "a\xE9", "a\x7F"};
    for (int i = 0; i < 7; ++i) map.insert(keys[i], i);
    std::vector<std::string> order;
    for (auto it = map.begin(); it != map.end(); it.inc()) order.push_back(str(it.key()));
    // The first byte compares as signed (0xE9 before every ASCII byte), later
    // bytes as unsigned (0xE9 after 0x7F).
    EXPECT_EQ(order,
              std::vector<std::string>({"\xE9t\xE9", "B", "a", "ab", "a\x7F", "a\xE9", "b"}));
    // A null key is found as "".
    map.insert("", 9);
    EXPECT_EQ(map.value(VunString(), -1), 9);
}

TEST(VunMap, InvariantsOverSequences) {
    for (const KeyOrder& order : keyOrders(3000, 20261216)) {
        SCOPED_TRACE(order.name);
        runSequence(order.inserts, order.removals);
    }
}

TEST(VunMap, InvariantsOverInterleavedOperations) {
    // The engine starts from a fixed seed, so its number sequence repeats from run to run.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> key(0, 999);
    VunMap<int, int> map;
    std::map<int, int> model;
    VunMap<int, int> midway;
    std::vector<std::pair<int, int>> midwayEntries;
    for (int step = 0; step < 4000; ++step) {
        const int k = key(rng);
        // About one step in three removes. With 1000 possible keys over 4000 steps, keys recur, so
        // removals of absent keys and overwrites of present ones both occur.
        if (rng() % 3 == 0) {
            map.remove(k);
            model.erase(k);
        } else {
            map[k] = step;
            model[k] = step;
        }
        checkTree(map);
        if (HasFailure()) FAIL() << "at step " << step;
        if (step == 2000) {
            midway = map;
            midwayEntries = entries(midway);
        }
    }
    const std::vector<std::pair<int, int>> expected(model.begin(), model.end());
    EXPECT_EQ(entries(map), expected);
    checkTree(midway);
    EXPECT_EQ(entries(midway), midwayEntries);
}

TEST(VunMap, BodyOperationsWorkWithoutAHandle) {
    // The dictionary of the base library drives a body directly.
    using Body = VunMapPrivate<VunString, int*>;
    // A new block starts with a count of 1 for its creator. No handle takes it over here, so the
    // test deletes it itself at the end.
    Body* body = new Body();
    EXPECT_EQ(body->refCount, 1u);
    int values[3] = {};
    bool added = false;
    for (int i = 0; i < 3; ++i)
        body->findOrInsert(VunString::fromChar(char('a' + i)), added)->value = &values[i];
    EXPECT_TRUE(added);
    body->findOrInsert("b", added);
    EXPECT_FALSE(added);
    EXPECT_EQ(body->node_count, 3);
    Body::Node* b = body->findNode("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->value, &values[1]);

    // The copy is a free-standing tree: its top has no parent and hangs from no header. Nothing
    // else owns these nodes, so they are cleared by hand.
    Body::Node* top = Body::copy(body->root());
    EXPECT_NE(top, body->root());
    EXPECT_EQ(top->parent, nullptr);
    Body::clear(top);

    // This unlinks the node and repairs the tree along with the header's root, first and last
    // links. Deleting the node and lowering node_count remain for the caller, and the check below
    // fails if the count is left at 3.
    Base* gone = VunMapPrivateBase::removeAndRebalance(b, body->header->parent, body->header->left,
                                                       body->header->right);
    EXPECT_EQ(gone, b);
    // The node comes back as its base type. The delete goes through Node, the type that holds the
    // key and value.
    delete static_cast<Body::Node*>(gone);
    --body->node_count;
    RedBlackChecker<VunString, int*>(body).check();
    EXPECT_EQ(body->findNode("b"), nullptr);
    delete body;
}

TEST(VunMapDeathTest, ValueOfEmptyMap) {
    VunMap<int, int> map;
    EXPECT_DEATH(map.value(1), failedCheck("!isEmpty()", "value"));
    // EXPECT_DEATH runs its statement in a child process, so the map is still usable here.
    // Inserting and removing a key leaves it empty but not null, and the same check must fail.
    map.insert(1, 1);
    map.remove(1);
    EXPECT_DEATH(map.value(1), failedCheck("!isEmpty()", "value"));
}

TEST(VunMapDeathTest, IncAtEndOfEmptyMap) {
    VunMap<int, int> map;
    map.detach();
    auto it = map.end();
    // The header of an empty tree has no parent, and that null link is what the failing check
    // reports.
    EXPECT_DEATH(it.inc(),
                 failedCheck("can not increment beyond last element", "tmp->parent", "inc"));
}

}  // namespace vunmap_test
