// Hiding the secret arguments of built-ins in echoes and in the history.
#include "shell/secretargs.h"

#include <cstring>
#include <string>

#include "shell/valueprinters.h"
#include "values/values.h"

namespace {

struct SecretArgument {
    const char* function;
    int position;
    // The call echo shows only the types of all arguments: the text a
    // cipher works on is as private as its key.
    bool typesOnly;
};

// ConnectMysql(dbvar, server, database, user, password [, port]);
// ConnectOracle(dbvar, server, user, password);
// Crypt(text, key or password [, mode]) and Decrypt alike.
constexpr SecretArgument kSecrets[] = {{"ConnectMysql", 4, false},
                                       {"ConnectOracle", 3, false},
                                       {"Crypt", 1, true},
                                       {"Decrypt", 1, true}};

const SecretArgument* findSecret(const char* function) {
    if (function == nullptr) return nullptr;
    for (const SecretArgument& secret : kSecrets)
        if (std::strcmp(secret.function, function) == 0) return &secret;
    return nullptr;
}

// The type names of the arguments, without their values.
VunString argumentTypes(int n, Value** values) {
    VunString list("");
    for (int k = 0; k < n; ++k) {
        if (k > 0) list += ",";
        list += values[k] != nullptr ? values[k]->FullType() : VunString("");
    }
    return list;
}

bool nameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Masks argument `secret` of the call whose arguments begin at `i` of `s`
// (after the opening parenthesis when `parenthesised`); the position after
// the call.
size_t maskCall(std::string& s, size_t i, bool parenthesised, int secret) {
    int depth = 0;
    int argument = 0;
    size_t start = i;
    char quote = 0;
    auto finish = [&](size_t end) {
        if (argument != secret) return end;
        size_t from = start;
        while (from < end && (s[from] == ' ' || s[from] == '\t')) ++from;
        size_t to = end;
        while (to > from && (s[to - 1] == ' ' || s[to - 1] == '\t')) --to;
        if (to == from) return end;
        s.replace(from, to - from, "***");
        return from + 3 + (end - to);
    };
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (quote != 0) {
            if (c == '\\' && i + 1 < s.size()) {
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
            i = finish(i);
            ++argument;
            start = i + 1;
        } else if (depth == 0 && (c == ')' || (!parenthesised && (c == ';' || c == '\n')))) {
            return finish(i);
        }
    }
    return finish(s.size());
}

}  // namespace

int secretArgument(const char* function) {
    const SecretArgument* secret = findSecret(function);
    return secret != nullptr ? secret->position : -1;
}

VunString shownArguments(const char* function, int n, Value** values) {
    const SecretArgument* found = findSecret(function);
    if (found != nullptr && found->typesOnly) return argumentTypes(n, values);
    const int secret = found != nullptr ? found->position : -1;
    if (secret < 0 || secret >= n) return index2str(n, values);
    VunString text = index2str(secret, values);
    if (secret > 0 && !text.isEmpty() && text.last() != ',') text += ",";
    text += "***";
    if (secret < n - 1) {
        text += ",";
        text += index2str(n - secret - 1, values + secret + 1);
    }
    return text;
}

VunString maskSecretArguments(const VunString& line) {
    if (line.isNull()) return line;
    std::string s(line.cs(), line.length());
    bool changed = false;
    for (const SecretArgument& secret : kSecrets) {
        const size_t nameLength = std::strlen(secret.function);
        size_t at = 0;
        while ((at = s.find(secret.function, at)) != std::string::npos) {
            size_t i = at + nameLength;
            if ((at > 0 && nameChar(s[at - 1])) || (i < s.size() && nameChar(s[i]))) {
                at = i;
                continue;
            }
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
            bool parenthesised = i < s.size() && s[i] == '(';
            at = maskCall(s, parenthesised ? i + 1 : i, parenthesised, secret.position);
            changed = true;
        }
    }
    return changed ? VunString(s.data(), static_cast<int>(s.size())) : line;
}
