// String codecs: MD5, CRC-32, base 64 both ways, base 32, hexadecimal pairs,
// form encoding and Morse code, against reference values made by other tools.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "base/vunstring.h"
#include "codec_vectors.h"
#include "failed_check_pattern.h"
#include "vunstring_str.h"

namespace vunstringcodec_test {

namespace {

VunString bytes(const std::string& s) { return VunString(s.data(), static_cast<int>(s.size())); }

TEST(Digests, Md5AndCrc32MatchTheReferenceTools) {
    struct Row {
        std::string input;
        const char* md5;
        unsigned int crc;
    } rows[] = {
        // The test suite of the MD5 definition.
        {"", "D41D8CD98F00B204E9800998ECF8427E", 0},
        {"a", "0CC175B9C0F1B6A831C399E269772661", 0xE8B7BE43},
        {"abc", "900150983CD24FB0D6963F7D28E17F72", 0x352441C2},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0", 0x20159D7F},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B", 0x4C2750BD},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F", 0x1FC2E6D2},
        {"1234567890123456789012345678901234567890"
         "1234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A", 0x7CA94A72},
        {"123456789", "25F9E794323B453885F5181F1B624D0B", 0xCBF43926},
        // Lengths around the padding boundaries: one block or two.
        {std::string(55, 'x'), "04364420E25C512FD958A70738AA8F72", 0xCE74275C},
        {std::string(56, 'x'), "668A72D5BA17F08E62DABCAFAD6DB14B", 0xEECF7F7B},
        {std::string(63, 'x'), "7DC2CA208106A2F703567BDFF99D8981", 0x6897AC3F},
        {std::string(64, 'x'), "C1BB4F81D892B2D57947682AEB252456", 0x3AD2AC12},
        {std::string(65, 'x'), "1BC932052302D074BDEC39795FE00CF6", 0x7F5FB567},
        {std::string(119, 'x'), "AB347A5F68C8A443CFCDDC633F12C24F", 0xB79DF67B},
        {std::string(120, 'x'), "FB98667F98096DE92620B64F46E1C5B5", 0x4BBC23C1},
        {std::string(128, 'x'), "D69CB61A6EE87200676EB0D4B90EDBCB", 0xACE08A37},
        // NUL bytes are data.
        {std::string(1, '\0'), "93B885ADFE0DA089CDF634904FD59F71", 0xD202EF8D},
        {std::string("a\0b\0", 4), "AA3A791E273BCE9CF4A2A7CAA9028B36", 0xF515465F},
        {codecPattern(200), "D1AABC6C754733C680D06F39DFD17DB3", 0x4DFBABFA},
        {codecPattern(1000), "11110E21D8175420BBA454ECF4CDDD88", 0x450FA113},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.input.size());
        const VunString digest = bytes(r.input).MD5();
        EXPECT_EQ(digest.length(), 16);
        EXPECT_EQ(str(digest.toHex()), r.md5);
        EXPECT_EQ(bytes(r.input).CRC32(), r.crc);
    }
}

