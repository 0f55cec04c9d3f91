// Registration of the built-in catalogue.
#include "shell/catalogue.h"

#include <cstring>

CatTable classCatalogue() { return {nullptr, 0}; }
CatTable functionCatalogue() { return {nullptr, 0}; }
CatTable commandCatalogue() { return {nullptr, 0}; }
BuiltinHandler catalogueHandler(const char*) { return nullptr; }
CatTable settingsCatalogue() { return {nullptr, 0}; }
