// The red-black tree steps of the ordered map, shared by every key and value
// type: they touch only the links and colours of the nodes.
#include "containers/vunmap.h"

#include <utility>

namespace {

constexpr int kRed = VunMapNodeBase::kRed;
constexpr int kBlack = VunMapNodeBase::kBlack;

bool isBlack(const VunMapNodeBase* node) { return node == nullptr || node->color == kBlack; }

// Points the link that led to `from` (its parent's child link, or the root)
// at `to`.
void replaceChild(VunMapNodeBase* from, VunMapNodeBase* to, VunMapNodeBase*& root) {
    if (from == root)
        root = to;
    else if (from == from->parent->left)
        from->parent->left = to;
    else
        from->parent->right = to;
}

// The child of `node` on one side: the right one when `right`, else the left.
VunMapNodeBase*& child(VunMapNodeBase* node, bool right) {
    return right ? node->right : node->left;
}

// Lifts the child of `x` on side `right` into x's place: a left rotation
// when `right`, a right rotation otherwise. Every step below that has a
// mirror image is written once, for the side it takes as a parameter.
void rotateUp(VunMapNodeBase* x, bool right, VunMapNodeBase*& root) {
    VunMapNodeBase* y = child(x, right);
    child(x, right) = child(y, !right);
    if (child(y, !right) != nullptr) child(y, !right)->parent = x;
    y->parent = x->parent;
    replaceChild(x, y, root);
    child(y, !right) = x;
    x->parent = y;
}

// Restores the black heights after a black position was removed above `x`
// (which may be null), whose parent is `xp`. `side` is the side of x under
// xp; w is its sibling.
void fixAfterRemoval(VunMapNodeBase* x, VunMapNodeBase* xp, VunMapNodeBase*& root) {
    while (x != root && isBlack(x)) {
        const bool side = x != xp->left;  // a null x with a null left link is the left child
        VunMapNodeBase* w = child(xp, !side);
        if (w->color == kRed) {
            w->color = kBlack;
            xp->color = kRed;
            rotateUp(xp, !side, root);
            w = child(xp, !side);
        }
        if (isBlack(w->left) && isBlack(w->right)) {
            w->color = kRed;
            x = xp;
            xp = xp->parent;
            continue;
        }
        if (isBlack(child(w, !side))) {
            child(w, side)->color = kBlack;
            w->color = kRed;
            rotateUp(w, side, root);
            w = child(xp, !side);
        }
        w->color = xp->color;
        xp->color = kBlack;
        if (child(w, !side) != nullptr) child(w, !side)->color = kBlack;
        rotateUp(xp, !side, root);
        break;
    }
    if (x != nullptr) x->color = kBlack;
}

}  // namespace

VunMapNodeBase* VunMapNodeBase::minimum(VunMapNodeBase* node) {
    while (node->left != nullptr) node = node->left;
    return node;
}

VunMapNodeBase* VunMapNodeBase::maximum(VunMapNodeBase* node) {
    while (node->right != nullptr) node = node->right;
    return node;
}

// From the last entry the climb ends at the header (end()). The final test
// covers a tree whose root is its only entry: the climb then passes the
// header, whose right link is that root, and must stop on the header.
VunMapNodeBase* VunMapNodeBase::successor(VunMapNodeBase* node) {
    if (node->right != nullptr) return minimum(node->right);
    VunMapNodeBase* y = node->parent;
    while (node == y->right) {
        node = y;
        y = y->parent;
    }
    if (node->right != y) node = y;
    return node;
}

VunMapNodeBase* VunMapNodeBase::predecessor(VunMapNodeBase* node) {
    if (node->color == kRed && node->parent->parent == node) return node->right;
    if (node->left != nullptr) return maximum(node->left);
    VunMapNodeBase* y = node->parent;
    while (node == y->left) {
        node = y;
        y = y->parent;
    }
    return y;
}

void VunMapPrivateBase::rotateLeft(VunMapNodeBase* x, VunMapNodeBase*& root) {
    rotateUp(x, true, root);
}

void VunMapPrivateBase::rotateRight(VunMapNodeBase* x, VunMapNodeBase*& root) {
    rotateUp(x, false, root);
}

// `side` is the side of x's parent p under the grandparent g; u is p's
// sibling.
void VunMapPrivateBase::rebalance(VunMapNodeBase* x, VunMapNodeBase*& root) {
    x->color = kRed;
    while (x != root && x->parent->color == kRed) {
        VunMapNodeBase* p = x->parent;
        VunMapNodeBase* g = p->parent;
        const bool side = p == g->right;
        VunMapNodeBase* u = child(g, !side);
        if (u != nullptr && u->color == kRed) {
            p->color = kBlack;
            u->color = kBlack;
            g->color = kRed;
            x = g;
            continue;
        }
        if (x == child(p, !side)) {
            x = p;
            rotateUp(x, !side, root);
        }
        x->parent->color = kBlack;
        x->parent->parent->color = kRed;
        rotateUp(x->parent->parent, side, root);
    }
    root->color = kBlack;
}

VunMapNodeBase* VunMapPrivateBase::removeAndRebalance(VunMapNodeBase* z, VunMapNodeBase*& root,
                                                      VunMapNodeBase*& leftmost,
                                                      VunMapNodeBase*& rightmost) {
    VunMapNodeBase* y = z;
    VunMapNodeBase* x = nullptr;
    VunMapNodeBase* xp = nullptr;
    if (z->left == nullptr) {
        x = z->right;
    } else if (z->right == nullptr) {
        x = z->left;
    } else {
        y = VunMapNodeBase::minimum(z->right);
        x = y->right;
    }
    if (y != z) {
        // Two children: the successor y takes z's place and colour.
        z->left->parent = y;
        y->left = z->left;
        if (y != z->right) {
            xp = y->parent;
            if (x != nullptr) x->parent = y->parent;
            y->parent->left = x;
            y->right = z->right;
            z->right->parent = y;
        } else {
            xp = y;
        }
        replaceChild(z, y, root);
        y->parent = z->parent;
        std::swap(y->color, z->color);
        y = z;
    } else {
        xp = z->parent;
        if (x != nullptr) x->parent = z->parent;
        replaceChild(z, x, root);
        if (leftmost == z) leftmost = z->right == nullptr ? z->parent : VunMapNodeBase::minimum(x);
        if (rightmost == z) rightmost = z->left == nullptr ? z->parent : VunMapNodeBase::maximum(x);
    }
    if (y->color == kBlack) fixAfterRemoval(x, xp, root);
    return y;
}
