// C-string helpers, the process random generator, and the platform helpers.
#include "base/misc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/debug_env.h"
#include "base/hooks.h"
#include "base/vunmessages.h"

bool __InitRandomSeed__ = true;

namespace {

bool isWhite(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// Seeds the generator when the seeding flag is set.
void seedIfNeeded() {
    if (!__InitRandomSeed__) return;
    __InitRandomSeed__ = false;
    long seed = vunHooks().randomSeed();
    if (seed == 0) seed = static_cast<long>(std::time(nullptr));
    srand48(seed);
    wrin("randomSeed = %d\n", static_cast<int>(seed));
}

}  // namespace

// ---- C-string helpers ------------------------------------------------------

char* ptfsch_(char* s) {
    while (*s != '\0' && isWhite(*s)) ++s;
    return s;
}

char* ptfsbk_(char* s) {
    while (*s != '\0' && !isWhite(*s)) ++s;
    return s;
}

char* ptnxwd_(char* s) { return ptfsch_(ptfsbk_(ptfsch_(s))); }

char* ptwd_(char* s, int n) {
    for (; n > 0; --n) s = ptnxwd_(s);
    return s;
}

const char* s_dquote_(const char* s) {
    int backslashes = 0;
    for (; *s != '\0'; ++s) {
        if (*s == '"' && backslashes % 2 == 0) return s;
        backslashes = *s == '\\' ? backslashes + 1 : 0;
    }
    return nullptr;
}

char hex2bin_(const char* p) {
    const int high = hexDigit(p[0]);
    // A NUL in the first place ends the text: the second is not read.
    const int low = p[0] != '\0' ? hexDigit(p[1]) : 0;
    return static_cast<char>(high * 16 + low);
}

char* bin2hex_(char* out, char c) {
    static const char kDigits[] = "0123456789ABCDEF";
    const unsigned char u = static_cast<unsigned char>(c);
    out[0] = kDigits[u >> 4];
    out[1] = kDigits[u & 15];
    return out;
}

char escape2special(const char* p, int& n) {
    n = 1;
    switch (p[0]) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case 'x':
        // Two digits follow; at the end of the text fewer are counted, so
        // that a caller stepping over the sequence never passes the NUL.
        n = p[1] == '\0' ? 1 : p[2] == '\0' ? 2 : 3;
        return hex2bin_(p + 1);
    case '0':
    case '1':
    case '2':
    case '3':
        if (isOctal(p[1]) && isOctal(p[2])) {
            n = 3;
            return static_cast<char>((p[0] - '0') * 64 + (p[1] - '0') * 8 + (p[2] - '0'));
        }
        return p[0];
    default:  // the quote, the backslash and every other character
        return p[0];
    }
}

char* sttoup_(char* s) {
    for (char* c = s; *c != '\0'; ++c)
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    return s;
}

int memsbst(char* p, char a, char b, int n) {
    int replaced = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] == a) {
            p[i] = b;
            ++replaced;
        }
    }
    return replaced;
}

char* newStr(const char* s) {
    if (s == nullptr) return nullptr;
    const size_t size = std::strlen(s) + 1;
    char* copy = new char[size];
    std::memcpy(copy, s, size);
    return copy;
}

char* _newStr(const char* s) { return s != nullptr ? strdup(s) : nullptr; }

char* _newStr(const char* s, int length) {
    char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, s, static_cast<size_t>(length));
    copy[length] = '\0';
    return copy;
}

int str_hash(const char* s, int m, int k) {
    long long h = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(s); *c != 0; ++c)
        h = (static_cast<long long>(k) * h + *c) % m;
    return static_cast<int>(h);
}

char* iitoa_(int v, char* buf, int len) {
    const int needed = len > 0 ? std::snprintf(buf, static_cast<size_t>(len), "%-d", v)
                               : std::snprintf(nullptr, 0, "%-d", v);
    if (needed >= len) vun_wrer("ITOA: integer %i doesn't fit into a string of length %d", v, len);
    return buf;
}

// ---- Random numbers --------------------------------------------------------

double dbrnnu_(double a, double b) {
    seedIfNeeded();
    return drand48() * (b - a) + a;
}

int iirnnu_(int a, int b) {
    seedIfNeeded();
    if (a == b) return a;
    const long long span = static_cast<long long>(b) - a;
    return static_cast<int>(a + static_cast<long long>(lrand48()) % span);
}

