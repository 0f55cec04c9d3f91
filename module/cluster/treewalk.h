// Iterative walks over cluster trees, private to the folder. A tree built by
// single linkage over chained data is as deep as it has leaves, so no walk
// here recurses: each keeps its own stack on the heap.
#pragma once

#include <utility>
#include <vector>

#include "module/cluster/indextree.h"

namespace treewalk {

// Calls visit(node) for every node of `t` in preorder (node, left subtree,
// right subtree). Null `t`: nothing.
template <class Node, class Visit>
void preorder(Node* t, Visit visit) {
    if (t == nullptr) return;
    std::vector<Node*> stack{t};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        visit(n);
        if (!n->isLeaf()) {
            stack.push_back(n->r());
            stack.push_back(n->l());
        }
    }
}

// Calls visit(node) for every node of `t` with both children visited before
// their parent, left subtree before right subtree.
template <class Node, class Visit>
void postorder(Node* t, Visit visit) {
    if (t == nullptr) return;
    std::vector<std::pair<Node*, bool>> stack{{t, false}};
    while (!stack.empty()) {
        auto [n, expanded] = stack.back();
        stack.pop_back();
        if (expanded || n->isLeaf()) {
            visit(n);
            continue;
        }
        stack.push_back({n, true});
        stack.push_back({n->r(), false});
        stack.push_back({n->l(), false});
    }
}

// Calls visit(node, depth) for every node, `t` at `depth`, in preorder.
template <class Node, class Visit>
void withDepth(Node* t, int depth, Visit visit) {
    if (t == nullptr) return;
    std::vector<std::pair<Node*, int>> stack{{t, depth}};
    while (!stack.empty()) {
        auto [n, d] = stack.back();
        stack.pop_back();
        visit(n, d);
        if (!n->isLeaf()) {
            stack.push_back({n->r(), d + 1});
            stack.push_back({n->l(), d + 1});
        }
    }
}

}  // namespace treewalk
