// The XML parser: lexing, the prolog and the document body.
#include "xml/xmlparser.h"

#include "language/scaner.h"
#include "xml/vunxml.h"

VXMLParser::VXMLParser(const VunString& text, const VunString& textName,
                       XMLElements* givenElements, XMLEntities* givenEntities)
    : text_(text), name_(textName) {
    elements_ = givenElements != nullptr ? givenElements : new XMLElements();
    ownsElements_ = givenElements == nullptr;
    entities_ = givenEntities != nullptr ? givenEntities : new XMLEntities();
    ownsEntities_ = givenEntities == nullptr;
}

VXMLParser::~VXMLParser() {
    if (ownsElements_) delete elements_;
    if (ownsEntities_) delete entities_;
}

XMLElements* VXMLParser::takeElements() {
    ownsElements_ = false;
    return elements_;
}

XMLEntities* VXMLParser::takeEntities() {
    ownsEntities_ = false;
    return entities_;
}

bool VXMLParser::parse_xml(VXMLNode*, bool) { return false; }
bool VXMLParser::parse_dtd(bool) { return false; }
