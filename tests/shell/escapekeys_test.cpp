// The escape-sequence decoder: every byte of a key's sequence is taken, the
// key named once the sequence is whole, and keys it does not know are told
// apart from bytes that break a sequence off.
#include "shell/escapekeys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The answers to the bytes after ESC, one letter each: '.' pending, 'x'
// dropped, '?' unknown, '!' broken, else the key's letter.
std::string decode(const std::string& bytes) {
    EscapeKeys keys;
    keys.start();
    std::string answers;
    for (char c : bytes) {
        switch (keys.feed(c)) {
        case EscapeKey::Pending: answers += '.'; break;
        case EscapeKey::Dropped: answers += 'x'; break;
        case EscapeKey::Unknown: answers += '?'; break;
        case EscapeKey::Broken: answers += '!'; break;
        case EscapeKey::Up: answers += 'U'; break;
        case EscapeKey::Down: answers += 'D'; break;
        case EscapeKey::Right: answers += 'R'; break;
        case EscapeKey::Left: answers += 'L'; break;
        case EscapeKey::Home: answers += 'H'; break;
        case EscapeKey::End: answers += 'E'; break;
        case EscapeKey::Delete: answers += 'X'; break;
        }
        if (!keys.active()) break;
    }
    return answers;
}

TEST(EscapeKeysTest, NamesEachKeyOnceItsSequenceIsWhole) {
    const struct {
        const char* name;
        const char* bytes;  // after ESC
        const char* answers;
    } rows[] = {
        {"up", "[A", ".U"},
        {"down", "[B", ".D"},
        {"right", "OC", ".R"},
        {"left", "OD", ".L"},
        {"Home as CSI H", "[H", ".H"},
        {"Home as CSI 1~", "[1~", "..H"},
        {"Home as CSI 7~", "[7~", "..H"},
        {"Home as SS3 H", "OH", ".H"},
        {"End as CSI F", "[F", ".E"},
        {"End as CSI 4~", "[4~", "..E"},
        {"End as CSI 8~", "[8~", "..E"},
        {"End as SS3 F", "OF", ".E"},
        {"Delete", "[3~", "..X"},
        {"Insert", "[2~", "..?"},
        {"Page Up", "[5~", "..?"},
        {"Page Down", "[6~", "..?"},
        {"F5", "[15~", "...?"},
        {"F1 as SS3 P", "OP", ".?"},
        {"a modified arrow", "[1;5C", "....?"},
        {"an intermediate byte", "[ q", "..?"},
        {"parameters beyond the room", "[1111111111111~", "..............?"},
        {"a control byte breaks a sequence off", "[1\n", "..!"},
        {"so does one in SS3", "O\x7f", ".!"},
        {"ESC and another byte drop one more", "xy", ".x"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decode(row.bytes), row.answers);
    }
}

TEST(EscapeKeysTest, IsIdleBetweenSequences) {
    EscapeKeys keys;
    EXPECT_FALSE(keys.active());
    EXPECT_EQ(keys.feed('A'), EscapeKey::Broken);
    keys.start();
    EXPECT_TRUE(keys.active());
    EXPECT_EQ(keys.feed('['), EscapeKey::Pending);
    EXPECT_EQ(keys.feed('3'), EscapeKey::Pending);
    EXPECT_EQ(keys.feed('~'), EscapeKey::Delete);
    EXPECT_FALSE(keys.active());
    // A new sequence starts with no parameters left over.
    keys.start();
    EXPECT_EQ(keys.feed('['), EscapeKey::Pending);
    EXPECT_EQ(keys.feed('H'), EscapeKey::Home);
}

}  // namespace
