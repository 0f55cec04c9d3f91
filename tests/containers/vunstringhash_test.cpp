/*
 * Exercises a hash table from strings to values, in which each key selects a bucket and entries
 * with the same bucket are told apart by comparing keys. Most tests go through add() and find();
 * find_h() also exposes the bucket and the position within it, which pins down the hash function
 * itself. The bucket count can be changed by init() without moving the entries, so whether a key
 * is found depends on the count in force when it was added. Further tests cover repeated keys,
 * null and empty keys, copies, and tables with no buckets.
 */
#include "containers/vunstringhash.h"

#include <gtest/gtest.h>

#include <string>

#include "failed_check_pattern.h"
#include "vunstring_str.h"

namespace {

// Gives the bucket by adding the key and asking find_h() where it went. The hash must be fresh:
// with another entry already in that bucket the index would not be 0.
int bucketOf(VunStringHash<int>& hash, const VunString& key) {
    EXPECT_TRUE(hash.add(key, 0, false));
    int bucket = -1;
    int index = -1;
    EXPECT_TRUE(hash.find_h(key, &bucket, &index));
    EXPECT_EQ(index, 0);
    return bucket;
}

}  // namespace

TEST(VunStringHash, BucketOfKeys) {
    // The hash is reduced by the bucket count after every character. For "ab" with 10 buckets, 97
    // % 10 = 7, then (7 * 37 + 98) % 10 = 357 % 10 = 7, the same bucket as "a". Bytes above 127
    // enter as negative chars.
    struct Row {
        VunString key;
        int bucket;
    } rows[] = {
        {"ab", 7},       {"\xE9", 3},  // 0 * 37 - 23 wraps to 2^32 - 23
        {"a", 7},        {"", 0},     {VunString(), 0},
        {"\xFF\xFF", 4},  // -1 wraps to 2^32 - 1 (bucket 5), then 5 * 37 - 1 = 184
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(str(r.key));
        VunStringHash<int> hash(10);
        EXPECT_EQ(bucketOf(hash, r.key), r.bucket);
    }
}

TEST(VunStringHash, UniqueAndRepeatedKeys) {
    VunStringHash<int> unique(10);
    EXPECT_TRUE(unique.add("a", 1, true));
    EXPECT_FALSE(unique.add("a", 2, true));
    // count is the number of stored entries, so the refused add leaves it at 1; below, two entries
    // under one key count as 2.
    EXPECT_EQ(unique.count, 1);
    int value = 0;
    EXPECT_TRUE(unique.find("a", &value));
    EXPECT_EQ(value, 1);

    VunStringHash<int> repeated(10);
    EXPECT_TRUE(repeated.add("a", 1, false));
    EXPECT_TRUE(repeated.add("a", 2, false));
    EXPECT_EQ(repeated.count, 2);
    EXPECT_TRUE(repeated.find("a", &value));
    // Repeated keys are kept in the order they were added, and find() returns the first.
    EXPECT_EQ(value, 1);
    // The flag belongs to the call, not to the table: a unique add is refused even when the
    // existing entries were added without it.
    EXPECT_FALSE(repeated.add("a", 3, true));
}

TEST(VunStringHash, NullKeyAndEmptyKeyDiffer) {
    VunStringHash<int> hash(10);
    hash.add("", 1, true);
    // Both keys fall into bucket 0, so only the key comparison can separate them. A null value
    // pointer asks just whether the key exists.
    EXPECT_FALSE(hash.find(VunString(), nullptr));
    VunStringHash<int> other(10);
    other.add(VunString(), 2, true);
    EXPECT_FALSE(other.find("", nullptr));
    EXPECT_TRUE(other.find(VunString(), nullptr));
    EXPECT_TRUE(other.add("", 3, true));  // a different key
    int value = 0;
    EXPECT_TRUE(other.find("", &value));
    EXPECT_EQ(value, 3);
}

TEST(VunStringHash, KeysCompareWholeBytes) {
    VunStringHash<int> hash(1);  // one bucket: every key meets every other
    // A comparison that stopped at the zero byte would take these three bytes for "a", and the
    // following unique add would be refused.
    const char bytes[] = {'a', '\0', 'b'};
    hash.add(VunString(bytes, 3), 1, true);
    hash.add("a", 2, true);
    hash.add("ab", 3, true);
    struct Row {
        VunString key;
        int value;
    } rows[] = {{VunString(bytes, 3), 1}, {"a", 2}, {"ab", 3}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        int value = 0;
        EXPECT_TRUE(hash.find(r.key, &value));
        EXPECT_EQ(value, r.value);
    }
    EXPECT_FALSE(hash.find("b", nullptr));
    EXPECT_FALSE(hash.find(VunString(bytes, 2), nullptr));
}

