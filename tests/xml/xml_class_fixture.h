// A shell with the XML module registered, its messages captured as plain
// text and the session output as bytes: documents are parsed from texts and
// methods run with their node or document on the this-stack, as a method
// call leaves it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/shell/commandfixture.h"
#include "shell/vunio.h"
#include "values/stringvalues.h"
#include "xml/vunxml.h"
#include "tests/xml/xml_parse_support.h"

class XmlClassFixture : public CommandFixture {
protected:
    void SetUp() override {
        CommandFixture::SetUp();
        installConsoleHooks(vunHooks());
        xmltest::capturedErrors = &errors;
        vunHooks().errorWriter = xmltest::captureError;
        ASSERT_TRUE(InitXmlModule(shell_));
        documentClass = static_cast<XmlClassValue*>(classNamed("XmlDocument"));
        ASSERT_NE(documentClass, nullptr);
    }
    void TearDown() override {
        for (Value* v : held_) v->release();
        held_.clear();
        xmltest::capturedErrors = nullptr;
        CommandFixture::TearDown();
    }

    ClassValue* classNamed(const char* name) {
        return dynamic_cast<ClassValue*>(I->objects->atObj(name, false));
    }

    // A new document instance of `cls` (the XmlDocument class by default),
    // held until the test ends.
    XmlClassInstanceValue* newDocument(XmlClassValue* cls = nullptr) {
        auto* document = static_cast<XmlClassInstanceValue*>(
            (cls != nullptr ? cls : documentClass)->makeInstance(I, 0, 0));
        return hold(document);
    }
    // A document read from `text`; the parse result in `ok`.
    XmlClassInstanceValue* parsed(const std::string& text, bool* ok = nullptr,
                                  XmlClassValue* cls = nullptr) {
        XmlClassInstanceValue* document = newDocument(cls);
        const bool read = document->parseText(VunString(text.c_str()), "test.xml");
        if (ok != nullptr) *ok = read;
        return document;
    }
    // The root of a document that must parse.
    XmlNodeValue* parsedRoot(const std::string& text) {
        bool ok = false;
        XmlClassInstanceValue* document = parsed(text, &ok);
        EXPECT_TRUE(ok) << errors;
        return document->root;
    }

    // Runs the method routine `handler` on `self` with `arguments` (each
    // held for the call, as the call protocol holds them).
    Value* method(Value* self, BuiltinHandler handler, std::vector<Value*> arguments = {}) {
        self->addRef();
        I->thisStack->push(self);
        Value* result = call(handler, std::move(arguments));
        I->thisStack->pop();
        self->release();
        if (result != nullptr) hold(result);
        return result;
    }

    // The xml-style text of `node`: the header line and the markup.
    static std::string xmlText(XmlNodeValue* node) {
        VunString text("<?xml version=\"1.0\"?>\n");
        out_xml_node(text, node, 0);
        return text.cs();
    }

    template <class T>
    T* hold(T* v) {
        v->addRef();
        held_.push_back(v);
        return v;
    }

    XmlClassValue* documentClass = nullptr;
    std::string errors;

private:
    std::vector<Value*> held_;
};
