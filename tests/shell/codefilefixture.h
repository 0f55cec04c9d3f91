// Fixture of the compiled-code tests: the run fixture's shell, a builder of
// code images byte by byte, and readers of an image into the shell's code
// list.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/ubinstream.h"
#include "shell/coderecords.h"
#include "shell/modulevalues.h"
#include "shell/vuncodefile.h"
#include "tests/shell/shellrunfixture.h"
#include "values/foldervalue.h"

// A code image written field by field, little-endian.
class ImageBytes {
public:
    ImageBytes& bytes(const std::string& s) {
        text_ += s;
        return *this;
    }
    ImageBytes& u8(int v) {
        text_ += static_cast<char>(v & 0xff);
        return *this;
    }
    ImageBytes& u16(int v) { return u8(v).u8(v >> 8); }
    ImageBytes& u32(int64_t v) {
        return u16(static_cast<int>(v & 0xffff)).u16(static_cast<int>((v >> 16) & 0xffff));
    }
    ImageBytes& str(const std::string& s) { return u32(static_cast<int64_t>(s.size())).bytes(s); }
    // The magic and empty sources, modules, functions and classes sections.
    ImageBytes& emptyHead() { return bytes("VUC107").u16(0).u32(0).u32(0).u32(0); }
    // An operation record: kind 3, no flags, the operation (with its
    // argument unless `arg` is none), no extra data, no targets.
    ImageBytes& operation(int op, int64_t arg = kCodeNoIndex) {
        u8(3).u16(0);
        if (arg == kCodeNoIndex) return u16(op).u16(0).u8(0);
        return u16(op | 0x8000).u32(arg).u16(0).u8(0);
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

class CodeFileFixture : public ShellRunFixture {
protected:
    void SetUp() override {
        ShellRunFixture::SetUp();
        // The loaders the compiler's "call" and "read module" reach.
        installModuleHooks(vunHooks());
        installCodeFileHooks(vunHooks());
    }

    // Reads `image` into the root folder; the reader's result.
    int readImage(const std::string& image, bool addReturn = false) {
        return shell->code->read(image.data(), static_cast<int>(image.size()), '7',
                                 shell->rootFolder, nullptr, addReturn);
    }
    // A code image over `bytes` for the record readers, with `base`.
    CodeImage image(const std::string& bytes, int base = 0, char version = '7') {
        return CodeImage(bytes.data(), static_cast<int>(bytes.size()), version, shell->rootFolder,
                         I, base);
    }
    // The bytes an output stream holds.
    static std::string bytesOf(const OBinStream& out) {
        return std::string(out.data().cs() != nullptr ? out.data().cs() : "",
                           static_cast<size_t>(out.data().length()));
    }
    // Appends `n` no-operation records to the code list.
    void fillCode(int n) {
        for (int i = 0; i < n; ++i) shell->code->append(new VunInstr());
    }
    // Compiles `text` onto the code list without running it; its status.
    int compile(const char* text) { return shell->compileBuffer("stdin", copy(text), false); }
    // The object `name` of the root folder, or null.
    Value* object(const char* name) { return shell->objects->atObj(name, false); }
};