double gasdev_() {
    static int iset = 0;
    static double gset = 0;
    if (iset != 0) {
        iset = 0;
        return gset;
    }
    double x, y, r;
    do {
        x = dbrnnu_(-1, 1);
        y = dbrnnu_(-1, 1);
        r = x * x + y * y;
    } while (r >= 1 || r == 0);
    const double f = std::sqrt(-2 * std::log(r) / r);
    gset = x * f;
    iset = 1;
    return y * f;
}

long Random(long, long) { VUN_FAIL("Failed", "0"); }

// ---- Environment -----------------------------------------------------------

VunString getHomeDir() {
    const char* home = std::getenv("HOME");
    return VunString(home != nullptr ? home : "");
}

VunString getTmpPath() {
    const char* tmp = std::getenv("TMP");
    if (tmp == nullptr || *tmp == '\0') tmp = std::getenv("TEMP");
    VunString path(tmp != nullptr ? tmp : "");
    if (!path.isEmpty() && path.last() != '/') path.append('/');
    return path;
}

int envIntSetting(const char* name, int defaultValue) {
    const char* text = name != nullptr ? std::getenv(name) : nullptr;
    if (text == nullptr) return defaultValue;
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || errno != 0) return defaultValue;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != 0 || value < 1 || value > INT_MAX) return defaultValue;
    return static_cast<int>(value);
}

// ---- Reading whole files ---------------------------------------------------

