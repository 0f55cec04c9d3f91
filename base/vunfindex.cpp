// The record-offset index: the pattern scan, the CSV scan and record reading.
#include "base/vunfindex.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "base/vunstringrep.h"

namespace {

constexpr int kBlock = 65536;
// Offsets reserved in advance under a record limit, at most.
constexpr int kMaxReserve = 1 << 20;

// The repeater of a skip specification, before its first "/".
VunString skipRepeater(const VunString& skip) {
    const int slash = skip.index('/');
    return slash < 0 ? skip : skip.mid(0, slash);
}

// The postfix, after the first "/", with its escapes decoded.
VunString skipPostfixOf(const VunString& skip) {
    const int slash = skip.index('/');
    return slash < 0 ? VunString("") : skip.mid(slash + 1).unescaped();
}

VunString skipPattern(const VunString& skip) {
    return skip.isEmpty() ? VunString() : VunString("^") + skipRepeater(skip);
}

void report(VunProgressCallback progress, const char* text, long value) {
    if (progress != nullptr) progress(text, static_cast<int>(value));
}

// Moves `f` to its start; false when it cannot be moved.
bool toStart(FILE* f) { return fseeko(f, 0, SEEK_SET) == 0; }

void reserveFor(GVector<long>& offsets, int maxRecords) {
    if (maxRecords >= 0) offsets.reserve(std::min(maxRecords, kMaxReserve - 1) + 1);
}

}  // namespace

// ---- BufferedRegexMatcher ----

BufferedRegexMatcher::BufferedRegexMatcher(const VunString& head, const VunString& tail,
                                           const VunString& skip, int maxRecords)
    : sep(tail + head),
      sepSkip(tail + skipPostfixOf(skip)),
      maxRecords(maxRecords),
      skiprx(skipPattern(skip)),
      skipPostfix(skipPostfixOf(skip)) {
    if (!skip.isEmpty()) {
        VUN_CHECK(!skipRepeater(skip).isEmpty());
        VUN_CHECK(skipPostfix.length() <= 1);
        skiprx.compile(RegexDotNewline);
    }
    reserveFor(offsets, maxRecords);
}

void BufferedRegexMatcher::checkSkipAndAddRecord(const VunString& buf, long base, int pos) {
    const int n = buf.length();
    int e = pos;
    int from = 0, len = 0, mstart = 0, mlen = 0, err = 0;
    if (e < n && skiprx.match(buf.cs() + e, from, len, mstart, mlen, err, n - e) && mstart == 0)
        e += mlen;
    if (e >= n) {
        pending = true;
        return;
    }
    if (!skipPostfix.isEmpty() && buf.hasAt(e, skipPostfix.length(), skipPostfix.cs())) e += 1;
    offsets.append(base + e - sepSkip.length());
}

void BufferedRegexMatcher::search(const VunString& buf, long base) {
    const char* bytes = buf.cs();
    const int n = buf.length();
    const int sepLength = sep.length();
    if (sepLength == 0) return;  // an empty separator marks nothing
    int at = 0;
    if (pending) {
        pending = false;
        const int keep = sepLength - 1;
        checkSkipAndAddRecord(buf, base, keep);
        at = keep;
    }
    while (at + sepLength <= n) {
        const void* found = memmem(bytes + at, n - at, sep.cs(), sepLength);
        if (found == nullptr) return;
        const int p = static_cast<int>(static_cast<const char*>(found) - bytes);
        if (maxRecords >= 0 && offsets.size() >= maxRecords) {
            offsets.append(p + base);
            limitReached = true;
            return;
        }
        if (!skiprx.isCompiled()) {
            offsets.append(p + base);
        } else {
            checkSkipAndAddRecord(buf, base, p + sepLength);
        }
        at = p + sepLength;
    }
}

// ---- the pattern scan ----

namespace {

// Settles the last record of a scan that read the whole file: a record
// without its closing tail is dropped (with a warning) and the total is cut
// back to its start.
void settleLastRecord(GVector<long>& offsets, long& total, const VunString& head,
                      const VunString& tail, const VunString& buffer, bool closedRecords,
                      VunWarnCallback warnCallback) {
    if (offsets.isEmpty()) return;
    const long last = offsets.last();
    if (head.isEmpty() && last == total) {
        offsets.pop();  // the file ends right after a separator
        return;
    }
    if (!closedRecords) return;
    if (!head.isEmpty() && buffer.endsWith(tail.length(), tail.cs())) return;
    offsets.pop();
    total = last;
    if (warnCallback != nullptr) {
        VunStringRep text("ignoring incomplete last entry number %1 at position %2");
        warnCallback(text.arg(offsets.size() + 1).arg(last).s().cs());
    }
}

// Reads up to one block behind the first `keep` bytes of `buffer`; the
// number of bytes read.
int readBlock(FILE* f, VunString& buffer, int keep) {
    char* bytes = buffer.chars();
    const int got = static_cast<int>(std::fread(bytes + keep, 1, kBlock, f));
    buffer.qAssignLength(keep + got);
    return got;
}

}  // namespace

