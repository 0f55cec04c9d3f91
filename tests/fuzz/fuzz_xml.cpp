// Fuzz target: the XML parser and the writer. The first byte chooses what
// the rest is read as: even, a whole document (header, DOCTYPE with internal
// subset or DTD file, body), which for 2 modulo 4 is read into script nodes
// and written back as markup; odd, a DTD text whose declarations then
// validate the same text read as a document body.
#include <cstddef>
#include <cstdint>

#include "base/vunstring.h"
#include "fuzzhost.h"
#include "xml/vunxml.h"
#include "xml/xmlparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzzhost::shell();  // messages go to the dropped session output
    const VunString text(reinterpret_cast<const char*>(data + 1), int(size - 1));
    VXMLNode* root = new VXMLNode();
    root->kind = kXmlNodeRoot;
    if (data[0] % 4 == 2 && XmlNodeClass != nullptr) {
        XmlNodeValue* nodes = XmlNodeValue::newRoot();
        nodes->addRef();
        {
            VXMLParser parser(text, VunString("fuzz.xml"), nullptr, nullptr);
            if (parser.parse_xml(nodes, true)) {
                VunString markup;
                out_xml_node(markup, nodes, 0);
            }
        }
        nodes->release();
    } else if (data[0] % 2 == 0) {
        VXMLParser parser(text, VunString("fuzz.xml"), nullptr, nullptr);
        (void)parser.parse_xml(root, true);
    } else {
        VXMLParser dtd(text, VunString("fuzz.dtd"), nullptr, nullptr);
        if (dtd.parse_dtd(true)) {
            VXMLParser body(text, VunString("fuzz.xml"), dtd.elements(), dtd.entities());
            (void)body.parse_xml(root, false);
        }
    }
    VXMLNode::deleteTree(root);
    return 0;
}
