// Tests of the pointer collection and the dictionary.
#include "base/collect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Items are C strings; keys compare with strcmp.
class StringCollection : public TCollection {
public:
    StringCollection(bool isSorted, bool allowDuplicates) : TCollection(10, 5) {
        sorted = isSorted;
        duplicates = allowDuplicates;
    }
    int Compare(void* a, void* b) override {
        return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
    }
    void FreeItem(void* item) override { freed.push_back(static_cast<const char*>(item)); }

    std::string joined() {
        std::string s;
        for (int i = 0; i < count; ++i) s += static_cast<const char*>(items[i]);
        return s;
    }
    std::vector<std::string> freed;
};

char A[] = "a", B[] = "b", C[] = "c", D[] = "d", B2[] = "b";

TEST(TCollection, UnsortedInsertPositions) {
    StringCollection c(false, false);
    const struct {
        int at;
        char* item;
        int result;
        const char* after;
    } rows[] = {{0, B, 0, "b"},     {0, A, 0, "ab"},     {2, D, 2, "abd"},  {2, C, 2, "abcd"},
                {5, D, -1, "abcd"}, {-1, D, -1, "abcd"}, {4, A, 4, "abcda"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.at);
        EXPECT_EQ(c.InsertAt(r.at, r.item), r.result);
        EXPECT_EQ(c.joined(), r.after);
    }
}

TEST(TCollection, SortedRefusesDuplicatesUnlessAllowed) {
    StringCollection unique(true, false);
    EXPECT_EQ(unique.Insert(C), 0);
    EXPECT_EQ(unique.Insert(A), 0);
    EXPECT_EQ(unique.Insert(B), 1);
    EXPECT_EQ(unique.Insert(B2), -1);
    EXPECT_EQ(unique.count, 3);
    int i = -1;
    EXPECT_TRUE(unique.Search(B2, i));
    EXPECT_EQ(i, 1);
    EXPECT_FALSE(unique.Search(D, i));
    EXPECT_EQ(i, 3);

    StringCollection dup(true, true);
    dup.Insert(A);
    dup.Insert(B);
    dup.Insert(C);
    EXPECT_EQ(dup.Insert(B2), 1);
    EXPECT_EQ(dup.items[1], B2);  // in front of the equal item
    EXPECT_EQ(dup.items[2], B);
}

TEST(TCollection, GrowthByDeltaOrDoubling) {
    const struct {
        int delta;
        int limitAfter11;
    } rows[] = {{5, 15}, {0, 20}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.delta);
        TCollection c(10, r.delta);
        for (int i = 0; i < 11; ++i) c.Insert(A);
        EXPECT_EQ(c.limit, r.limitAfter11);
        EXPECT_EQ(c.count, 11);
    }
}

TEST(TCollection, DeleteFreeAndAt) {
    StringCollection c(false, false);
    c.Insert(A);
    c.Insert(B);
    c.Insert(C);
    c.Delete(3);
    c.Delete(-1);
    EXPECT_EQ(c.joined(), "abc");
    c.Delete(2);
    EXPECT_EQ(c.joined(), "ab");
    c.Insert(C);
    c.Free(1);
    EXPECT_EQ(c.freed, std::vector<std::string>{"b"});
    EXPECT_EQ(c.joined(), "ac");
    c.Free(-1);
    c.Free(2);
    EXPECT_EQ(c.freed.size(), 1u);
    EXPECT_EQ(c.At(2), nullptr);
    EXPECT_EQ(c.At(-1), nullptr);
    ASSERT_NE(c.At(1), nullptr);
    EXPECT_EQ(*c.At(1), C);
    EXPECT_EQ(c.IndexOf(C), 1);
    EXPECT_EQ(c.IndexOf(D), -1);
    c.Insert(D);
    c.DeleteFrom(1);
    EXPECT_EQ(c.joined(), "a");
    c.FreeAll();
    EXPECT_EQ(c.count, 0);
    EXPECT_EQ(c.freed.size(), 2u);
}

