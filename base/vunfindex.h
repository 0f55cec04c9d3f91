// VunFindex: the record-offset index of a multi-record file (sequence
// entries, chemical structures, CSV rows). The file is read once, in blocks
// of 65536 bytes, and the byte offset at which each record begins is kept,
// so that any record can later be read by its number. The archive index
// (vunzipfindex) and the column-store files fill the same offset table.
#pragma once

#include <cstdio>

#include "base/vundir.h"
#include "base/vunregex.h"
#include "base/vunstring.h"
#include "containers/ugvector.h"
#include "containers/uvector.h"

// The progress callback of a long scan: first a title with the file size
// divided by 65536, then "." with the bytes done divided by 65536 (a
// non-zero answer cancels), last "\n" with -1. Null: no report.
using VunProgressCallback = int (*)(const char* text, int value);
// Receives warning texts of a scan. Null: no warnings.
using VunWarnCallback = int (*)(const char* text);

// Finds record starts in one buffer of text after another. A record is
// preceded by the separator: the tail of the record before, then the head
// of its own; an optional skip specification "repeater/postfix" lets the
// record begin only after a run of bytes the repeater matches and one
// postfix byte ("[ \t\r]*/\n": blanks, then the newline).
class BufferedRegexMatcher {
public:
    // `maxRecords` -1 means no limit; `skip` may be empty.
    BufferedRegexMatcher(const VunString& head, const VunString& tail, const VunString& skip,
                         int maxRecords);

    // Appends the file offsets of the record starts in `buf`, whose byte i
    // lies at file offset `base` + i - sepSkip.length().
    void search(const VunString& buf, long base);
    // The skip step for a separator that ended at `pos`: adds the record
    // that begins after the skipped text, or sets `pending` when the skipped
    // text runs to the end of `buf`.
    void checkSkipAndAddRecord(const VunString& buf, long base, int pos);

    bool limitReached = false;
    VunString sep;      // tail + head
    VunString sepSkip;  // tail + skipPostfix
    GVector<long> offsets;
    int maxRecords;
    bool pending = false;  // a skip run reached the end of the last buffer
    VunRegex skiprx;       // "^" + repeater; no pattern without a skip
    VunString skipPostfix;
};

class VunFindex {
public:
    VunFindex() = default;
    VunFindex(const VunFindex&) = delete;
    VunFindex& operator=(const VunFindex&) = delete;

    // Indexes `f` (not null) by the record patterns of `format` (42 to 49;
    // others give false); `maxRecords` -1 means no limit. False when the
    // stream cannot be positioned, the scan was cancelled or the file
    // changed while it was read.
    bool buildIndex(VunFileFormat format, FILE* f, VunProgressCallback progress, int maxRecords);
    // Indexes the rows of a CSV file.
    bool buildCsvIndex(FILE* f, char csvDelimiter, VunProgressCallback progress, int maxRecords);
    // Indexes by freely chosen patterns; the last record runs to the end.
    bool makePatternIndex(FILE* f, const VunString& head, const VunString& tail,
                          VunProgressCallback progress, int maxRecords, const VunString& skip);

    // The pattern scanner: offsets through `pEntries` (not null), the end of
    // the indexed part through `pTotal`. With `closedRecords` every record
    // must end with the tail; an incomplete last record is dropped with a
    // warning. An empty head and tail together give false.
    static bool makeFilePatternIndex(FILE* f, const VunString& head, const VunString& prepend_body,
                                     NumVector<long>* pEntries, long* pTotal,
                                     VunProgressCallback progress, VunWarnCallback warnCallback,
                                     int maxRecords, const VunString& skip, bool closedRecords);
    // The CSV scanner: a newline outside double quotes ends a row. `pEntries`
    // and `pTotal` may be null.
    static bool makeCsvIndex(FILE* f, char csvDelimiter, NumVector<long>* pEntries, long* pTotal,
                             VunProgressCallback progress, int maxRecords);

    // Prepares reading from record `from` (not negative) of an index with a
    // file: false when `from` is beyond the last record or the stream cannot
    // be moved.
    bool begin(int from);
    // Reads the current record into `record` and advances; false when there
    // is none, when it is 2147483647 bytes or longer or reaches past the end
    // of the file, or when the read fell short.
    bool readRecord();
    // The number of records.
    int recordCount() const { return data8_.size(); }
    // The offset and the length of record i (0 to the count minus one).
    long recAbsPos(int i) const;
    long recPosDiff(int i) const;

    NumVector<long> data8_;  // record offsets, ascending
    long total = 0;          // the end of the indexed part of the file
    FILE* file_ = nullptr;   // the indexed stream, not owned
    int current = -1;        // the next record readRecord reads, -1 none
    VunString record;        // what readRecord read
    VunWarnCallback warnCallback = nullptr;

private:
    // Takes `f` as the indexed stream before a scan.
    void startScan(FILE* f);
};
