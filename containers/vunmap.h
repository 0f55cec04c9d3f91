// VunMap<K, V>: the ordered map. A red-black tree of entries, one per key,
// ordered by K's operator<, kept in a shared block (VunMapPrivate) that map
// handles share copy-on-write. The tree operations that do not depend on the
// key and value types live in VunMapPrivateBase (vunmap.cpp); the dictionary
// of the base library drives a VunMapPrivate body with them directly.
#pragma once

#include "base/debug_env.h"

// The links of a tree node. The header node is told apart from the root by
// being red while its parent's parent is itself.
struct VunMapNodeBase {
    VunMapNodeBase* left;
    VunMapNodeBase* right;
    VunMapNodeBase* parent;
    int color;

    static constexpr int kRed = 0;
    static constexpr int kBlack = 1;

    VunMapNodeBase() : left(nullptr), right(nullptr), parent(nullptr), color(kRed) {}

    // The smallest and largest node of the subtree under `node` (not null).
    static VunMapNodeBase* minimum(VunMapNodeBase* node);
    static VunMapNodeBase* maximum(VunMapNodeBase* node);

    // The next and the previous node in key order; see VunMapConstIterator.
    static VunMapNodeBase* successor(VunMapNodeBase* node);
    static VunMapNodeBase* predecessor(VunMapNodeBase* node);
};

// One entry: the links, then the value, then the key. Key and value are
// value-initialised (zero for numbers and pointers) unless given.
template <class K, class V>
struct VunMapNode : VunMapNodeBase {
    V value;
    K key;

    VunMapNode() : value(), key() {}
    explicit VunMapNode(const K& k) : value(), key(k) {}
};

// The shared block's base: the reference count, the entry count and the
// red-black tree operations, which work on the links only. The root is passed
// by reference: it is the header's parent field, so a new root is seen by the
// header at once.
class VunMapPrivateBase {
public:
    unsigned refCount = 1;  // handles sharing the block
    int node_count = 0;     // entries in the tree

    static void rotateLeft(VunMapNodeBase* x, VunMapNodeBase*& root);
    static void rotateRight(VunMapNodeBase* x, VunMapNodeBase*& root);

    // Restores the red-black invariants after `x` was linked in as a leaf.
    static void rebalance(VunMapNodeBase* x, VunMapNodeBase*& root);

    // Unlinks entry `z`, keeps `root`, `leftmost` and `rightmost` (the
    // header's parent, left and right) right and rebalances. Returns the node
    // that the caller destroys, which is always `z`: a node with two children
    // first exchanges its place and colour with its successor.
    static VunMapNodeBase* removeAndRebalance(VunMapNodeBase* z, VunMapNodeBase*& root,
                                              VunMapNodeBase*& leftmost,
                                              VunMapNodeBase*& rightmost);
};

// The shared block of a VunMap: the counts and a header node owned by the
// block. The header is red; its parent is the root (null when empty), its
// left and right the first and last entries (itself when empty); its value
// is what `value(key)` returns for an absent key. A new block has the count 1.
template <class K, class V>
class VunMapPrivate : public VunMapPrivateBase {
public:
    using Node = VunMapNode<K, V>;

    Node* header;

    VunMapPrivate() : header(new Node()) { resetHeader(); }
    ~VunMapPrivate() {
        clearAll();
        delete header;
    }
    VunMapPrivate(const VunMapPrivate&) = delete;
    VunMapPrivate& operator=(const VunMapPrivate&) = delete;

    Node* root() const { return static_cast<Node*>(header->parent); }

    // A new block with the count 1 holding a deep copy of this block's tree.
    VunMapPrivate* makeCopy() const {
        VunMapPrivate* block = new VunMapPrivate();
        if (root() == nullptr) return block;
        try {
            Node* top = copy(root());
            top->parent = block->header;
            block->header->parent = top;
            block->header->left = VunMapNodeBase::minimum(top);
            block->header->right = VunMapNodeBase::maximum(top);
            block->node_count = node_count;
        } catch (...) {
            delete block;
            throw;
        }
        return block;
    }

