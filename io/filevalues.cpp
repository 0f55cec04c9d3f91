// The open file behind the script file class: buffered reads by delimiter or
// count, writes, positioning, size, time and closing.
#include "io/filevalues.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "arrays/datevalues.h"
#include "base/date_misc.h"
#include "base/replacingfile.h"
#include "base/vunmessages.h"
#include "values/scalarops.h"
#include "values/valuemakers.h"

namespace {

// Pieces in which one file is copied into another.
constexpr int64_t kCopyPiece = 64 * 1024;

}  // namespace

FileValue::FileValue(int descriptor)
    : Value(VType(0), kOrdinaryFlags), descriptor_(descriptor), buffered_(descriptor != 0) {
    if (descriptor_ != -1) buffer_ = new char[kBufferSize];
}

// The value owns its descriptor (a copy holds a duplicate of its own), so
// the file is closed when the last reference to it goes, as when `Close()`
// is called; the standard streams stay open.
FileValue::~FileValue() {
    if (descriptor_ > 2) ::close(descriptor_);
    delete[] buffer_;
}

Value* FileValue::makeCopy() {
    auto* copy = new FileValue(descriptor_ == -1 ? -1 : ::dup(descriptor_));
    if (copy->buffer_ != nullptr && buffer_ != nullptr && filled_ > 0)
        std::memcpy(copy->buffer_, buffer_, size_t(filled_));
    copy->filled_ = filled_;
    copy->next_ = next_;
    copy->buffered_ = buffered_;
    copy->reportErrors_ = reportErrors_;
    return copyAttlist(this, copy);
}

VunString FileValue::asString(const char*, const char*) { return VunString("\"private member\""); }

bool FileValue::WrongDescriptor(const char* label) {
    if (descriptor_ != -1) return false;
    if (reportErrors_) vun_wrer("%s: bad file descriptor", label);
    return true;
}

void FileValue::Error(const char* label) {
    const int error = errno;
    if (!reportErrors_) return;
    vun_wrer("%s: I/O Error. %s%s.", label, std::strerror(error),
             error == EBADF && descriptor_ > 0 ? " (file may be R/O)" : "");
}

int FileValue::Close() {
    if (descriptor_ >= 0 && descriptor_ <= 2) return 0;
    if (descriptor_ != -1 && ::close(descriptor_) != 0) {
        Error("Close");
        return -1;
    }
    descriptor_ = -1;
    filled_ = 0;
    next_ = 0;
    return 0;
}

int64_t FileValue::Length() {
    struct stat info {};
    if (::fstat(descriptor_, &info) != 0) {
        Error("Size");
        return -1;
    }
    return int64_t(info.st_size);
}

int64_t FileValue::Position() {
    const off_t at = ::lseek(descriptor_, 0, SEEK_CUR);
    if (at < 0) {
        Error("Position");
        return -1;
    }
    return int64_t(at) - (filled_ > 0 ? filled_ - next_ : 0);
}

Value* FileValue::FileDate() {
    struct stat info {};
    if (descriptor_ < 0 || ::fstat(descriptor_, &info) != 0) return makeTypedNull(VTDate);
    Tdatetime date{};
    convertTIME_TtoDateTime(info.st_mtime, date);
    return new DateValue(date);
}

bool FileValue::dropReadAhead(const char* label) {
    if (filled_ > 0 && next_ < filled_ &&
        ::lseek(descriptor_, -off_t(filled_ - next_), SEEK_CUR) < 0) {
        Error(label);
        return false;
    }
    filled_ = 0;
    next_ = 0;
    return true;
}

int64_t FileValue::Write(const char* bytes, int64_t n) {
    if (!dropReadAhead("Write")) return -1;
    // A short write (a size limit, a full disk) is written on until it
    // fails with the system's reason, which is then reported.
    if (n > 0 && !writeFully(descriptor_, bytes, size_t(n))) {
        Error("Write");
        return -1;
    }
    return n;
}

int64_t FileValue::Write(FileValue* source) {
    if (source->buffered_) {
        if (!source->dropReadAhead("Write")) return -1;
        // The rest is copied piece by piece to the end, however the reads
        // divide it.
        std::vector<char> piece(static_cast<size_t>(kCopyPiece));
        int64_t total = 0;
        for (;;) {
            const ssize_t got = ::read(source->descriptor_, piece.data(), piece.size());
            if (got < 0) {
                if (errno == EINTR) continue;
                Error("Read");
                return -1;
            }
            if (got == 0) return total;
            const int64_t written = Write(piece.data(), got);
            if (written != got) {
                if (written >= 0) {
                    errno = EIO;
                    Error("Write");
                }
                return -1;
            }
            total += written;
        }
    }
    // Standard input: byte by byte through its buffer to the end.
    VunString rest("");
    while (source->refill()) rest.append(source->buffer_[source->next_++]);
    // A failure was reported by the write itself.
    return Write(rest.cs(), rest.length());
}

