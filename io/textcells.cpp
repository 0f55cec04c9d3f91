// The shared texts of a string column being read (see textcells.h).
#include "io/textcells.h"

#include <cstring>

namespace {

// Longer texts are seldom repeated cell for cell; they are copied as they
// come, without a look-up.
constexpr int kMaxKeptBytes = 64;
// The store starts with this many slots and doubles up to the most, kept
// at most half full: up to 32768 texts in two megabytes of slots.
constexpr size_t kFirstSlots = 256;
constexpr size_t kMostSlots = size_t{1} << 16;
// Every stretch of this many cells, the store is judged: unless at least
// a quarter of them shared a kept text, it is switched off for the rest of
// the column.
constexpr long kStretch = 1 << 16;

uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

// The first 16 bytes of `size` at `data`, zero-padded, as two words.
void headOf(const char* data, int size, uint64_t head[2]) {
    head[0] = head[1] = 0;
    std::memcpy(head, data, static_cast<size_t>(size < 16 ? size : 16));
}

uint32_t hashOf(const char* data, int size, const uint64_t head[2]) {
    uint64_t h = mix(head[0] ^ (static_cast<uint64_t>(size) << 56)) ^ head[1];
    for (int at = 16; at < size; at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, data + at, static_cast<size_t>(size - at < 8 ? size - at : 8));
        h = mix(h) ^ word;
    }
    return static_cast<uint32_t>(mix(h));
}

}  // namespace

bool TextCells::Slot::holds(const char* data, int size, uint32_t h, const uint64_t key[2]) const {
    if (hash != h || length != size || head[0] != key[0] || head[1] != key[1]) return false;
    return size <= 16 ||
           std::memcmp(text.cs() + 16, data + 16, static_cast<size_t>(size - 16)) == 0;
}

VunString TextCells::cell(const char* data, int size) {
    if (!on_) return VunString(data, size);
    ++looked_;
    if (looked_ % kStretch == 0) judge();
    if (size > kMaxKeptBytes || !on_) return VunString(data, size);
    if (slots_.empty()) slots_.resize(kFirstSlots);
    uint64_t head[2];
    headOf(data, size, head);
    const uint32_t hash = hashOf(data, size, head);
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    for (; !slots_[i].text.isNull(); i = (i + 1) & mask) {
        if (slots_[i].holds(data, size, hash, head)) {
            ++shared_;
            return slots_[i].text;
        }
    }
    VunString made(data, size);
    if (2 * (kept_ + 1) > slots_.size()) {
        // A full store keeps what it has and still shares it.
        if (slots_.size() == kMostSlots) return made;
        rehash(2 * slots_.size());
        i = freeSlot(hash);
    }
    Slot& slot = slots_[i];
    slot.text = made;
    slot.hash = hash;
    slot.length = size;
    slot.head[0] = head[0];
    slot.head[1] = head[1];
    ++kept_;
    return made;
}

size_t TextCells::freeSlot(uint32_t hash) const {
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (!slots_[i].text.isNull()) i = (i + 1) & mask;
    return i;
}

void TextCells::rehash(size_t slotCount) {
    std::vector<Slot> old(slotCount);
    old.swap(slots_);
    for (Slot& slot : old) {
        if (slot.text.isNull()) continue;
        slots_[freeSlot(slot.hash)] = std::move(slot);
    }
}

void TextCells::judge() {
    const long stretchShared = shared_ - sharedBefore_;
    sharedBefore_ = shared_;
    if (stretchShared * 4 >= kStretch) return;
    on_ = false;
    std::vector<Slot>().swap(slots_);
    kept_ = 0;
}

void TextCells::settleNumber(int row, NumberForm form, const char* data, int size) {
    switch (rule_) {
    case NumberRule::None:
        if (form.fixed >= 0) {
            fixed_ = form.fixed;
            rule_ = form.shortest ? NumberRule::Open : NumberRule::Fixed;
            return;
        }
        rule_ = NumberRule::Shortest;
        break;
    case NumberRule::Open:
        if (form.fixed == fixed_) {
            rule_ = NumberRule::Fixed;
            return;
        }
        if (form.shortest) {
            rule_ = NumberRule::Shortest;
            return;
        }
        break;
    default: break;
    }
    if (!form.shortest || rule_ != NumberRule::Shortest) keepNumberText(row, data, size);
}

void TextCells::keepNumberText(int row, const char* data, int size) {
    if (!numberRows_.empty() && row <= numberRows_.back()) return;  // kept already
    numberBytes_.append(data, static_cast<size_t>(size));
    numberRows_.push_back(row);
    numberEnds_.push_back(numberBytes_.size());
}

VunString TextCells::numberText(size_t j) const {
    const size_t from = j == 0 ? 0 : numberEnds_[j - 1];
    return VunString(numberBytes_.data() + from, static_cast<int>(numberEnds_[j] - from));
}

void TextCells::dropNumberTexts() {
    std::string().swap(numberBytes_);
    std::vector<int>().swap(numberRows_);
    std::vector<size_t>().swap(numberEnds_);
    rule_ = NumberRule::None;
    fixed_ = -1;
}