    // The root of a deep copy of the subtree under `node` (null for null):
    // copies of keys, values and colours, linked as in the source, the new
    // root's parent left null. Recurses down right children, iterates along
    // left ones; nothing leaks when an allocation fails.
    static Node* copy(const Node* node) {
        if (node == nullptr) return nullptr;
        Node* top = cloneNode(node);
        try {
            top->right = copy(rightOf(node));
            if (top->right) top->right->parent = top;
            Node* parent = top;
            for (const Node* x = leftOf(node); x != nullptr; x = leftOf(x)) {
                Node* y = cloneNode(x);
                parent->left = y;
                y->parent = parent;
                y->right = copy(rightOf(x));
                if (y->right) y->right->parent = y;
                parent = y;
            }
        } catch (...) {
            clear(top);
            throw;
        }
        return top;
    }

    // Destroys the subtree under `node`.
    static void clear(Node* node) {
        while (node != nullptr) {
            clear(rightOf(node));
            Node* left = leftOf(node);
            delete node;
            node = left;
        }
    }

    // Destroys every entry and resets the header to the empty state.
    void clearAll() {
        clear(root());
        resetHeader();
        node_count = 0;
    }

    // Links a new node holding `key` and a default value as a child of `y`,
    // rebalances and counts it. `x` is the child link at which the search
    // stopped (null there).
    Node* insert(VunMapNodeBase* x, VunMapNodeBase* y, const K& key) {
        Node* z = new Node(key);
        if (y == header || x != nullptr || key < static_cast<Node*>(y)->key) {
            y->left = z;
            if (y == header) {
                header->parent = z;
                header->right = z;
            } else if (y == header->left) {
                header->left = z;
            }
        } else {
            y->right = z;
            if (y == header->right) header->right = z;
        }
        z->parent = y;
        rebalance(z, header->parent);
        ++node_count;
        return z;
    }

    // The first entry whose key is not less than `key`, or the header.
    Node* lowerBound(const K& key) const {
        VunMapNodeBase* y = header;
        const Node* x = root();
        while (x != nullptr) {
            if (!(x->key < key)) {
                y = const_cast<Node*>(x);
                x = leftOf(x);
            } else {
                x = rightOf(x);
            }
        }
        return static_cast<Node*>(y);
    }

    // The entry of `key`, or null when it is absent.
    Node* findNode(const K& key) const {
        Node* y = lowerBound(key);
        if (y == header || key < y->key) return nullptr;
        return y;
    }

    // The entry of `key`; when it is absent, a new entry with a default
    // value, and `added` set. The search steps back to the predecessor of
    // the node where it went left, to see whether that one holds the key.
    Node* findOrInsert(const K& key, bool& added) {
        VunMapNodeBase* y = header;
        VunMapNodeBase* x = header->parent;
        bool lt = true;
        while (x != nullptr) {
            lt = key < static_cast<Node*>(x)->key;
            y = x;
            x = lt ? x->left : x->right;
        }
        added = false;
        VunMapNodeBase* j = y;
        if (lt) {
            if (j == header->left) {
                added = true;
                return insert(x, y, key);
            }
            j = VunMapNodeBase::predecessor(j);
        }
        if (static_cast<Node*>(j)->key < key) {
            added = true;
            return insert(x, y, key);
        }
        return static_cast<Node*>(j);
    }

    // Unlinks entry `z`, destroys it and lowers the entry count.
    void removeNode(Node* z) {
        VunMapNodeBase* gone = removeAndRebalance(z, header->parent, header->left, header->right);
        delete static_cast<Node*>(gone);
        --node_count;
    }

private:
    static Node* leftOf(const Node* n) { return static_cast<Node*>(n->left); }
    static Node* rightOf(const Node* n) { return static_cast<Node*>(n->right); }

    static Node* cloneNode(const Node* from) {
        Node* n = new Node(from->key);
        n->value = from->value;
        n->color = from->color;
        return n;
    }

    void resetHeader() {
        header->color = VunMapNodeBase::kRed;
        header->parent = nullptr;
        header->left = header;
        header->right = header;
    }
};

// A position in a map: one node pointer; the end position is the header.
// A position stays valid until its entry is removed or its block is copied
// away from, emptied or freed.
template <class K, class V>
class VunMapConstIterator {
public:
    using Node = VunMapNode<K, V>;

    explicit VunMapConstIterator(VunMapNodeBase* node = nullptr) : node_(node) {}

    const K& key() const { return static_cast<const Node*>(node_)->key; }
    const V& value() const { return static_cast<const Node*>(node_)->value; }

    // Moves to the next key; from the last entry it reaches end(). Fails at
    // the end position of an empty map.
    void inc() {
        VunMapNodeBase* tmp = node_;
        if (!(tmp && tmp->parent)) VUN_FAIL("can not increment beyond last element", "tmp->parent");
        node_ = VunMapNodeBase::successor(tmp);
    }

