// Test tool: reads one XML file (compressed input decompressed) as the
// XmlDocument constructor does and prints the tree as JSON on standard
// output. Exit code 0 when the parser accepted the document, 1 when it
// refused it (its messages go to standard error), 2 for a usage error.
#include <cstdio>
#include <string>

#include "base/vunstring.h"
#include "shell/vunio.h"
#include "xml/vunxml.h"
#include "xml/xmlparser.h"

namespace {

void appendJsonString(std::string& out, const VunString& text) {
    out += '"';
    for (int i = 0; i < text.length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// {"kind": k, "name": n, "text": t or null, "attributes": [[n, v], ...],
//  "children": [...]}; attributes in name order.
void appendNode(std::string& out, const VXMLNode* node) {
    out += "{\"kind\":" + std::to_string(node->kind) + ",\"name\":";
    appendJsonString(out, node->name);
    out += ",\"text\":";
    if (node->text.isNull())
        out += "null";
    else
        appendJsonString(out, node->text);
    out += ",\"attributes\":[";
    if (node->attributes != nullptr) {
        bool first = true;
        for (auto it = node->attributes->begin(); it != node->attributes->end(); it.inc()) {
            out += first ? "[" : ",[";
            first = false;
            appendJsonString(out, it.key());
            out += ",";
            appendJsonString(out, it.value());
            out += "]";
        }
    }
    out += "],\"children\":[";
    for (int i = 0; node->children != nullptr && i < node->children->size; ++i) {
        if (i > 0) out += ",";
        appendNode(out, node->children->data[i]);
    }
    out += "]}";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: xmldump FILE\n");
        return 2;
    }
    VunString text;
    {
        VunIn in(argv[1], 0, true);
        in.readIntoString(text);
    }
    VXMLNode* root = new VXMLNode();
    root->kind = kXmlNodeRoot;
    bool ok = false;
    {
        VXMLParser parser(text, VunString(argv[1]), nullptr, nullptr);
        ok = parser.parse_xml(root, true);
    }
    if (ok) {
        std::string out;
        appendNode(out, root);
        std::printf("%s\n", out.c_str());
    }
    VXMLNode::deleteTree(root);
    return ok ? 0 : 1;
}
