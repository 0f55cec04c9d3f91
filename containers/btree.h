// BTree<K, V>: the name index of an object table. An AA tree (each node has a
// level; balance is kept by the two local rotations skew and split) with one
// shared sentinel node standing for every missing child. The tree stores no
// keys: the name of an element is read from the element whenever needed.
#pragma once

#include <cstring>

// How the tree reads an element's name. The owner of the element type
// specialises it with `static const char* name(const V& object)`; a null name
// counts as "". The name must not change while the element is in a tree.
template <class V>
struct BTreeKeyOf;

// Order of names: the first bytes decide, as signed 8-bit values, when they
// differ; otherwise the C string comparison of the whole names (unsigned
// bytes). A null name counts as "". Negative, 0 or positive.
inline int compareIndexNames(const char* a, const char* b) {
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    const signed char fa = static_cast<signed char>(a[0]);
    const signed char fb = static_cast<signed char>(b[0]);
    if (fa != fb) return fa < fb ? -1 : 1;
    if (fa == 0) return 0;
    return std::strcmp(a + 1, b + 1);
}

template <class K, class V>
struct TreeNode {
    TreeNode* left;
    TreeNode* right;
    int level;     // 0 for the sentinel only, 1 for a new node
    V object;      // the indexed element, never owned
    int position;  // given at insertion, handed back by Search
};

template <class K, class V, class KeyOf = BTreeKeyOf<V>>
class BTree {
public:
    using Node = TreeNode<K, V>;
    using Visit = bool (*)(K const& name, V& object, void* user);
    using Filter = bool (*)(V& object, void* user);

    BTree()
        : sentinel(new Node{nullptr, nullptr, 0, V(), 0}),
          found(sentinel),
          last(nullptr),
          root(sentinel) {
        sentinel->left = sentinel;
        sentinel->right = sentinel;
    }
    ~BTree() {
        if (root != sentinel) deleteNode(root);
        delete sentinel;
    }
    BTree(const BTree&) = delete;
    BTree& operator=(const BTree&) = delete;

    // Adds `object` with `position`. False, and no change, when its name is
    // already present (the present entry keeps its object).
    bool Insert(V const& object, int position) {
        bool inserted = false;
        insert(object, root, inserted, position);
        return inserted;
    }

    // Finds `name`; sets `object` and `position` when found.
    bool Search(K const& name, V& object, int& position) const {
        return search(name, object, position, root);
    }

    // Removes the entry of `name`; false when it is absent.
    bool Delete(K const& name) {
        found = sentinel;
        last = nullptr;
        bool removed = false;
        del(name, root, removed);
        return removed;
    }

    // In-order walk of the subtree at `node`: `visit` (required) is called
    // with each element's name ("" for a null name), the element and `user`,
    // for the elements that `filter` (optional) accepts. A visit answering
    // false stops the walk, which then answers false; true when it ran to
    // the end.
    bool LeftRightWalk(Visit visit, Filter filter, void* user, Node* node) {
        if (node->level == 0) return true;
        if (!LeftRightWalk(visit, filter, user, node->left)) return false;
        if (filter == nullptr || filter(node->object, user)) {
            const char* name = nameOf(node);
            const K key = name ? name : "";
            if (!visit(key, node->object, user)) return false;
        }
        return LeftRightWalk(visit, filter, user, node->right);
    }

    // Frees the subtree at `node` (not the elements).
    void deleteNode(Node* node) {
        if (node->left->level != 0) deleteNode(node->left);
        if (node->right->level != 0) deleteNode(node->right);
        delete node;
    }

    Node* rootNode() const { return root; }
    Node* sentinelNode() const { return sentinel; }

private:
    Node* sentinel;  // level 0, links to itself, no element
    Node* found;     // during a removal: the candidate that holds the name
    Node* last;      // during a removal: the last real node on the path
    Node* root;      // the sentinel when the tree is empty

    static const char* nameOf(const Node* node) { return KeyOf::name(node->object); }

    // A left child on the same level: rotate right.
    static void skew(Node*& t) {
        if (t->left->level == t->level) {
            Node* l = t->left;
            t->left = l->right;
            l->right = t;
            t = l;
        }
    }

    // Two right links on the same level: rotate left and raise. The sentinel
    // (level 0, its own right child) is never raised.
    static void split(Node*& t) {
        if (t->level != 0 && t->right->right->level == t->level) {
            Node* r = t->right;
            ++r->level;
            t->right = r->left;
            r->left = t;
            t = r;
        }
    }

    void insert(V const& object, Node*& t, bool& inserted, int position) {
        if (t == sentinel) {
            t = new Node{sentinel, sentinel, 1, object, position};
            inserted = true;
            return;
        }
        const int c = compareIndexNames(KeyOf::name(object), nameOf(t));
        if (c < 0) {
            insert(object, t->left, inserted, position);
        } else if (c > 0) {
            insert(object, t->right, inserted, position);
        } else {
            inserted = false;
            return;
        }
        skew(t);
        split(t);
    }

    bool search(K const& name, V& object, int& position, Node* node) const {
        if (root == sentinel) return false;
        for (;;) {
            const int c = compareIndexNames(name, nameOf(node));
            if (c == 0) {
                object = node->object;
                position = node->position;
                return true;
            }
            node = c < 0 ? node->left : node->right;
            if (node->level == 0) return false;
        }
    }

    // Descends to the bottom of the search path remembering in `found` the
    // last node not greater than `name`; when that node holds the name, the
    // bottom node's element moves into it and the bottom node goes. Levels
    // are repaired on the way back up.
    void del(K const& name, Node*& t, bool& removed) {
        removed = false;
        if (t == sentinel) return;
        last = t;
        if (compareIndexNames(name, nameOf(t)) < 0) {
            del(name, t->left, removed);
        } else {
            found = t;
            del(name, t->right, removed);
        }
        if (t == last && found != sentinel && compareIndexNames(name, nameOf(found)) == 0) {
            found->object = t->object;
            found = sentinel;
            t = t->right;
            delete last;
            removed = true;
            return;
        }
        if (t->left->level < t->level - 1 || t->right->level < t->level - 1) {
            --t->level;
            if (t->right->level > t->level) t->right->level = t->level;
            skew(t);
            skew(t->right);
            skew(t->right->right);
            split(t);
            split(t->right);
        }
    }
};