TEST(TCollection, SortRanges) {
    const struct {
        const char* input;
        int l;
        int r;
        const char* sorted;
    } rows[] = {{"dcba", 0, 3, "abcd"}, {"dcba", 1, 2, "dbca"},
                {"bbbb", 0, 3, "bbbb"}, {"ba", 1, 1, "ba"},
                {"", 0, -1, ""},        {"zyxwvutsrqponm", 0, 13, "mnopqrstuvwxyz"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        StringCollection c(false, false);
        std::vector<std::string> store;
        for (const char* p = row.input; *p; ++p) store.emplace_back(1, *p);
        for (std::string& s : store) c.Insert(s.data());
        c.Sort(row.l, row.r, false);
        EXPECT_EQ(c.joined(), row.sorted);
    }
}

TEST(TCollection, SortLargeRangeOfManyEqualKeys) {
    StringCollection c(false, false);
    std::vector<std::string> store(3000);
    for (size_t i = 0; i < store.size(); ++i)
        store[i] = std::string(1, static_cast<char>('a' + i % 3));
    for (std::string& s : store) c.Insert(s.data());
    c.Sort(0, c.count - 1, false);
    for (int i = 1; i < c.count; ++i)
        ASSERT_LE(std::strcmp(static_cast<char*>(c.items[i - 1]), static_cast<char*>(c.items[i])),
                  0);
}

// Items whose comparison knows no order answer the same sign whatever the
// two items, themselves included (a table column of values that are
// neither equal nor ordered). Once the scans ran past the ends of the
// sorted range: off the list, or into the items around the range.
class UnorderedCollection : public StringCollection {
public:
    explicit UnorderedCollection(int answer) : StringCollection(false, false), answer_(answer) {}
    int Compare(void*, void*) override { return answer_; }

private:
    int answer_;
};

TEST(TCollection, SortWithoutAnOrderStaysInItsRange) {
    for (int answer : {1, -1}) {
        SCOPED_TRACE(answer);
        UnorderedCollection c(answer);
        std::vector<std::string> store;
        for (char ch = 'a'; ch <= 'j'; ++ch) store.emplace_back(1, ch);
        for (std::string& s : store) c.Insert(s.data());
        ASSERT_EQ(c.count, 10);
        c.Sort(1, 8, false);
        const std::string after = c.joined();
        EXPECT_EQ(after.front(), 'a');
        EXPECT_EQ(after.back(), 'j');
        std::string middle = after.substr(1, 8);
        std::sort(middle.begin(), middle.end());
        EXPECT_EQ(middle, "bcdefghi");
    }
}

int va = 1, vb = 2, vc = 3;

TEST(TDictionary, DeleteRenumbers) {
    for (bool byKey : {true, false}) {
        SCOPED_TRACE(byKey);
        TDictionary d;
        EXPECT_EQ(d.Add(&va, "a"), 0);
        EXPECT_EQ(d.Add(&vb, "b"), 1);
        EXPECT_EQ(d.Add(&vc, "c"), 2);
        if (byKey)
            d.Delete("a");
        else
            d.Delete(0);
        EXPECT_EQ(d.count, 2);
        EXPECT_EQ(d.entry(0)->position, 0);
        EXPECT_EQ(d.entry(1)->position, 1);
        EXPECT_EQ(d.KeyIndex("c"), 1);
        EXPECT_EQ(d.at("a"), nullptr);
        EXPECT_EQ(d.ValueAt("b"), &vb);
    }
}

TEST(TDictionary, InsertInTheMiddleRenumbers) {
    TDictionary d;
    d.Add(&va, "a");
    d.Add(&vc, "c");
    EXPECT_EQ(d.Add(&vb, "b", 1), 1);
    EXPECT_EQ(d.KeyIndex("c"), 2);
    EXPECT_STREQ(d.KeyAt(1), "b");
    EXPECT_EQ(d.Add(&vb, "x", 9), -1);
    EXPECT_EQ(d.count, 3);
    EXPECT_EQ(d.at("x"), nullptr);  // a refused entry is not indexed
}

TEST(TDictionary, EmptyKeysAndSameKeys) {
    TDictionary d;
    d.Add(&va, "");
    d.Add(&vb, nullptr);
    EXPECT_EQ(d.count, 2);
    EXPECT_EQ(d.at(""), nullptr);
    EXPECT_EQ(d.ValueAt(0), &va);
    EXPECT_STREQ(d.KeyAt(1), "");
    d.Add(&va, "k");
    d.Add(&vb, "k");
    EXPECT_EQ(d.count, 4);
    EXPECT_EQ(d.ValueAt("k"), &vb);
    EXPECT_STREQ(d.KeyAt(-1), "");
    EXPECT_STREQ(d.KeyAt(d.count), "");
    d.setValueAt(0, &vc);
    EXPECT_EQ(d.ValueAt(0), &vc);
}

// An entry renamed to no name reads as "" and is found by no key; named
// again, it is found by its new key only.
TEST(TDictionary, RekeyToNoNameAndBack) {
    TDictionary d;
    d.Add(&va, "a");
    d.Add(&vb, "b");
    d.rekey(0, "");
    EXPECT_STREQ(d.KeyAt(0), "");
    EXPECT_EQ(d.at("a"), nullptr);
    EXPECT_EQ(d.at(""), nullptr);
    d.rekey(1, nullptr);
    EXPECT_STREQ(d.KeyAt(1), "");
    d.rekey(0, "c");
    EXPECT_STREQ(d.KeyAt(0), "c");
    EXPECT_EQ(d.ValueAt("c"), &va);
    EXPECT_EQ(d.KeyIndex("c"), 0);
    EXPECT_EQ(d.at("b"), nullptr);
}

// Deleting an entry whose key a later entry has taken over keeps the later
// entry reachable.
TEST(TDictionary, DeletingAnOverriddenEntryKeepsTheNewOne) {
    TDictionary d;
    d.Add(&va, "k");
    d.Add(&vb, "k");
    d.Delete(0);
    ASSERT_NE(d.at("k"), nullptr);
    EXPECT_EQ(d.at("k")->value, &vb);
    EXPECT_EQ(d.KeyIndex("k"), 0);
}

// A key given as a string is shared by the entry and finds it as its C
// text would; a key holding a zero byte names the entry of the text before it.
TEST(TDictionary, SharedKeysFindAsTheirText) {
    TDictionary d;
    const VunString key("name");
    EXPECT_EQ(d.addShared(&va, key), 0);
    EXPECT_EQ(d.entry(0)->key.cs(), key.cs());
    EXPECT_EQ(d.KeyIndex(key), 0);
    EXPECT_EQ(d.KeyIndex("name"), 0);
    EXPECT_EQ(d.at(VunString("name")), d.at("name"));
    EXPECT_EQ(d.KeyIndex(VunString("name\0x", 6)), 0);
    EXPECT_EQ(d.KeyIndex(VunString("nam")), -1);
    EXPECT_EQ(d.at(VunString("")), nullptr);
    EXPECT_EQ(d.at(VunString()), nullptr);
    // An empty key files the entry without a name; a refused place adds none.
    EXPECT_EQ(d.addShared(&vb, VunString("")), 1);
    EXPECT_EQ(d.addShared(&vc, key, 5), -1);
    EXPECT_EQ(d.count, 2);
}

TEST(TDictionary, ManyEntriesGrowByDoubling) {
    TDictionary d;
    EXPECT_EQ(d.limit, 10);
    std::vector<std::string> keys;
    for (int i = 0; i < 45; ++i) keys.push_back("k" + std::to_string(i));
    for (const std::string& k : keys) d.Add(&va, k.c_str());
    EXPECT_EQ(d.limit, 80);
    for (int i = 0; i < 45; ++i) ASSERT_EQ(d.KeyIndex(keys[i].c_str()), i);
    d.DeleteAll();
    EXPECT_EQ(d.count, 0);
    EXPECT_EQ(d.at("k3"), nullptr);
}

// Freeing a dictionary position drops the entry and its index node; the
// dictionary never frees the values.
TEST(TDictionary, FreeAndDestructionLeaveValuesAlone) {
    int values[3] = {7, 8, 9};
    {
        TDictionary d;
        d.Add(&values[0], "a");
        d.Add(&values[1], "b");
        d.Add(&values[2], "c");
        d.Free(1);
        EXPECT_EQ(d.at("b"), nullptr);
        EXPECT_EQ(d.KeyIndex("c"), 1);
        int visited = 0;
        static int* seen;
        seen = &visited;
        d.ForEach([](void* item) { *seen += static_cast<TDictItem*>(item)->position + 1; });
        EXPECT_EQ(visited, 3);
    }
    EXPECT_EQ(values[0], 7);
    EXPECT_EQ(values[1], 8);
    EXPECT_EQ(values[2], 9);
}

// A dictionary checked against a list of its keys in order through a fixed
// run of additions at any place, deletions by place and by key and
// renamings, at sizes below, at and past the point where the name index is
// made: every key finds its entry's position, every key that went finds
// nothing. The index's deletions shift later entries of a probe run back;
// a fault there loses keys that this catches.
TEST(TDictionary, KeysFindTheirEntriesAcrossTheIndexThreshold) {
    const int sizes[] = {3, TDictionary::kIndexThreshold, TDictionary::kIndexThreshold + 1, 60,
                         3000};
    for (int size : sizes) {
        SCOPED_TRACE(size);
        TDictionary d;
        std::vector<std::string> model;  // keys in order, "" for unnamed
        std::vector<std::string> gone;
        std::mt19937 random(static_cast<unsigned>(size));
        int next = 0;
        auto fresh = [&next] { return "k" + std::to_string(next++); };
        auto check = [&] {
            ASSERT_EQ(d.count, static_cast<int>(model.size()));
            for (int i = 0; i < d.count; ++i) {
                ASSERT_STREQ(d.KeyAt(i), model[i].c_str());
                ASSERT_EQ(d.entry(i)->position, i);
                if (!model[i].empty()) {
                    ASSERT_EQ(d.KeyIndex(model[i].c_str()), i) << model[i];
                }
            }
            for (const std::string& k : gone) ASSERT_EQ(d.at(k.c_str()), nullptr) << k;
        };
        for (int i = 0; i < size; ++i) {
            const std::string key = i % 7 == 3 ? "" : fresh();
            const int at = static_cast<int>(random() % (model.size() + 1));
            ASSERT_EQ(d.Add(&va, key.c_str(), at), at);
            model.insert(model.begin() + at, key);
        }
        check();
        for (int round = 0; round < size && !model.empty(); ++round) {
            const int i = static_cast<int>(random() % model.size());
            switch (random() % 3) {
            case 0:
                if (!model[i].empty()) gone.push_back(model[i]);
                d.Delete(i);
                model.erase(model.begin() + i);
                break;
            case 1:
                if (model[i].empty()) continue;
                gone.push_back(model[i]);
                d.Delete(model[i].c_str());
                model.erase(model.begin() + i);
                break;
            default: {
                if (!model[i].empty()) gone.push_back(model[i]);
                const std::string key = round % 5 == 0 ? "" : fresh();
                d.rekey(i, key.c_str());
                model[i] = key;
            }
            }
            if (round % 97 == 0) check();
        }
        check();
        EXPECT_EQ(d.hasNameIndex(), size > TDictionary::kIndexThreshold);
    }
}

// Past the threshold a repeated key finds the entry filed under it last, as
// a scan finds the last one below it; deleting that entry, or renaming it,
// leaves the earlier one where it was.
TEST(TDictionary, RepeatedKeysFindTheLastEntryOnBothSidesOfTheThreshold) {
    for (int others : {0, TDictionary::kIndexThreshold + 4}) {
        SCOPED_TRACE(others);
        TDictionary d;
        std::vector<std::string> keys;
        for (int i = 0; i < others; ++i) keys.push_back("o" + std::to_string(i));
        for (const std::string& k : keys) d.Add(&vc, k.c_str());
        d.Add(&va, "k");
        d.Add(&vb, "k");
        EXPECT_EQ(d.ValueAt("k"), &vb);
        EXPECT_EQ(d.KeyIndex("k"), others + 1);
        d.rekey(others, "j");
        EXPECT_EQ(d.ValueAt("j"), &va);
        EXPECT_EQ(d.ValueAt("k"), &vb);
        for (int i = 0; i < others; ++i) ASSERT_EQ(d.KeyIndex(keys[i].c_str()), i);
    }
}

TEST(TDictionaryDeath, ValueAtOutOfRange) {
    TDictionary d;
    EXPECT_DEATH(d.ValueAt(0),
                 "Failed: \"i >= 0 && i < count\"\\(collect\\.cpp:[0-9]+ in ValueAt\\)");
}

}  // namespace
