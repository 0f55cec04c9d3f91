// Replay of damaged table files through every reader of the column store:
// the sample file with a column of every kind, cut at every length, each
// byte set to 00, 7F, 80 and FF, and 2^31 - 2 laid over every position as a
// 4-byte, an 8-byte and a packed count. Each read must end with a result or
// a code, stay inside its input and allocate nothing the input cannot
// justify; the sanitizer build catches anything else.
#include "variant/idb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ubinstream.h"
#include "variant/column_files.h"
#include "variant/heap_watch.h"
#include "variant/table_samples.h"

namespace {

// The largest block one input may justify: its own size many times over
// (variant containers take up to 24 bytes an input byte) plus the fixed
// blocks of the stdio streams and pools.
constexpr size_t kLargestPerByte = 32;
constexpr size_t kLargestSlack = 64 * 1024;

std::vector<std::string> damagedForms(const std::string& whole) {
    std::vector<std::string> out;
    for (size_t len = 0; len < whole.size(); ++len) out.push_back(whole.substr(0, len));
    const std::string count4("\xFE\xFF\xFF\x7F", 4);
    const std::string count8("\xFE\xFF\xFF\x7F\x00\x00\x00\x00", 8);
    const std::string packed("\x7F\xFF\xFF\xFE", 4);
    for (size_t k = 0; k < whole.size(); ++k) {
        for (unsigned char b : {0x00, 0x7F, 0x80, 0xFF}) {
            std::string s = whole;
            s[k] = char(b);
            out.push_back(s);
        }
        for (const std::string* form : {&count4, &count8}) {
            std::string s = whole;
            s.replace(k, std::min(form->size(), s.size() - k), form->substr(0, s.size() - k));
            out.push_back(s);
        }
        out.push_back(whole.substr(0, k) + packed + whole.substr(k + 1));
    }
    return out;
}

// Every value a row read leaves in the columns, as a reader would take it.
void touchColumns(const TableEssence& t) {
    for (int i = 0; i < t.size(); ++i) {
        const VunVariant v = t.column(i)->getAsVariant();
        (void)v;
    }
}

// Header and rows from memory until a read fails.
void readFromMemory(const std::string& bytes) {
    std::vector<char> exact(bytes.begin(), bytes.end());
    IBinStream in(exact.data(), long(exact.size()));
    TableEssence t;
    if (!t.readHeader(&in)) return;
    for (int rows = 0; rows < 4 && t.readRow(&in); ++rows) touchColumns(t);
    EXPECT_LE(in.nofReadBytes(), long(exact.size()));
}

// Header and rows from a file, and both indexes of it.
void readFromFile(const std::string& bytes) {
    BytesFile f(bytes.data(), long(bytes.size()));
    TableEssence t;
    if (t.readHeader(f.file())) {
        VunString buffer;
        bool ok = false;
        for (int rows = 0; rows < 4 && t.readNextRow(f.file(), &ok, buffer); ++rows)
            touchColumns(t);
        if (t.begin(f.file())) t.readNextRow(f.file(), &ok, buffer);
    }
    RawEssence ress;
    GVector<long> entries;
    long end = 0;
    const int code = ress.createIndex(f.file(), &entries, &end, nullptr);
    if (code == 0) {
        for (long offset : entries) EXPECT_LE(offset + 12, long(bytes.size()));
        EXPECT_LE(end, long(bytes.size()));
    }
    TableEssence indexed;
    indexed.createIndex(f.file(), nullptr);
}

}  // namespace

TEST(TableFileReplay, DamagedFilesFailCleanly) {
    const std::string whole = bytesOf(sampleTableFile());
    HeapWatch watch;
    const std::vector<std::string> forms = damagedForms(whole);
    for (size_t n = 0; n < forms.size(); ++n) {
        const std::string& bytes = forms[n];
        SCOPED_TRACE("form " + std::to_string(n) + " of " + std::to_string(bytes.size()) +
                     " bytes");
        watch.arm();
        readFromMemory(bytes);
        readFromFile(bytes);
        watch.disarm();
        if (watch.available()) {
            ASSERT_LE(watch.largest(), kLargestPerByte * bytes.size() + kLargestSlack);
        }
    }
}

TEST(TableFileReplay, TheUndamagedFileReadsWhole) {
    const std::string whole = bytesOf(sampleTableFile());
    std::vector<char> exact(whole.begin(), whole.end());
    IBinStream in(exact.data(), long(exact.size()));
    TableEssence t;
    ASSERT_TRUE(t.readHeader(&in));
    for (int r = 0; r < 3; ++r) ASSERT_TRUE(t.readRow(&in));
    EXPECT_EQ(in.bytesLeft(), 0);
}
