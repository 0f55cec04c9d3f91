// The DTD side of the XML parser: declarations, entities, attribute lists
// and content-model matching.
#include <cstring>

#include "xml/xmlparser.h"

XMLAttlist::XMLAttlist() : TCollection(10, 5) { sorted = 1; }
XMLAttlist::~XMLAttlist() { FreeAll(); }
void* XMLAttlist::KeyOf(void* item) { return const_cast<char*>(static_cast<XMLAttribute*>(item)->name.cs()); }
int XMLAttlist::Compare(void* key1, void* key2) {
    return std::strcmp(static_cast<const char*>(key1), static_cast<const char*>(key2));
}
void XMLAttlist::FreeItem(void* item) { delete static_cast<XMLAttribute*>(item); }

VXMLElement::VXMLElement(const VunString& elementName, ElementType elementKind)
    : name(elementName), kind(elementKind) {}
VXMLElement::~VXMLElement() = default;
void VXMLElement::release() {
    if (--refs <= 0) delete this;
}

XMLElements::XMLElements() : TCollection(10, 5) { sorted = 1; }
XMLElements::~XMLElements() { FreeAll(); }
int XMLElements::Insert(void* item) { return TCollection::Insert(item); }
void* XMLElements::KeyOf(void* item) { return const_cast<char*>(static_cast<VXMLElement*>(item)->name.cs()); }
int XMLElements::Compare(void* key1, void* key2) {
    return std::strcmp(static_cast<const char*>(key1), static_cast<const char*>(key2));
}
void XMLElements::FreeItem(void* item) { static_cast<VXMLElement*>(item)->release(); }

XMLEntities::XMLEntities() : TCollection(10, 5) { sorted = 1; }
XMLEntities::~XMLEntities() { FreeAll(); }
void* XMLEntities::KeyOf(void* item) { return const_cast<char*>(static_cast<XMLEntity*>(item)->name.cs()); }
int XMLEntities::Compare(void* key1, void* key2) {
    return std::strcmp(static_cast<const char*>(key1), static_cast<const char*>(key2));
}
void XMLEntities::FreeItem(void* item) { delete static_cast<XMLEntity*>(item); }
