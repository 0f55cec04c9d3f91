// Parsing texts into plain node trees for the parser tests: the messages
// written meanwhile are captured, and the tree is shown in a short form.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/hooks.h"
#include "base/vunstring.h"
#include "xml/vunxml.h"
#include "xml/xmlparser.h"

namespace xmltest {

inline std::string* capturedErrors = nullptr;

inline int captureError(const void*, const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    std::string text(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.pop_back();
    if (capturedErrors != nullptr) *capturedErrors += text;
    return 0;
}

// The short form of a plain tree: an element is its name, its attributes
// in braces ("{x=1,y=2}") and its children in parentheses; a text node is
// its name (when it has one), '=' and its text in double quotes.
inline std::string dump(const VXMLNode* node) {
    if (node->kind == kXmlNodeText) {
        std::string out = node->name.cs();
        if (!out.empty()) out += "=";
        return out + "\"" + (node->text.isNull() ? "" : node->text.cs()) + "\"";
    }
    std::string out = node->name.cs();
    if (node->attributes != nullptr && !node->attributes->isNull()) {
        out += "{";
        bool first = true;
        for (auto it = node->attributes->begin(); it != node->attributes->end(); it.inc()) {
            if (!first) out += ",";
            first = false;
            out += std::string(it.key().cs()) + "=" + it.value().cs();
        }
        out += "}";
    }
    if (node->children != nullptr && node->children->size > 0) {
        out += "(";
        for (int i = 0; i < node->children->size; ++i) {
            if (i > 0) out += ",";
            out += dump(node->children->data[i]);
        }
        out += ")";
    }
    return out;
}

// Parses `text` as a whole document (header and DOCTYPE read) into a plain
// root; keeps the result, the messages and the tree's short form.
class ParseFixture : public testing::Test {
protected:
    void SetUp() override {
        vunHooks().errorWriter = captureError;
        capturedErrors = &errors;
    }
    void TearDown() override { capturedErrors = nullptr; }

    bool parse(const std::string& text, const std::string& name = "",
               XMLElements* elements = nullptr, XMLEntities* entities = nullptr) {
        errors.clear();
        VXMLNode* root = new VXMLNode();
        root->kind = kXmlNodeRoot;
        VXMLParser parser(VunString(text.c_str()), VunString(name.c_str()), elements, entities);
        const bool ok = parser.parse_xml(root, elements == nullptr);
        tree = dump(root);
        VXMLNode::deleteTree(root);
        return ok;
    }

    HooksGuard guard;
    std::string errors;
    std::string tree;
};

}  // namespace xmltest
