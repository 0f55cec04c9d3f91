// Secrets in texts that are shown or kept: the password in the user
// information of an address ("ftp://user:password@host/x") and the secret
// argument of a call of a built-in that takes one. Every text that echoes a
// statement, a value or a name - error lines, the echo of a refused call, the
// command history and so the session log, the crash report - shows "***" in
// their place. `nextSecret` is the one routine that finds them; it allocates
// nothing, so the fault handler writes its report through it too.
#pragma once

#include <cstddef>

#include "base/vunstring.h"

// What is shown in place of a secret.
inline constexpr const char* kSecretMask = "***";

// A built-in with a secret argument.
struct SecretArgument {
    const char* function;
    int position;  // 0-based
    // The echo of a refused call shows only the types of all arguments: the
    // text a cipher works on is as private as its key.
    bool typesOnly;
};

// The entry of the built-in named `function` (exact case); null when it has
// no secret argument. The built-ins: ConnectMysql (the password, argument 5),
// ConnectOracle (the password, 4), Crypt and Decrypt (the key or password,
// 2), the socket method SetEncryptionOn (the key, 2).
const SecretArgument* findSecretArgument(const char* function);

// The secret of the `length` bytes of `text` that starts first at or after
// `from` (a secret that began before `from` and runs past it counts from
// `from`): true with its bytes in [`start`, `end`). Secrets of calls nested
// in the arguments of another are found wherever they stand. A secret is
// - the password of an address: after the first ':' of the user
//   information up to its last '@', the information running from "://"
//   (after a scheme letter or digit) to the first '/', '?', '#', blank or
//   quote;
// - the secret argument of a call of a built-in above, written "f(a, b)"
//   or in the command form "f a, b" (which ends at ';' or a line end), the
//   name standing as a whole word; quotes, parentheses and brackets inside
//   the arguments are respected and the blanks around the argument are not
//   part of it. An empty argument is no secret.
bool nextSecret(const char* text, size_t length, size_t from, size_t& start, size_t& end);

// `nextSecret` looking only at the names and addresses that stand before
// `before` (the secret they carry may start and run past it).
bool nextSecretBefore(const char* text, size_t length, size_t from, size_t before, size_t& start,
                      size_t& end);

// `text` with every secret `nextSecret` finds written as "***"; `text`
// itself when it holds none.
VunString maskSecrets(const VunString& text);

// Marks the process as holding secrets from now on: the system writes no
// core file of it and other users' debuggers cannot attach, so a crash or a
// dump cannot hand out a password that is still in memory. Called where a
// password or key comes in (a text that holds one, a cipher's password, a
// connection's login); cheap after the first call.
void markHoldingSecrets();

// The first `keep` + 1 characters of `maskSecrets(text)` (all of it when it
// is no longer), found by scanning no further than they need: what a message
// shows of a long value before cutting it.
VunString maskSecretsPrefix(const VunString& text, int keep);