    // Moves to the previous key; from end() it reaches the last entry. At the
    // end position of an empty map it stays there.
    void dec() {
        if (node_ != nullptr && node_->parent != nullptr)
            node_ = VunMapNodeBase::predecessor(node_);
    }

    bool operator==(const VunMapConstIterator& other) const { return node_ == other.node_; }
    bool operator!=(const VunMapConstIterator& other) const { return node_ != other.node_; }

    VunMapNodeBase* node() const { return node_; }

private:
    VunMapNodeBase* node_;
};

// The map handle: one pointer to a shared block, or null (the null map, which
// counts as empty). Copies share the block; every change first makes the
// block the handle's own. Lookups never copy and never allocate.
template <class K, class V>
class VunMap {
public:
    using Private = VunMapPrivate<K, V>;
    using Node = VunMapNode<K, V>;
    using iterator = VunMapConstIterator<K, V>;

    VunMap() : priv(nullptr) {}
    VunMap(const VunMap& other) : priv(other.priv) {
        if (priv) ++priv->refCount;
    }
    // Takes a reference to the other's block first, so self-assignment keeps it.
    VunMap& operator=(const VunMap& other) {
        Private* taken = other.priv;
        if (taken) ++taken->refCount;
        killPriv();
        priv = taken;
        return *this;
    }
    ~VunMap() { killPriv(); }

    bool isNull() const { return priv == nullptr; }
    bool isEmpty() const { return priv == nullptr || priv->node_count == 0; }
    int size() const { return priv ? priv->node_count : 0; }

    // Makes the block the handle's own: a null map gets an empty block, a
    // shared block is copied.
    void detach() {
        if (priv == nullptr) {
            priv = new Private();
        } else if (priv->refCount > 1) {
            Private* own = priv->makeCopy();
            --priv->refCount;
            PrintNofRefs(priv->refCount);
            priv = own;
        }
    }

    // Drops the handle's reference; the last one frees every node, the
    // header and the block. The handle is null afterwards.
    void killPriv() {
        if (priv == nullptr) return;
        if (priv->refCount == 1) {
            delete priv;
        } else {
            --priv->refCount;
            PrintNofRefs(priv->refCount);
        }
        priv = nullptr;
    }

    // Empties the map: in place when the block is unshared, otherwise by
    // taking a new empty block. A null map stays null.
    void clear() {
        if (priv == nullptr) return;
        if (priv->refCount == 1) {
            priv->clearAll();
        } else {
            killPriv();
            priv = new Private();
        }
    }

    // Adds `key` with a copy of `value`, or assigns `value` over the present
    // key's value. Returns the entry's position.
    iterator insert(const K& key, const V& value) {
        detach();
        bool added = false;
        Node* n = priv->findOrInsert(key, added);
        n->value = value;
        return iterator(n);
    }

    // The key's value for writing; an absent key is first added with V().
    V& operator[](const K& key) {
        detach();
        bool added = false;
        return priv->findOrInsert(key, added)->value;
    }

    // The key's value; for an absent key the default value kept in the
    // header. The map must not be null or empty.
    const V& value(const K& key) const {
        VUN_CHECK(!isEmpty());
        const Node* n = priv->findNode(key);
        return n ? n->value : priv->header->value;
    }

    // A copy of the key's value, or of `fallback` when the key is absent.
    V value(const K& key, const V& fallback) const {
        if (priv == nullptr) return fallback;
        const Node* n = priv->findNode(key);
        return n ? n->value : fallback;
    }

    iterator find(const K& key) const {
        if (priv == nullptr) return end();
        Node* n = priv->findNode(key);
        return n ? iterator(n) : end();
    }

    bool contains(const K& key) const { return priv != nullptr && priv->findNode(key) != nullptr; }

    // The first entry whose key is not less than `key`, or end().
    iterator findGeq(const K& key) const {
        if (priv == nullptr) return end();
        return iterator(priv->lowerBound(key));
    }

    // Removes `key` when it is present.
    void remove(const K& key) {
        detach();
        Node* n = priv->findNode(key);
        if (n) priv->removeNode(n);
    }

    // First entry and end position; on a null map both are the null position.
    iterator begin() const { return iterator(priv ? priv->header->left : nullptr); }
    iterator end() const { return iterator(priv ? priv->header : nullptr); }

    // The shared block, for inspection; null for the null map.
    const Private* body() const { return priv; }

private:
    Private* priv;
};