bool VunFindex::makeFilePatternIndex(FILE* f, const VunString& head, const VunString& prepend_body,
                                     NumVector<long>* pEntries, long* pTotal,
                                     VunProgressCallback progress, VunWarnCallback warnCallback,
                                     int maxRecords, const VunString& skip, bool closedRecords) {
    VUN_CHECK(pEntries != nullptr);
    const VunString& tail = prepend_body;
    if (!toStart(f)) return false;
    BufferedRegexMatcher matcher(head, tail, skip, maxRecords);
    const int keep = matcher.sep.length() - 1;
    const int lead = matcher.sepSkip.length();
    // An empty separator finds nothing; a very long one is refused.
    if (keep < 0 || keep > 32767) return false;
    const long fileSize = VunDir::fileSize(f);
    report(progress, "Creating file index", fileSize / kBlock);

    VunString buffer = VunString::reserved(std::max(keep, lead) + kBlock);
    std::memcpy(buffer.chars(), matcher.sepSkip.cs(), lead);
    int got = readBlock(f, buffer, lead);
    matcher.search(buffer, 0);
    long c = got - keep + lead;
    long total = 0;
    bool ok = true;
    for (;;) {
        if (matcher.limitReached) {
            total = matcher.offsets.last();
            matcher.offsets.pop();
            break;
        }
        if (got < kBlock) {
            total = c + keep - lead;
            // A file that changed while it was read gives no index.
            ok = total == fileSize && !std::ferror(f);
            if (ok) {
                settleLastRecord(matcher.offsets, total, head, tail, buffer, closedRecords,
                                 warnCallback);
            }
            break;
        }
        std::memmove(buffer.chars(), buffer.cs() + buffer.length() - keep, keep);
        got = readBlock(f, buffer, keep);
        matcher.search(buffer, c);
        c += got;
        if (progress != nullptr && progress(".", static_cast<int>(c / kBlock)) != 0) {
            ok = false;
            break;
        }
    }
    if (ok) {
        *pEntries = NumVector<long>(matcher.offsets);
        if (pTotal != nullptr) *pTotal = total;
    }
    report(progress, "\n", -1);
    return ok;
}

// ---- the CSV scan ----

namespace {

// The state of the CSV scan, carried from block to block.
struct CsvScan {
    char delimiter;
    int maxRecords;
    GVector<long>& offsets;
    char before;  // the byte before the next one; the delimiter at the start
    bool quoted = false;
    bool stopped = false;
    long total = 0;

    // Scans `n` bytes that begin at file offset `base`.
    void scan(const char* bytes, int n, long base) {
        int i = 0;
        while (i < n) {
            if (quoted) {
                const void* q = std::memchr(bytes + i, '"', n - i);
                if (q == nullptr) break;
                i = static_cast<int>(static_cast<const char*>(q) - bytes) + 1;
                quoted = false;  // the closing quote
                continue;
            }
            while (i < n && bytes[i] != '\n' && bytes[i] != '"') ++i;
            if (i == n) break;
            if (bytes[i] == '"') {
                // A quote opens a quoted section at the start of a field
                // (after the delimiter or a line end) and right after a
                // closing quote (a doubled quote).
                const char prev = i > 0 ? bytes[i - 1] : before;
                quoted = prev == delimiter || prev == '"' || prev == '\n';
            } else {
                const long next = base + i + 1;
                if (maxRecords >= 0 && offsets.size() >= maxRecords) {
                    total = next;
                    stopped = true;
                    return;
                }
                offsets.append(next);
            }
            ++i;
        }
        if (n > 0) before = bytes[n - 1];
    }
};

}  // namespace

