// The XML module's registration with the shell: its classes, its name in
// the module list, and the maker of document classes read in the xml style.
#include "base/hooks.h"
#include "shell/interpreter.h"
#include "shell/vunsh.h"
#include "xml/vunxml.h"

bool InitXmlModule(VUNShell* shell) {
    registerXmlClasses(*shell->objects, shell->classes, shell->moduleList);
    vunHooks().makeXmlClass = [](void* interp) -> void* {
        auto* I = interp != nullptr ? static_cast<Interpreter*>(interp) : Current_Interpreter;
        VUNShell* owner = I != nullptr ? I->shell : Current_Shell;
        if (owner == nullptr) return nullptr;
        return new XmlClassValue(VunString(""), nullptr, owner->classes, false);
    };
    return true;
}
