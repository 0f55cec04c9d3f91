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
    VunMapNodeBase* y = x->right;
    x->right = y->left;
    if (y->left != nullptr) y->left->parent = x;
    y->parent = x->parent;
    replaceChild(x, y, root);
    y->left = x;
    x->parent = y;
}

void VunMapPrivateBase::rotateRight(VunMapNodeBase* x, VunMapNodeBase*& root) {
    VunMapNodeBase* y = x->left;
    x->left = y->right;
    if (y->right != nullptr) y->right->parent = x;
    y->parent = x->parent;
    replaceChild(x, y, root);
    y->right = x;
    x->parent = y;
}

void VunMapPrivateBase::rebalance(VunMapNodeBase* x, VunMapNodeBase*& root) {
    x->color = kRed;
    while (x != root && x->parent->color == kRed) {
        VunMapNodeBase* p = x->parent;
        VunMapNodeBase* g = p->parent;
        if (p == g->left) {
            VunMapNodeBase* u = g->right;
            if (u != nullptr && u->color == kRed) {
                p->color = kBlack;
                u->color = kBlack;
                g->color = kRed;
                x = g;
            } else {
                if (x == p->right) {
                    x = p;
                    rotateLeft(x, root);
                }
                x->parent->color = kBlack;
                x->parent->parent->color = kRed;
                rotateRight(x->parent->parent, root);
            }
        } else {
            VunMapNodeBase* u = g->left;
            if (u != nullptr && u->color == kRed) {
                p->color = kBlack;
                u->color = kBlack;
                g->color = kRed;
                x = g;
            } else {
                if (x == p->left) {
                    x = p;
                    rotateRight(x, root);
                }
                x->parent->color = kBlack;
                x->parent->parent->color = kRed;
                rotateLeft(x->parent->parent, root);
            }
        }
    }
    root->color = kBlack;
}

namespace {

// Restores the black heights after a black position was removed above `x`
// (which may be null), whose parent is `xp`.
void fixAfterRemoval(VunMapNodeBase* x, VunMapNodeBase* xp, VunMapNodeBase*& root) {
    while (x != root && isBlack(x)) {
        if (x == xp->left) {
            VunMapNodeBase* w = xp->right;
            if (w->color == kRed) {
                w->color = kBlack;
                xp->color = kRed;
                VunMapPrivateBase::rotateLeft(xp, root);
                w = xp->right;
            }
            if (isBlack(w->left) && isBlack(w->right)) {
                w->color = kRed;
                x = xp;
                xp = xp->parent;
                continue;
            }
            if (isBlack(w->right)) {
                w->left->color = kBlack;
                w->color = kRed;
                VunMapPrivateBase::rotateRight(w, root);
                w = xp->right;
            }
            w->color = xp->color;
            xp->color = kBlack;
            if (w->right != nullptr) w->right->color = kBlack;
            VunMapPrivateBase::rotateLeft(xp, root);
            break;
        }
        VunMapNodeBase* w = xp->left;
        if (w->color == kRed) {
            w->color = kBlack;
            xp->color = kRed;
            VunMapPrivateBase::rotateRight(xp, root);
            w = xp->left;
        }
        if (isBlack(w->left) && isBlack(w->right)) {
            w->color = kRed;
            x = xp;
            xp = xp->parent;
            continue;
        }
        if (isBlack(w->left)) {
            w->right->color = kBlack;
            w->color = kRed;
            VunMapPrivateBase::rotateLeft(w, root);
            w = xp->left;
        }
        w->color = xp->color;
        xp->color = kBlack;
        if (w->left != nullptr) w->left->color = kBlack;
        VunMapPrivateBase::rotateRight(xp, root);
        break;
    }
    if (x != nullptr) x->color = kBlack;
}

}  // namespace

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
        if (leftmost == z)
            leftmost = z->right == nullptr ? z->parent : VunMapNodeBase::minimum(x);
        if (rightmost == z)
            rightmost = z->left == nullptr ? z->parent : VunMapNodeBase::maximum(x);
    }
    if (y->color == kBlack) fixAfterRemoval(x, xp, root);
    return y;
}
