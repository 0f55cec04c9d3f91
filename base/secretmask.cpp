// Finding the secrets of a text, and the text with them masked.
#include "base/secretmask.h"

#include <sys/prctl.h>

#include <cstring>

namespace {

// ConnectMysql(dbvar, server, database, user, password [, port]);
// ConnectOracle(dbvar, server, user, password);
// Crypt(text, key or password [, mode]) and Decrypt alike;
// socket.SetEncryptionOn(method, key).
constexpr SecretArgument kSecrets[] = {{"ConnectMysql", 4, false},
                                       {"ConnectOracle", 3, false},
                                       {"Crypt", 1, true},
                                       {"Decrypt", 1, true},
                                       {"SetEncryptionOn", 1, false}};

bool nameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The characters that end the user information and host of an address.
bool endsAuthority(char c) {
    return c == '/' || c == '?' || c == '#' || c == '"' || c == '\'' || c == ' ' || c == '\t' ||
           c == '\n' || c == '\r' || c == '\0';
}

// The password of the address whose "://" stands at `at`.
bool addressPassword(const char* s, size_t n, size_t at, size_t& start, size_t& end) {
    if (at == 0 || !nameChar(s[at - 1])) return false;
    const size_t from = at + 3;
    size_t stop = from;
    while (stop < n && !endsAuthority(s[stop])) ++stop;
    size_t sign = stop;
    while (sign > from && s[sign - 1] != '@') --sign;
    if (sign == from) return false;
    --sign;  // the last '@'
    const void* colon = std::memchr(s + from, ':', sign - from);
    if (colon == nullptr) return false;
    start = static_cast<size_t>(static_cast<const char*>(colon) - s) + 1;
    end = sign;
    return start < end;
}

// Argument `secret` of the call whose arguments begin at `i` (after the
// opening parenthesis when `parenthesised`), blanks trimmed.
bool callArgument(const char* s, size_t n, size_t i, bool parenthesised, int secret, size_t& start,
                  size_t& end) {
    int depth = 0;
    int argument = 0;
    size_t from = i;
    char quote = 0;
    const auto found = [&](size_t stop) {
        if (argument != secret) return false;
        while (from < stop && isBlank(s[from])) ++from;
        while (stop > from && isBlank(s[stop - 1])) --stop;
        start = from;
        end = stop;
        return stop > from;
    };
    for (; i < n; ++i) {
        const char c = s[i];
        if (quote != 0) {
            if (c == '\\' && i + 1 < n) {
                ++i;
            } else if (c == quote) {
                quote = 0;
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if ((c == ')' || c == ']' || c == '}') && depth > 0) {
            --depth;
        } else if (depth == 0 && c == ',') {
            if (argument == secret) return found(i);
            ++argument;
            from = i + 1;
        } else if (depth == 0 && (c == ')' || (!parenthesised && (c == ';' || c == '\n')))) {
            return found(i);
        }
    }
    return found(n);
}

// The secret argument of a call of a built-in whose name starts at `at`.
bool callSecret(const char* s, size_t n, size_t at, size_t& start, size_t& end) {
    if (at > 0 && nameChar(s[at - 1])) return false;
    for (const SecretArgument& secret : kSecrets) {
        const size_t nameLength = std::strlen(secret.function);
        if (nameLength > n - at || std::memcmp(s + at, secret.function, nameLength) != 0) continue;
        size_t i = at + nameLength;
        if (i < n && nameChar(s[i])) return false;
        while (i < n && isBlank(s[i])) ++i;
        const bool parenthesised = i < n && s[i] == '(';
        return callArgument(s, n, parenthesised ? i + 1 : i, parenthesised, secret.position, start,
                            end);
    }
    return false;
}

}  // namespace

const SecretArgument* findSecretArgument(const char* function) {
    if (function == nullptr) return nullptr;
    for (const SecretArgument& secret : kSecrets)
        if (std::strcmp(secret.function, function) == 0) return &secret;
    return nullptr;
}

bool nextSecret(const char* text, size_t length, size_t from, size_t& start, size_t& end) {
    return nextSecretBefore(text, length, from, length, start, end);
}

bool nextSecretBefore(const char* text, size_t length, size_t from, size_t before, size_t& start,
                      size_t& end) {
    if (text == nullptr) return false;
    if (before > length) before = length;
    // A secret may belong to a call that stands before `from`, and a call
    // nested in an argument before another call's secret has its own secret
    // earlier in the text ("Decrypt(Crypt(t, k1), k2)"): so every position
    // from the text's start is a candidate, and the secret that starts first
    // at or after `from` wins; only names and addresses that stand before
    // `before` are looked at. A secret always starts after the name or
    // address that carries it, so the scan also stops at the best start
    // found.
    bool found = false;
    size_t best = length;
    for (size_t at = 0; at < best && at < before; ++at) {
        const char c = text[at];
        size_t s = 0;
        size_t e = 0;
        const bool here = (c == ':' && at + 2 < length && text[at + 1] == '/' &&
                           text[at + 2] == '/' && addressPassword(text, length, at, s, e)) ||
                          (nameChar(c) && callSecret(text, length, at, s, e));
        if (!here || e <= from) continue;
        // What overlaps a secret already masked keeps being masked.
        if (s < from) s = from;
        if (s < best) {
            best = s;
            start = s;
            end = e;
            found = true;
        }
    }
    return found;
}

VunString maskSecrets(const VunString& text) {
    if (text.isNull()) return text;
    const char* s = text.cs();
    const size_t n = static_cast<size_t>(text.length());
    size_t start = 0;
    size_t end = 0;
    if (!nextSecret(s, n, 0, start, end)) return text;
    markHoldingSecrets();
    VunString masked("");
    size_t done = 0;
    do {
        masked += VunString(s + done, static_cast<int>(start - done));
        masked += kSecretMask;
        done = end;
    } while (nextSecret(s, n, done, start, end));
    masked += VunString(s + done, static_cast<int>(n - done));
    return masked;
}

VunString maskSecretsPrefix(const VunString& text, int keep) {
    if (text.isNull()) return text;
    const char* s = text.cs();
    const size_t n = static_cast<size_t>(text.length());
    const size_t wanted = keep > 0 ? static_cast<size_t>(keep) + 1 : 1;
    VunString masked("");
    size_t done = 0;
    while (done < n && static_cast<size_t>(masked.length()) < wanted) {
        // Only a secret starting within what is still wanted changes it.
        const size_t room = wanted - static_cast<size_t>(masked.length());
        const size_t before = room < n - done ? done + room : n;
        size_t start = 0;
        size_t end = 0;
        if (nextSecretBefore(s, n, done, before, start, end)) {
            markHoldingSecrets();
            masked += VunString(s + done, static_cast<int>(start - done));
            masked += kSecretMask;
            done = end;
        } else {
            masked += VunString(s + done, static_cast<int>(before - done));
            done = before;
        }
    }
    return masked;
}

void markHoldingSecrets() {
    static bool marked = false;
    if (marked) return;
    marked = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}
