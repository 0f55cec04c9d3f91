// The plain node of the parser's interface: children in an array that does
// not own them, attributes in a map by name.
#include "xml/vunxml.h"

VXMLNode::~VXMLNode() {
    delete children;
    delete attributes;
}

VXMLNode* VXMLNode::newInstance(const VunString& nodeName) { return new VXMLNode(nodeName); }

bool VXMLNode::addChild(VXMLNode* node) {
    if (children == nullptr) children = new Array<VXMLNode*>(0);
    children->insertAt(children->size, node);
    return true;
}

void VXMLNode::addAttribute(const VunString& attName, const VunString& value) {
    if (attributes == nullptr) attributes = new VunMap<VunString, VunString>();
    (*attributes)[attName] = value;
}

bool VXMLNode::hasAttribute(const VunString& attName) {
    return attributes != nullptr && attributes->contains(attName);
}

int VXMLNode::childCount() { return children != nullptr ? children->size : 0; }

void VXMLNode::cutChildren(int count) {
    if (children == nullptr || count < 0) return;
    while (children->size > count) {
        VXMLNode* last = children->data[children->size - 1];
        --children->size;
        if (last != nullptr) last->dispose();
    }
}

void VXMLNode::dispose() { deleteTree(this); }

void VXMLNode::addChildAt(VXMLNode* node, int position) {
    if (children == nullptr) children = new Array<VXMLNode*>(0);
    children->insertAt(position, node);
}

void VXMLNode::deleteTree(VXMLNode* node) {
    if (node == nullptr) return;
    // Iterative so that a deep tree does not need a deep stack.
    Array<VXMLNode*> pending(0);
    pending.insertAt(0, node);
    while (pending.size > 0) {
        VXMLNode* next = pending.data[--pending.size];
        if (next->children != nullptr)
            for (int i = 0; i < next->children->size; ++i)
                if (next->children->data[i] != nullptr)
                    pending.insertAt(pending.size, next->children->data[i]);
        delete next;
    }
}
