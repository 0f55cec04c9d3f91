// VunStringHash<V>: the string-keyed hash table. A fixed number of buckets
// chosen when it is made, each a vector of entries; entries are found by
// comparing whole keys. It never grows or rehashes by itself, and it holds a
// key several times unless the caller asks for unique keys.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/debug_env.h"
#include "base/vunstring.h"
#include "containers/ugvector.h"

// One entry of the hash: the key, then the value. A new entry has the null
// key and V() (0 for numbers). Copies assign the key, then the value.
template <class V>
struct StringHashItem {
    VunString key;
    V value{};

    StringHashItem() = default;
    StringHashItem(const VunString& k, const V& v) : key(k), value(v) {}
};

template <class V>
class VunStringHash {
public:
    using Item = StringHashItem<V>;
    using Bucket = GVector<Item>;

private:
    GVector<Bucket> buckets;  // a bucket without entries is a null vector
    int mult;                 // the hash multiplier

public:
    // Entries added since the last clear(); read by users.
    int count;

    // `M` buckets, all empty (null vectors). `M` must be above 0.
    explicit VunStringHash(int M) : mult(37), count(0) {
        VUN_CHECK(M > 0);
        buckets = GVector<Bucket>(M);
    }

    // Sets the number of buckets to `M` (not negative). Entries stay in the
    // buckets they were added to, so after a change the hash must be cleared
    // before use.
    void init(int M) {
        VUN_CHECK(M >= 0);
        if (buckets.isNull()) buckets.qCreate_h(M);
        if (M == nHash()) return;
        buckets.resize(M);
    }

    // Drops every entry; the number of buckets stays.
    void clear() {
        count = 0;
        buckets.setAll(Bucket());
    }

    // Appends the entry (`key`, `value`) to the key's bucket and returns
    // true; with `unique`, a key already present is refused (false, nothing
    // changed). A hash without buckets refuses every key.
    bool add(const VunString& key, const V& value, bool unique) {
        if (nHash() == 0) return false;
        const int h = bucketOf(key);
        Bucket& bucket = buckets.refAt(h);
        if (unique && indexIn(bucket, key) >= 0) return false;
        bucket.append(Item(key, value));
        ++count;
        return true;
    }

    // Gives the first entry of `key` the value `value`, or appends the entry
    // when the key is absent. False, nothing changed, for a hash without
    // buckets.
    bool put(const VunString& key, const V& value) {
        int h = 0;
        int i = -1;
        if (nHash() == 0) return false;
        if (!find_h(key, &h, &i)) return add(key, value, false);
        buckets.refAt(h).refAt(i).value = value;
        return true;
    }

    // True when `key` is present; the value of its first entry goes to
    // `*value` when `value` is not null.
    bool find(const VunString& key, V* value) const {
        int h = 0;
        int i = -1;
        if (!find_h(key, &h, &i)) return false;
        if (value != nullptr) *value = buckets[h][i].value;
        return true;
    }

    // The lookup behind find: the key's bucket and the position of its first
    // entry there (-1 when absent), each stored when its pointer is not null.
    // False at once, setting nothing, for a hash without buckets.
    bool find_h(const VunString& key, int* bucket, int* index) const {
        if (nHash() == 0) return false;
        const int h = bucketOf(key);
        const int i = indexIn(buckets[h], key);
        if (bucket != nullptr) *bucket = h;
        if (index != nullptr) *index = i;
        return i >= 0;
    }

    int nHash() const { return buckets.size(); }

private:
    // h := (h * mult + byte) mod nHash() for each byte taken as signed,
    // wrapping as an unsigned 32-bit number before the remainder.
    int bucketOf(const VunString& key) const {
        const uint32_t n = static_cast<uint32_t>(nHash());
        const uint32_t m = static_cast<uint32_t>(mult);
        const char* bytes = key.cs();
        uint32_t h = 0;
        for (int i = 0, len = key.length(); i < len; ++i)
            h = (h * m + static_cast<uint32_t>(static_cast<signed char>(bytes[i]))) % n;
        return static_cast<int>(h);
    }

    // Null keys equal only null keys; others need equal lengths and bytes.
    static bool sameKey(const VunString& a, const VunString& b) {
        const int len = a.length();
        return len == b.length() && a.isNull() == b.isNull() &&
               std::memcmp(a.cs(), b.cs(), static_cast<size_t>(len)) == 0;
    }

    // Position of the first entry of `key` in `bucket`, or -1.
    static int indexIn(const Bucket& bucket, const VunString& key) {
        const Item* items = bucket.getData();
        for (int i = 0, n = bucket.size(); i < n; ++i)
            if (sameKey(items[i].key, key)) return i;
        return -1;
    }
};