TEST(Digests, NullStringReadsAsEmpty) {
    EXPECT_EQ(str(VunString().MD5().toHex()), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(VunString().CRC32(), 0u);
}

// Coreutils ends every output with a line break; this encoder breaks only
// after a full line of characters ("=" not counted), so the last break stays
// only when the last group is whole and fills its line.
std::string expectedBase64(int n) {
    std::string text = kCoreutilsBase64[n - 1];
    const bool lastLineFull = n % 3 == 0 && (n / 3 * 4) % 76 == 0;
    if (!lastLineFull) text.pop_back();
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
}

TEST(Base64, EncodesAndDecodesOneTo200BytesLikeCoreutils) {
    for (int n = 1; n <= 200; ++n) {
        SCOPED_TRACE(n);
        const VunString input = bytes(codecPattern(n));
        const VunString encoded = input.toBase64(nullptr, 76);
        EXPECT_EQ(str(encoded), expectedBase64(n));
        VunString decoded;
        Base64ToStr(encoded, decoded, nullptr);
        EXPECT_EQ(str(decoded), codecPattern(n));
    }
}

TEST(Base64, LineCounterAndPadding) {
    struct Row {
        const char* input;
        int lineLength;
        const char* encoded;
    } rows[] = {
        {"abc", INT_MAX, "YWJj"},
        {"ab", INT_MAX, "YWI="},
        {"a", INT_MAX, "YQ=="},
        {"", 76, ""},
        {"abcdef", 4, "YWJj\r\nZGVm\r\n"},
        {"abcd", 4, "YWJj\r\nZA=="},
        // The counter advances 1, 1, 2 per group: with 5 the break falls
        // after the first character of the second group.
        {"abcdef", 5, "YWJjZ\r\nGVm"},
        {"ab", 2, "YW\r\nI="},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.encoded);
        EXPECT_EQ(str(VunString(r.input).toBase64(nullptr, r.lineLength)), r.encoded);
    }
    VunString out("stale");
    ConvertToBase64("\xFB\xFF", 2, out,
                    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", INT_MAX);
    EXPECT_EQ(str(out), "-_8=");
}

TEST(Base64, DecoderEdges) {
    struct Row {
        const char* text;
        std::string bytes;
    } rows[] = {
        {"YWJj\r\n", "abc"},   // a trailing line break is skipped
        {"YW\r\nJj", "abc"},   // and so is one inside a group
        {"YQ", "a"},           // two characters without padding
        {"YWI", "ab"},         // three characters without padding
        {"Y", ""},             // a lone character gives nothing
        {"YWJjZ", "abc"},      // nor does one after whole groups
        {"YQ==YQ==", "aa"},    // padded groups in a row
        {"YWJj=ZGVm", "abc"},  // a group starting with "=" ends decoding
        {"", ""},
        {"!!!!", std::string(3, '\0')},  // unknown characters count as 0
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        VunString out("stale");
        Base64ToStr(VunString(r.text), out, nullptr);
        EXPECT_EQ(str(out), r.bytes);
        EXPECT_FALSE(out.isNull());
    }
}

TEST(Base64, CharacterValues) {
    const char* urlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    struct Row {
        char ch;
        const char* alphabet;
        int value;
    } rows[] = {
        {'A', nullptr, 0},  {'Z', nullptr, 25}, {'a', nullptr, 26}, {'z', nullptr, 51},
        {'0', nullptr, 52}, {'9', nullptr, 61}, {'+', nullptr, 62}, {'/', nullptr, 63},
        {'=', nullptr, 0},  {'-', urlSafe, 62}, {'_', urlSafe, 63}, {'+', urlSafe, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.ch);
        EXPECT_EQ(base64CharToInt(r.ch, r.alphabet), r.value);
    }
    VunString out;
    Base64ToStr(VunString("-_8="), out, urlSafe);
    EXPECT_EQ(str(out), "\xFB\xFF");
}

TEST(Base32, LeastSignificantBitFirst) {
    struct Row {
        std::string input;
        const char* encoded;
    } rows[] = {
        {"\xFF", "x7"},
        {"", ""},
        {std::string(1, '\0'), "00"},
        {"\x01", "10"},
        {"\x20", "01"},
        {std::string(5, '\xFF'), "xxxxxxxx"},  // 40 bits: eight whole groups
        {"ab", "1jp0"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.encoded);
        EXPECT_EQ(str(bytes(r.input).toBase32()), r.encoded);
    }
}

TEST(HexPairs, BothWays) {
    EXPECT_EQ(str(bytes(std::string("\x00\x7F\x80\xFF", 4)).toHex()), "007F80FF");
    EXPECT_EQ(str(VunString().toHex()), "");
    struct Row {
        const char* text;
        int delimiter;
        std::string bytes;
    } rows[] = {
        {"007f80FF", 0, std::string("\x00\x7F\x80\xFF", 4)},
        {"0a 0B 1c", 1, "\x0A\x0B\x1C"},
        {"0a, 0B, ", 2, "\x0A\x0B"},  // the last unit keeps its separators
        {"0a--0B", 2, "\x0A\x0B"},
        {"", 1, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const VunString out = VunString::fromHexPairs(VunString(r.text), r.delimiter);
        EXPECT_EQ(str(out), r.bytes);
        EXPECT_FALSE(out.isNull());
    }
    char target = 0x01;
    readHexCharTo('a', target, 1);
    EXPECT_EQ(target, '\xA1');
    readHexCharTo('F', target, 0);
    EXPECT_EQ(target, '\xAF');
}

TEST(HexPairsDeathTest, TableFaultsAreFailedChecks) {
    EXPECT_DEATH(VunString::fromHexPairs(VunString("0a0"), 0),
                 failedCheck("m.length()%(2+delimiter_len) != 1", "fromHexPairs"));
    EXPECT_DEATH(VunString::fromHexPairs(VunString("0a 0"), 1),
                 failedCheck("m.length()%(2+delimiter_len) != 1", "fromHexPairs"));
    EXPECT_DEATH(VunString::fromHexPairs(VunString("0g"), 0),
                 failedCheck("isxdigit(h)", "readHexCharTo"));
    char target = 0;
    EXPECT_DEATH(readHexCharTo(' ', target, 0), failedCheck("isxdigit(h)", "readHexCharTo"));
}

TEST(FormEncoding, EncodeAndDecode) {
    struct Row {
        std::string plain;
        const char* encoded;
    } rows[] = {
        {"a b&c", "a+b%26c"},
        {"A-Z_0.9", "A%2DZ%5F0%2E9"},
        {"\xE9\n", "%E9%0A"},
        {std::string("\0x", 2), "%00x"},
        {"", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.encoded);
        EXPECT_EQ(str(bytes(r.plain).encodeURL()), r.encoded);
        VunString text(r.encoded);
        text.decodeURL(false);
        EXPECT_EQ(str(text), r.plain);
    }
    EXPECT_EQ(str(VunString().encodeURL()), "");
}

TEST(FormEncoding, DecodeEdges) {
    struct Row {
        const char* text;
        bool twice;
        std::string plain;
    } rows[] = {
        {"%2541", true, "A"},
        {"%2541", false, "%41"},
        {"%zz!", false, std::string("\0!", 2)},  // non-digits count as 0
        {"ab%4", false, "ab@"},                  // a missing digit counts as 0
        {"ab%", false, std::string("ab\0", 3)},
        {"%2B+", false, "+ "},  // a decoded byte is not read again
        {"%2B", true, " "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        VunString text(r.text);
        text.decodeURL(r.twice);
        EXPECT_EQ(str(text), r.plain);
    }
    // Other holders of the bytes keep them.
    VunString original("a+b");
    VunString copy = original;
    copy.decodeURL(false);
    EXPECT_EQ(str(original), "a+b");
    EXPECT_EQ(str(copy), "a b");
}

TEST(Morse, LettersWordsAndPunctuation) {
    struct Row {
        const char* text;
        const char* code;
    } rows[] = {
        {"SOS", "... --- ..."},
        {"sos", "... --- ..."},
        {"a b", ".-   -..."},
        {"", ""},
        {"0 9", "-----   ----."},
        {"a&b", ".- .- -. -.. -..."},
        {"a@", ".- .- -"},
        {"a#b", ".-  -..."},  // an empty code leaves its blank
        {"a~b", ".- -..."},   // a character without a code is dropped
        {"?!", "..--.. ..-."},
        {"a\tb", ".-   -..."},
        {"~", ""},
        {" ", " "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(str(VunString(r.text).morseCode()), r.code);
    }
}

}  // namespace

}  // namespace vunstringcodec_test