namespace {

// Reads a pipe or socket to its end: such a descriptor reports no size, so
// reading by the size would drop standard input that comes through a pipe.
char* readToEnd(int fd, size_t* count) {
    size_t room = 4096;
    size_t done = 0;
    char* text = static_cast<char*>(std::malloc(room + 1));
    while (text != nullptr) {
        if (done == room) {
            room *= 2;
            char* grown = static_cast<char*>(std::realloc(text, room + 1));
            if (grown == nullptr) std::free(text);
            text = grown;
            continue;
        }
        const ssize_t n = ::read(fd, text + done, room - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (text == nullptr) return nullptr;
    text[done] = '\0';
    *count = done;
    return text;
}

// Reads the file on `fd` as its size says into a malloc'ed buffer with a NUL
// after the bytes read; `*count` receives their number. Null when the size
// cannot be had or there is no memory.
char* readWhole(int fd, size_t* count) {
    struct stat info;
    if (::fstat(fd, &info) != 0 || info.st_size < 0) return nullptr;
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return readToEnd(fd, count);
    const size_t size = static_cast<size_t>(info.st_size);
    char* text = static_cast<char*>(std::malloc(size + 1));
    if (text == nullptr) return nullptr;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, text + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    text[done] = '\0';
    *count = done;
    return text;
}

// Reads the named file; null when it cannot be opened or read.
char* readWhole(const char* path, size_t* count) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    char* text = readWhole(fd, count);
    ::close(fd);
    return text;
}

}  // namespace

char* readFile(int fd) {
    size_t count = 0;
    return readWhole(fd, &count);
}

char* readFile(const char* path) {
    size_t count = 0;
    return readWhole(path, &count);
}

char* readFile(const VunString& name, const VunString& folder, VunString& usedFolder) {
    usedFolder = "";
    if (char* text = readFile(name.cs())) return text;
    usedFolder = folder;
    const VunString path = folder + "/" + name;
    return readFile(path.cs());
}

VunString readFileS(const char* path) {
    struct stat info;
    const long long sz = ::stat(path, &info) == 0 ? static_cast<long long>(info.st_size) : -1;
    VUN_CHECK(sz < 2147483647);
    size_t count = 0;
    char* text = readWhole(path, &count);
    if (text == nullptr) return VunString();
    // The string takes over the buffer as it is; its length is what was read
    // (the size, unless the file shrank meanwhile).
    StrData* header = new StrData;
    header->buffer = text;
    header->refcount = 0;
    header->allocated = static_cast<int>(count);
    header->len = static_cast<int>(count);
    header->option = 0;
    header->flags = 0;
    return VunString(header);
}

// ---- Web addresses ---------------------------------------------------------

namespace {

// Length of the scheme "http://", which _splitURL does not examine.
constexpr int kSchemeLength = 7;

// The bytes from..to of `s` as a new string (empty, never null).
VunString piece(const VunString& s, int from, int to) {
    return VunString(s.cs() + from, to > from ? to - from : 0);
}

// Splits `url` after its scheme of `schemeLength` bytes into the authority
// and the path from the first '/' on ("/" when there is none).
void splitAuthority(const VunString& url, int schemeLength, VunString& authority, VunString& path) {
    const int start = url.length() < schemeLength ? url.length() : schemeLength;
    int slash = url.index('/', start);
    if (slash < 0) slash = url.length();
    authority = piece(url, start, slash);
    path = slash < url.length() ? piece(url, slash, url.length()) : VunString("/");
}

}  // namespace

bool _splitURL(const VunString& url, VunString& host, VunString& path, int& port, VunString& user,
               VunString& password) {
    host = path = user = password = "";
    port = 0;
    VunString authority;
    splitAuthority(url, kSchemeLength, authority, path);

    // The '@' is sought from the last byte down to the second: the first
    // byte of the authority always belongs to the host part.
    int at = authority.length() - 1;
    while (at >= 1 && authority[at] != '@') --at;
    int hostStart = 0;
    if (at >= 1) {
        const VunString userPart = piece(authority, 0, at);
        const int colon = userPart.index(':');
        user = piece(userPart, 0, colon < 0 ? userPart.length() : colon);
        if (colon >= 0) password = piece(userPart, colon + 1, userPart.length());
        hostStart = at + 1;
    }
    host = piece(authority, hostStart, authority.length());
    const int colon = host.index(':');
    if (colon >= 0) {
        port = piece(host, colon + 1, host.length()).toInt();
        host = piece(host, 0, colon);
    }
    return true;
}

bool splitURL(const VunString& url, VunString& host, VunString& path) {
    host = path = "";
    static const char kHttp[] = "http://";
    static const char kFtp[] = "ftp://";
    int schemeLength = 0;
    if (url.startsWith(sizeof kHttp - 1, kHttp))
        schemeLength = sizeof kHttp - 1;
    else if (url.startsWith(sizeof kFtp - 1, kFtp))
        schemeLength = sizeof kFtp - 1;
    else
        return false;
    splitAuthority(url, schemeLength, host, path);
    return true;
}

// ---- Times -----------------------------------------------------------------

int time_diff_msec(const timeval& a, const timeval& b) {
    return static_cast<int>((b.tv_usec - a.tv_usec) / 1000 + (b.tv_sec - a.tv_sec) * 1000);
}

int time_diff_sec(const timeval& a, const timeval& b) {
    return static_cast<int>(b.tv_sec - a.tv_sec);
}

const time_t time_start_vun = std::time(nullptr);

char* convert_time_to_string(char* buf, long secs) {
    const long hours = secs / 3600;
    const long minutes = secs / 60 - hours * 60;
    const long seconds = secs % 3600 - minutes * 60;
    const int n = std::sprintf(buf, "%2ld:%2ld:%2ld", hours, minutes, seconds);
    memsbst(buf, ' ', '0', n);
    return buf;
}

// ---- Without effect on this platform ---------------------------------------

VunString moneyToStr(double, int) { return VunString(""); }

VunString normPath(const VunString& path) { return path; }

bool regGetKey(const VunString&, int, VunString&, VunString* err) {
    if (err != nullptr) *err = "not supported on that platform";
    return false;
}

// ---- Per-user files --------------------------------------------------------

namespace {

// Appends `text` to the path in `buf` (`used` bytes so far); false when it
// does not fit.
bool appendPath(char* buf, size_t size, size_t& used, const char* text) {
    const size_t length = std::strlen(text);
    if (used + length >= size) return false;
    std::memcpy(buf + used, text, length + 1);
    used += length;
    return true;
}

}  // namespace

int openFileInHome(const char* name) {
    const char* home = std::getenv("HOME");
    char folder[PATH_MAX];
    char path[PATH_MAX];
    size_t folderLength = 0;
    size_t pathLength = 0;
    folder[0] = path[0] = '\0';
    if (!appendPath(folder, sizeof folder, folderLength, home != nullptr ? home : "") ||
        !appendPath(folder, sizeof folder, folderLength, "/.vun") ||
        !appendPath(path, sizeof path, pathLength, folder) ||
        !appendPath(path, sizeof path, pathLength, "/") ||
        !appendPath(path, sizeof path, pathLength, name)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    struct stat info;
    if (::stat(path, &info) != 0 && ::stat(folder, &info) != 0 && !makeUserFolder(folder))
        return -1;
    // O_NONBLOCK keeps a FIFO planted under the name from blocking the open;
    // anything but a regular file is refused.
    const int fd =
        ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return -1;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

FILE* createFileInHome(const VunString& name) {
    const int fd = openFileInHome(name.cs());
    if (fd < 0) return nullptr;
    FILE* stream = ::fdopen(fd, "w");
    if (stream == nullptr) ::close(fd);
    return stream;
}