bool FileValue::refill() {
    if (filled_ >= 1 && next_ < filled_) return true;
    if (buffer_ == nullptr) {
        errno = EBADF;
        Error("Read");
        filled_ = -1;
        return false;
    }
    ssize_t got;
    do {
        got = ::read(descriptor_, buffer_, buffered_ ? kBufferSize : 1);
    } while (got < 0 && errno == EINTR);
    next_ = 0;
    filled_ = int(got);
    if (got < 0) Error("Read");
    return filled_ >= 1;
}

int64_t FileValue::Read(const VunString& delimiter, VunString& text) {
    if (!refill()) return -1;
    const int dl = delimiter.length();
    if (dl == 1) {
        const char d = delimiter[0];
        for (;;) {
            if (!refill()) break;
            const char* from = buffer_ + next_;
            const void* hit = std::memchr(from, d, size_t(filled_ - next_));
            const int n =
                hit != nullptr ? int(static_cast<const char*>(hit) - from) : filled_ - next_;
            // Most pieces lie whole in the buffer: an empty text takes them
            // as one string of their size, without growing.
            if (text.isEmpty())
                text = VunString(from, n);
            else
                text.quickAdd(from, n);
            next_ += n;
            if (hit != nullptr) {
                ++next_;  // the delimiter is consumed
                return text.length();
            }
        }
        return text.length();
    }
    if (text.isNull()) text = "";
    if (dl == 0) {
        text.append(buffer_[next_++]);
        return 1;
    }
    // A longer delimiter: a matcher that knows, after a mismatch, how much of
    // the delimiter the bytes already seen still match, so that overlapping
    // occurrences ("aab" in "aaab") are found.
    std::vector<int> fail(size_t(dl), 0);
    for (int i = 1, k = 0; i < dl; ++i) {
        while (k > 0 && delimiter[i] != delimiter[k]) k = fail[size_t(k - 1)];
        if (delimiter[i] == delimiter[k]) ++k;
        fail[size_t(i)] = k;
    }
    int matched = 0;  // delimiter bytes matched, held back from `text`
    while (refill()) {
        const char c = buffer_[next_++];
        while (matched > 0 && c != delimiter[matched]) {
            const int keep = fail[size_t(matched - 1)];
            // The bytes that no longer start a match are text.
            text.quickAdd(delimiter.cs(), matched - keep);
            matched = keep;
        }
        if (c == delimiter[matched]) {
            if (++matched == dl) return text.length();
        } else {
            text.append(c);
        }
    }
    text.quickAdd(delimiter.cs(), matched);
    return text.length();
}

int64_t FileValue::Read(VunString& text, int64_t n) {
    if (n <= 0) return -1;
    if (text.isNull()) text = "";
    while (text.length() < n) {
        if (!refill()) break;
        const int take = int(std::min<int64_t>(filled_ - next_, n - text.length()));
        text.quickAdd(buffer_ + next_, take);
        next_ += take;
    }
    if (text.length() >= n) return n;
    return text.length() > 0 ? text.length() : -1;
}

int64_t FileValue::Seek(int64_t offset, int kind) {
    filled_ = 0;
    next_ = 0;
    if (kind == kFromStart || kind == kFromEnd) {
        const off_t at =
            ::lseek(descriptor_, off_t(offset), kind == kFromStart ? SEEK_SET : SEEK_END);
        if (at < 0) {
            Error("Seek");
            return -1;
        }
        return int64_t(at);
    }
    if (kind != kToLine) {
        errno = EINVAL;
        Error("Seek");
        return -1;
    }
    if (::lseek(descriptor_, 0, SEEK_SET) < 0) {
        Error("Seek");
        return -1;
    }
    int64_t line = 1;
    while (line < offset) {
        if (!refill()) {
            if (reportErrors_) vun_wrer("Seek: string not found");
            return -1;
        }
        const char* from = buffer_ + next_;
        const void* hit = std::memchr(from, '\n', size_t(filled_ - next_));
        if (hit == nullptr) {
            next_ = filled_;
            continue;
        }
        next_ += int(static_cast<const char*>(hit) - from) + 1;
        ++line;
    }
    return Position();
}
