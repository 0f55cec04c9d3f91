// The one mask of secrets: which parts of a text are secrets, and the text
// shown with them masked.
#include "base/secretmask.h"
#include "vunstring_str.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

TEST(SecretMask, MasksEverySecretOfAText) {
    const struct {
        const char* text;
        const char* shown;
    } rows[] = {
        // addresses, alone and inside messages and statements
        {"ftp://u:pw@h/x", "ftp://u:***@h/x"},
        {"file 'ftp://u:pw@h/x' not found", "file 'ftp://u:***@h/x' not found"},
        {"read string \"ftp://anna:s3cret@127.0.0.1:2121/a.txt\"",
         "read string \"ftp://anna:***@127.0.0.1:2121/a.txt\""},
        {"x = \"ftp://u:p@h\"; y = 'http://v:q:r@g:81/z?a=b'",
         "x = \"ftp://u:***@h\"; y = 'http://v:***@g:81/z?a=b'"},
        {"ftp://u:p@q@h", "ftp://u:***@h"},
        {"ftp://u@h/x and ftp://h:21/x", "ftp://u@h/x and ftp://h:21/x"},
        {"ftp://h/a:b@c", "ftp://h/a:b@c"},
        {"ftp://u:@h", "ftp://u:@h"},
        {"://u:p@h", "://u:p@h"},
        // secret arguments of calls
        {"s.SetEncryptionOn(\"gostofb\", \"0123456789abcdef0123456789abcdef\")",
         "s.SetEncryptionOn(\"gostofb\", ***)"},
        {"c = Crypt(text, \"key\"); d = Decrypt(c, key2, simple)",
         "c = Crypt(text, ***); d = Decrypt(c, ***, simple)"},
        {"ConnectMysql db, h, d, u, \"pw\"\nConnectOracle(db, s, u, 'pw')",
         "ConnectMysql db, h, d, u, ***\nConnectOracle(db, s, u, ***)"},
        // a call whose secret argument holds an address is masked once
        {"ConnectMysql(db, h, d, u, \"ftp://a:b@c\")", "ConnectMysql(db, h, d, u, ***)"},
        {"MyCrypt(a, b) Crypt2(a, b) SetEncryptionOnce(a, b)",
         "MyCrypt(a, b) Crypt2(a, b) SetEncryptionOnce(a, b)"},
        // a secret call nested in an argument before the outer call's secret
        {"Decrypt(Crypt(\"q\", \"pw1\"), \"pw2\")", "Decrypt(Crypt(\"q\", ***), ***)"},
        {"x = Decrypt(Crypt(a, Crypt(b, k1)), k2)", "x = Decrypt(Crypt(a, ***), ***)"},
        {"Crypt(a, Crypt(b, k1))", "Crypt(a, ***)"},
        {"", ""},
        {"nothing to hide", "nothing to hide"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(str(maskSecrets(VunString(row.text))), row.shown);
    }
}

TEST(SecretMask, FindsEachSecretsBytesFromAPosition) {
    const char* text = "ftp://u:pw@h ftp://v:qq@h";
    const size_t n = std::strlen(text);
    size_t start = 0;
    size_t end = 0;
    ASSERT_TRUE(nextSecret(text, n, 0, start, end));
    EXPECT_EQ(std::string(text + start, end - start), "pw");
    ASSERT_TRUE(nextSecret(text, n, end, start, end));
    EXPECT_EQ(std::string(text + start, end - start), "qq");
    EXPECT_FALSE(nextSecret(text, n, end, start, end));
    // A text cut before the '@' holds no address password to find.
    EXPECT_FALSE(nextSecret(text, 9, 0, start, end));
    EXPECT_FALSE(nextSecret(nullptr, 0, 0, start, end));
}

// A process that has met a secret writes no core file. Each row runs in a
// process of its own, started afresh, so that neither the test process nor
// what earlier tests met counts.
TEST(SecretMask, MeetingASecretMakesTheProcessNonDumpable) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            maskSecrets(VunString("nothing to hide"));
            _exit(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            maskSecrets(VunString("x = Crypt(t, \"pw\")"));
            _exit(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
        },
        testing::ExitedWithCode(0), "");
}

TEST(SecretMask, MasksAPrefixAsTheWholeTextMasksIt) {
    const char* texts[] = {
        "ftp://u:pw@h/x and more after it",
        // the secret runs past the cut: still masked
        "abc ftp://user:a-rather-long-password@host/x",
        // a long secret pulls later text into what is shown
        "Crypt(t, \"0123456789012345678901234567890123456789\") ftp://v:qq@h tail",
        "x = Crypt(a, b); y = Decrypt(c, d); z = Crypt(e, f)",
        "nothing to hide here at all, only plain words",
        "",
    };
    for (const char* text : texts) {
        const std::string whole = str(maskSecrets(VunString(text)));
        for (int keep = 0; keep <= 60; ++keep) {
            SCOPED_TRACE(std::string(text) + " keep " + std::to_string(keep));
            const std::string prefix = str(maskSecretsPrefix(VunString(text), keep));
            const size_t wanted = static_cast<size_t>(keep) + 1;
            EXPECT_EQ(prefix.substr(0, wanted), whole.substr(0, wanted));
            EXPECT_EQ(prefix.size() >= wanted, whole.size() >= wanted);
        }
    }
    // Only what is wanted is scanned and kept of a long text.
    const std::string big = "ftp://u:pw@h " + std::string(1000000, 'a');
    EXPECT_EQ(str(maskSecretsPrefix(VunString(big.c_str()), 20)), "ftp://u:***@h aaaaaaa");
    size_t start = 0;
    size_t end = 0;
    EXPECT_FALSE(nextSecretBefore("ab ftp://u:p@h", 14, 0, 3, start, end));
    EXPECT_TRUE(nextSecretBefore("ab ftp://u:p@h", 14, 0, 7, start, end));
}

TEST(SecretMask, NamesTheBuiltInsWithASecretArgument) {
    const struct {
        const char* function;
        int position;
        bool typesOnly;
    } rows[] = {{"ConnectMysql", 4, false},
                {"ConnectOracle", 3, false},
                {"Crypt", 1, true},
                {"Decrypt", 1, true},
                {"SetEncryptionOn", 1, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.function);
        const SecretArgument* secret = findSecretArgument(row.function);
        ASSERT_NE(secret, nullptr);
        EXPECT_EQ(secret->position, row.position);
        EXPECT_EQ(secret->typesOnly, row.typesOnly);
    }
    EXPECT_EQ(findSecretArgument("crypt"), nullptr);
    EXPECT_EQ(findSecretArgument(nullptr), nullptr);
}

}  // namespace