bool VunFindex::makeCsvIndex(FILE* f, char csvDelimiter, NumVector<long>* pEntries, long* pTotal,
                             VunProgressCallback progress, int maxRecords) {
    if (!toStart(f)) return false;
    const long fileSize = VunDir::fileSize(f);
    report(progress, "Indexing delimited text file", fileSize / kBlock);
    GVector<long> offsets;
    long total = 0;
    bool ok = true;
    if (maxRecords != 0) {
        reserveFor(offsets, maxRecords);
        offsets.append(0);
        CsvScan scan{csvDelimiter, maxRecords, offsets, csvDelimiter};
        std::unique_ptr<char[]> block(new char[kBlock]);
        long done = 0;
        for (;;) {
            const int got = static_cast<int>(std::fread(block.get(), 1, kBlock, f));
            scan.scan(block.get(), got, done);
            done += got;
            if (scan.stopped) {
                total = scan.total;
                break;
            }
            if (progress != nullptr && progress(".", static_cast<int>(done / kBlock)) != 0)
                return false;
            if (got < kBlock) {
                total = done;
                if (offsets.last() == total) offsets.pop();
                ok = total == fileSize && !std::ferror(f);
                break;
            }
        }
    }
    if (ok) {
        if (pEntries != nullptr) *pEntries = NumVector<long>(offsets);
        if (pTotal != nullptr) *pTotal = total;
    }
    report(progress, "\n", -1);
    return ok;
}

// ---- building ----

void VunFindex::startScan(FILE* f) {
    VUN_CHECK(f != nullptr);
    file_ = f;
    current = -1;
    record = VunString("");
}

bool VunFindex::buildIndex(VunFileFormat format, FILE* f, VunProgressCallback progress,
                           int maxRecords) {
    struct Patterns {
        const char* head;
        const char* tail;
        const char* skip;
        bool closedRecords;
    };
    static const Patterns kPatterns[] = {
        {"ID   ", "\n", "", false},              // 42 SWISS-PROT
        {"LOCUS ", "\n", "", false},             // 43 GenBank
        {">", "\n", "", false},                  // 44 FASTA
        {"", "\n$$$$", "[ \\t\\r]*/\\n", true},  // 45 SD file
        {"", "\n", "", true},                    // 46 SMILES
        {"data_", "\n", "", false},              // 47 MMCIF
    };
    if (format == FormatCsv) return buildCsvIndex(f, ',', progress, maxRecords);
    if (format == FormatCsvWithHeader) {
        // The header row is record 0, on top of the limit.
        return buildCsvIndex(f, ',', progress, maxRecords == -1 ? -1 : maxRecords + 1);
    }
    if (format < FormatSwissProt || format > FormatMmcif) return false;
    const Patterns& p = kPatterns[format - FormatSwissProt];
    startScan(f);
    return makeFilePatternIndex(f, p.head, p.tail, &data8_, &total, progress, warnCallback,
                                maxRecords, p.skip, p.closedRecords);
}

bool VunFindex::buildCsvIndex(FILE* f, char csvDelimiter, VunProgressCallback progress,
                              int maxRecords) {
    startScan(f);
    return makeCsvIndex(f, csvDelimiter, &data8_, &total, progress, maxRecords);
}

bool VunFindex::makePatternIndex(FILE* f, const VunString& head, const VunString& tail,
                                 VunProgressCallback progress, int maxRecords,
                                 const VunString& skip) {
    startScan(f);
    return makeFilePatternIndex(f, head, tail, &data8_, &total, progress, warnCallback, maxRecords,
                                skip, false);
}

// ---- reading records ----

long VunFindex::recAbsPos(int i) const {
    VUN_CHECK(i >= 0 && i < recordCount());
    return data8_[i];
}

long VunFindex::recPosDiff(int i) const {
    VUN_CHECK(i >= 0 && i < recordCount());
    const long end = i + 1 < recordCount() ? data8_[i + 1] : total;
    return end - data8_[i];
}

bool VunFindex::begin(int from) {
    VUN_CHECK(from >= 0 && file_ != nullptr);
    current = -1;
    if (from >= recordCount()) return false;
    current = from;
    return fseeko(file_, data8_[from], SEEK_SET) == 0;
}

bool VunFindex::readRecord() {
    if (current < 0 || current >= recordCount()) return false;
    const long length = recPosDiff(current);
    const long end = data8_[current] + length;
    // The offsets may come from a damaged file: a record that is negative,
    // too long for a string or reaches past the end of the file is refused
    // before anything is allocated for it.
    if (length < 0 || length >= INT_MAX || end > VunDir::fileSize(file_)) {
        current = -1;
        return false;
    }
    if (length == 0) {
        record = VunString("");
    } else if (!record.readBytesGreedy(file_, static_cast<int>(length))) {
        current = -1;
        return false;
    }
    ++current;
    if (current >= recordCount()) current = -1;
    return true;
}