TEST(VunStringHash, FindHelper) {
    VunStringHash<int> hash(10);
    hash.add("ab", 1, false);
    hash.add("ab", 2, false);
    int bucket = -5;
    int index = -5;
    EXPECT_FALSE(hash.find_h("ba", &bucket, &index));  // "ba": (98 * 37 + 97) % 10 = 3
    // A miss still reports the bucket where the key would belong; only the index says that nothing
    // was found.
    EXPECT_EQ(bucket, 3);
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(hash.find_h("ab", nullptr, &index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(hash.find_h("ab", nullptr, nullptr));
    EXPECT_TRUE(hash.find("ab", nullptr));
}

TEST(VunStringHash, ClearKeepsTheBuckets) {
    VunStringHash<int> hash(10);
    for (const char* k : {"a", "b", "c"}) hash.add(k, 1, true);
    hash.clear();
    EXPECT_EQ(hash.count, 0);
    EXPECT_EQ(hash.nHash(), 10);
    for (const char* k : {"a", "b", "c"}) EXPECT_FALSE(hash.find(k, nullptr)) << k;
    EXPECT_TRUE(hash.add("a", 1, true));
}

TEST(VunStringHash, InitKeepsEntriesWhereTheyAre) {
    VunStringHash<int> hash(10);
    hash.add("ab", 5, true);
    hash.init(10);  // the same count changes nothing
    EXPECT_EQ(hash.nHash(), 10);
    EXPECT_TRUE(hash.find("ab", nullptr));
    hash.init(100);  // "ab" now hashes to 87 but its entry is still in bucket 7
    EXPECT_EQ(hash.nHash(), 100);
    EXPECT_FALSE(hash.find("ab", nullptr));
    // With 10 buckets again, "ab" hashes to 7 once more and meets the entry that stayed there.
    hash.init(10);
    EXPECT_TRUE(hash.find("ab", nullptr));
    hash.clear();
    EXPECT_FALSE(hash.find("ab", nullptr));
}

TEST(VunStringHash, PutReplacesTheFirstEntryOrAdds) {
    VunStringHash<int> hash(10);
    EXPECT_TRUE(hash.put("a", 1));
    EXPECT_TRUE(hash.put("b", 2));
    EXPECT_TRUE(hash.put("a", 3));
    // put() returns true both for adding and for replacing, so the count shows that the second "a"
    // replaced the first.
    EXPECT_EQ(hash.count, 2);
    int value = 0;
    EXPECT_TRUE(hash.find("a", &value));
    EXPECT_EQ(value, 3);
    // Copies keep their own values.
    VunStringHash<int> copy(hash);
    EXPECT_TRUE(copy.put("b", 5));
    EXPECT_TRUE(hash.find("b", &value));
    EXPECT_EQ(value, 2);
    VunStringHash<int> none(10);
    none.init(0);
    EXPECT_FALSE(none.put("a", 1));
}

TEST(VunStringHash, ZeroBucketsRefuseEverything) {
    VunStringHash<int> hash(10);
    hash.add("a", 1, true);
    hash.init(0);
    EXPECT_EQ(hash.nHash(), 0);
    EXPECT_FALSE(hash.add("b", 2, false));
    EXPECT_FALSE(hash.add("", 2, false));
    // The old entry is still counted although no lookup can reach it while there are no buckets.
    EXPECT_EQ(hash.count, 1);
    int bucket = -5;
    EXPECT_FALSE(hash.find_h("a", &bucket, nullptr));
    EXPECT_EQ(bucket, -5);  // nothing set
    EXPECT_FALSE(hash.find("a", nullptr));
}

TEST(VunStringHash, StringValuesAreCopiedInAndOut) {
    VunStringHash<VunString> hash(100);
    VunString value = "v1";
    EXPECT_TRUE(hash.add("name", value, true));
    value = "changed";
    VunString out;
    EXPECT_TRUE(hash.find("name", &out));
    EXPECT_EQ(str(out), "v1");
    EXPECT_FALSE(hash.find("other", &out));
    EXPECT_EQ(str(out), "v1");  // untouched when absent
}

TEST(VunStringHash, CopiesAreIndependent) {
    VunStringHash<int> a(4);
    a.add("x", 1, true);
    VunStringHash<int> b = a;
    b.add("y", 2, true);
    a.add("x", 3, false);
    EXPECT_FALSE(a.find("y", nullptr));
    // The copy holds "x" and its own "y"; the second "x" added to the source afterwards does not
    // show up here.
    EXPECT_EQ(b.count, 2);
    int bucket = 0;
    int index = -1;
    EXPECT_TRUE(b.find_h("x", &bucket, &index));
    VunStringHash<int> c = b;
    c.clear();
    EXPECT_TRUE(b.find("x", nullptr));
}

TEST(VunStringHash, ManyKeys) {
    // 5000 keys in 100 buckets average 50 entries each, so this covers buckets that have to grow
    // and searches among many colliding keys.
    VunStringHash<int> hash(100);
    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE(hash.add(VunString(std::to_string(i).c_str()), i, true));
    EXPECT_EQ(hash.count, 5000);
    for (int i = 0; i < 5000; ++i) {
        int value = -1;
        ASSERT_TRUE(hash.find(VunString(std::to_string(i).c_str()), &value));
        EXPECT_EQ(value, i);
    }
    EXPECT_FALSE(hash.find("5000", nullptr));
}

TEST(VunStringHashDeathTest, BadBucketCounts) {
    EXPECT_DEATH(VunStringHash<int>(0), failedCheck("M > 0", "VunStringHash"));
    EXPECT_DEATH(VunStringHash<int>(-3), failedCheck("M > 0", "VunStringHash"));
    VunStringHash<int> hash(10);
    // Zero is refused by the constructor but accepted by init(), which rejects only negative
    // counts.
    EXPECT_DEATH(hash.init(-1), failedCheck("M >= 0", "init"));
}
