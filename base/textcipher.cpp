// The password text cipher: key derivation (`crit`), the substitution
// (`crbf`) and the password of callers given none.
#include <cstdio>
#include <cstdlib>

#include "base/ciphers.h"
#include "base/secretmask.h"
#include "base/vunstring.h"

namespace {

// The alphabet: the 94 bytes from the blank to '}', and the same with bit 7.
constexpr int kAlphabet = 94;
constexpr int kPairs = kAlphabet / 2;

// The key derivation. The password hash is h = (h * kHashMultiplier + byte
// + kHashAddend) mod kHashModulus over the unsigned password bytes; the
// product stays below 2^31. From h: start = h mod 94, step = 1 + (h / 94)
// mod 93, pairing step = 1 + (h / 7) mod 46, pairing offset = (h / 13) mod
// 47. These constants fix the enciphered form: changing any of them makes
// every text enciphered before unreadable.
constexpr long kHashMultiplier = 1021;
constexpr long kHashAddend = 7;
constexpr long kHashModulus = 2000003;
// The four numbers of an empty password: start, step, pairing step, offset.
constexpr int kEmptyStart = 17, kEmptyStep = 29, kEmptyPairStep = 11, kEmptyPairOffset = 5;

}  // namespace

bool crit(unsigned char* marks, unsigned char* pairing, const char* password, int& start,
          int& step) {
    int pairStep = kEmptyPairStep, pairOffset = kEmptyPairOffset;
    start = kEmptyStart;
    step = kEmptyStep;
    if (password != nullptr && password[0] != '\0') {
        markHoldingSecrets();
        long h = 0;
        for (const char* p = password; *p != '\0'; ++p)
            h = (h * kHashMultiplier + static_cast<unsigned char>(*p) + kHashAddend) % kHashModulus;
        start = int(h % kAlphabet);
        step = 1 + int(h / kAlphabet % (kAlphabet - 1));
        pairStep = 1 + int(h / 7 % (kPairs - 1));
        pairOffset = int(h / 13 % kPairs);
    }
    for (int c = 0; c < 256; ++c)
        marks[c] = static_cast<unsigned char>((c >= 32 && c <= 125) || (c >= 160 && c <= 253));
    for (int i = 0; i < kAlphabet; ++i) pairing[i] = 0;
    for (int j = 0; j < kPairs; ++j) {
        const int f = (pairOffset + j * pairStep) % kPairs;
        // Stored with 94 added: 0 means unset, and the subtraction in crbf
        // stays non-negative.
        pairing[2 * j] = static_cast<unsigned char>(2 * f + 1 + kAlphabet);
        pairing[2 * f + 1] = static_cast<unsigned char>(2 * j + kAlphabet);
    }
    for (int i = 0; i < kAlphabet; ++i) {
        if (pairing[i] == 0) {
            std::fputs(" Error> absurd: bad password\n", stderr);
            return false;
        }
    }
    return true;
}

void crbf(char* buf, int count, int& running, int step, const unsigned char* marks,
          const unsigned char* pairing) {
    for (int i = 0; i < count; ++i) {
        const unsigned char c = static_cast<unsigned char>(buf[i]);
        if (marks[c] == 0) continue;
        // Kept within 0..93 whatever the caller passed, so the table index
        // below stays inside the pairing table.
        running = (running + step) % kAlphabet;
        if (running < 0) running += kAlphabet;
        const int x = (c & 0x7F) - 32;
        const int y = (pairing[(running + x) % kAlphabet] - running) % kAlphabet;
        buf[i] = char((c & 0x80) | (y + 32));
    }
}

VunString defaultCryptPassword() {
    const char* set = std::getenv(kCryptPasswordVariable);
    return VunString(set != nullptr && set[0] != '\0' ? set : kDefaultTextPassword);
}

CryptPasswordHidden::CryptPasswordHidden() {
    const char* set = std::getenv(kCryptPasswordVariable);
    if (set == nullptr) return;
    saved_ = set;
    had_ = true;
    unsetenv(kCryptPasswordVariable);
}

CryptPasswordHidden::~CryptPasswordHidden() {
    if (had_) setenv(kCryptPasswordVariable, saved_.c_str(), 1);
}
