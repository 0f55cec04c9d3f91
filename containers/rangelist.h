// RangeList<T>: a set of integers written as sorted points and ranges, the
// first possibly open to the left and the last open to the right; its text
// form is "1:5,8,10:" (1 to 5, 8, and everything from 10 upwards).
//
// Representation: the N end points in non-decreasing order (`pts_`) and one
// bit per gap between them (`gaps_`, N + 1 bits): gap 0 lies below the first
// point, gap i between points i - 1 and i, gap N above the last; a set bit
// means the gap belongs to the set. Every point belongs to it. An isolated
// point has both neighbouring gaps clear, a closed range a:b is two points
// with the gap between them set (a = b allowed: 10:10 differs from 10), the
// open ends are bits 0 and N, and with N = 0 the one bit tells the empty
// list from the full one (":"). The operations here never leave two
// neighbouring bits set.
//
// A segment is known by its end index: an isolated point by its own index,
// a closed range by the index of its right end, the left-open segment by 0
// and the right-open one by N. RangeListIterator walks the segments that have
// an end point within a window.
//
// Also here: counts and membership, the text form with its lenient reader,
// and the binary form (the points as a vector of 4-byte integers, then the
// gap bits as ceil((N + 1) / 8) bytes).
#pragma once

#include "base/debug_env.h"
#include "base/ubinstream.h"
#include "base/vunbitset.h"
#include "base/vunstring.h"
#include "containers/quantile.h"
#include "containers/uvector.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

template <class T>
class RangeListIterator;

template <class T>
class RangeList {
public:
    // The null, empty list: no point vector and one clear bit.
    RangeList() : gaps_(1, 0) {}
    RangeList(const RangeList&) = default;
    RangeList& operator=(const RangeList&) = default;
    ~RangeList() = default;

    static RangeList range(const T& p1, const T& p2) {
        RangeList l;
        l.addRange_h(p1, p2, true, 2, false, false);
        return l;
    }
    static RangeList point(const T& p) {
        RangeList l;
        l.addRange_h(p, p, true, 1, false, false);
        return l;
    }

    // The empty list; an existing point vector keeps its storage.
    void clear() {
        if (pts_.notNull()) pts_.uResize(0);
        gaps_ = VunBitSet(1, 0);
    }
    void nullify() {
        clear();
        pts_.destroy();
    }

    // ---- Adding: true when the list now holds the item; false when it was
    // refused (it overlaps what the list holds and `allowMerge` is false,
    // or is already contained), the list unchanged.

    bool addPoint(const T& p, bool allowMerge) {
        return addRange_h(p, p, allowMerge, 1, false, false);
    }
    bool addRange(const T& p1, const T& p2, bool allowMerge) {
        return addRange_h(p1, p2, allowMerge, 2, false, false);
    }
    // Everything up to `p`.
    bool addLeftOpenRange(const T& p, bool allowMerge) {
        return addRange_h(p, p, allowMerge, 1, true, false);
    }
    // Everything from `p`.
    bool addRightOpenRange(const T& p, bool allowMerge) {
        return addRange_h(p, p, allowMerge, 1, false, true);
    }
    bool addFullOpenRange(bool allowMerge) {
        if (!allowMerge && (nData() > 0 || isFullOpen())) return false;
        if (allowMerge) pts_.uResize(0);
        gaps_ = VunBitSet(1, 1);
        return true;
    }
    // The merging insertion of the point p1 (npt 1), the range [p1, p2]
    // (npt 2), everything up to p1 (leftOpen) or everything from p1
    // (rightOpen).
    bool addRange_h(const T& p1, const T& p2, bool allowMerge, int npt, bool leftOpen,
                    bool rightOpen);

    // ---- Removing

    // Removes the closed segment (isolated point or closed range) whose end
    // index is `i`. The left end of a range is not an end index: a failed
    // check.
    virtual void removeRange(int i) {
        VUN_CHECK(!isLeftEnd(i));
        if (gap(i)) {
            removePoints(i - 1, 2);
            gaps_.remove(i - 1, 2);
        } else {
            removePoints(i, 1);
            gaps_.remove(i, 1);
        }
    }
    // Removes every value within [fr, to] that lies in a segment with an end
    // point within [fr, to]; a window inside a segment changes nothing.
    void removeInRange(const T& fr, const T& to);

    // ---- Building from parts, in order, unchecked

    void initBegin() {
        if (pts_.notNull()) pts_.uResize(0);
        if (!gaps_.isNull()) gaps_.resizeDataSafe(0, false);
    }
    void initBeginOpen(const T& p) {
        if (pts_.notNull()) pts_.uResize(0);
        gaps_ = VunBitSet(1, 1);
        pts_.append(p);
    }
    void initAppendPoint(const T& p) {
        pts_.append(p);
        appendGap(false);
    }
    void initAppendRange(const T& p1, const T& p2) {
        pts_.append(p1);
        pts_.append(p2);
        appendGap(false);
        appendGap(true);
    }
    void initEnd() { appendGap(false); }
    void initEndOpen(const T& p) {
        pts_.append(p);
        appendGap(false);
        appendGap(true);
    }

    // ---- Counts and tests

    int nData() const { return pts_.size(); }
    bool isNull() const { return pts_.isNull(); }
    bool isEmpty() const { return nData() == 0 && !gap(0); }
    bool isFullOpen() const { return nData() == 0 && gap(0); }
    bool isLeftOpen() const { return gap(0); }
    bool isRightOpen() const { return gap(nData()); }
    bool isOpen() const { return isLeftOpen() || isRightOpen(); }
    int nOpen() const { return nData() == 0 ? 2 * gap(0) : int(gap(0)) + int(gap(nData())); }
    int nSegm() const { return nData() - gaps_.bitWeight() + nOpen(); }
    bool isLeftEnd(int i) const { return !gap(i) && gap(i + 1); }
    bool isRightEnd(int i) const { return gap(i); }
    bool isSingleton(int i) const { return !gap(i) && !gap(i + 1); }
    bool contains(const T& x) const {
        const int n = nData();
        if (n == 0) return gap(0);
        const int e = countBelow(x);
        if (e == n) return gap(n);
        return pts_[e] == x || gap(e);
    }
    // Every point lies within [fr, to] (open ends not considered).
    bool isContainedInSegment(const T& fr, const T& to) const {
        return nData() == 0 || (fr <= pts_.first() && pts_.last() <= to);
    }
    // Whether some point lies within [fr, to]; *first and *last receive the
    // indexes of the first and last such point (first = last + 1 when none).
    bool pointsInRange_h(const T& fr, const T& to, int* first, int* last) const {
        const int n = nData();
        if (n == 0) return false;
        VUN_CHECK((fr<=to));
        const int f = pts_[0] >= fr ? 0 : countBelow(fr);
        const int c = to >= pts_[n - 1] ? n : countNotAbove(to);
        if (first) *first = f;
        if (last) *last = c - 1;
        return f < c;
    }
    // How many values the segments within the window hold at `step`.
    int capacity(const T& fr, const T& to, const T& step) const;
    // The lower and upper bounds, plus `offs`, of every segment within the
    // window (clipped to it); empty when no point lies in the window.
    NumVector<int> listFromTo(const T& fr, const T& to, const T& offs = T(0)) const;
    // `n` bits: bit v set for each value v in [0, n - 1] of a segment that
    // has a point within [0, n - 1].
    VunBitSet bitmask(int n) const;

    // Equal points (the null vector equals an empty one) and equal bits.
    bool operator==(const RangeList& o) const {
        if (nData() != o.nData() || !(gaps_ == o.gaps_)) return false;
        return std::equal(pts_.begin(), pts_.end(), o.pts_.begin());
    }
    bool operator!=(const RangeList& o) const { return !(*this == o); }

    // ---- Text and binary forms

    // "1:5,8,10:" with `offs` added to every point.
    VunString toString(const T& offs = T(0)) const;
    // Reads the text form, `offs` subtracted from every value. False for a
    // text that is not well-formed (the list then holds what was read).
    bool initFromString(const VunString& text, const T& offs = T(0));
    static RangeList fromString(const VunString& text, const T& offs = T(0)) {
        RangeList l;
        (void)l.initFromString(text, offs);
        return l;
    }
    bool writeRangeList(OBinStream* o) const {
        return pts_.writeBinary(o) && gaps_.writeDataAsBytes(o);
    }
    // Reads the binary form; false, list unchanged, when it does not fit
    // the input or does not make a list.
    bool readRangeList(IBinStream* in);

    // The members, for inspection by tests and the iterator.
    const NumVector<T>& points() const { return pts_; }
    const VunBitSet& gaps() const { return gaps_; }

private:
    friend class RangeListIterator<T>;

    NumVector<T> pts_;
    VunBitSet gaps_;

    bool gap(int i) const { return gaps_.at(i); }
    void setGap(int i, bool v) {
        gaps_.refData();
        if (v)
            gaps_.qSetBit(i);
        else
            gaps_.qClearBit(i);
    }
    void appendGap(bool v) { gaps_.resizeDataSafe(gaps_.size() + 1, v); }
    // Points below x; points not above x.
    int countBelow(const T& x) const { return countFrom(0, x, false); }
    int countNotAbove(const T& x) const { return countFrom(0, x, true); }
    // From position `fr` on: the first position whose point is above x
    // (`notAbove`) or not below x; N when there is none.
    int countFrom(int fr, const T& x, bool notAbove) const {
        const int n = nData();
        if (fr >= n) return n;
        const ArrayAccessHelper<const T> a(pts_.getData());
        return notAbove ? maximumSearch(a, fr, n - 1, x) : supremumSearch(a, fr, n - 1, x);
    }
    void removePoints(int fr, int n) {
        if (n > 0) pts_.remove(fr, n);
    }
    // Cuts the list to `np` points and `nb` bits.
    void cutTo(int np, int nb) {
        removePoints(np, nData() - np);
        gaps_.remove(nb, gaps_.size() - nb);
    }
    // Inserts point `p` before index `i`, with gap bit `v` before index i.
    void insertPoint(int i, const T& p, bool v) {
        pts_.insertAt(i, p, 1);
        gaps_.insertAt(i, v, 1);
    }
    bool addBeyondLast(const T& p1, const T& p2, bool allowMerge, int npt, bool leftOpen,
                       bool rightOpen, int d);
    bool addInCoveredGap(const T& p1, const T& p2, bool allowMerge, int npt, bool leftOpen,
                         bool rightOpen, int d);
    bool addInFreeGap(const T& p1, const T& p2, bool allowMerge, int npt, bool leftOpen,
                      bool rightOpen, int d);
};

// Walks the segments of `list` that have an end point within [fr, to]:
// while notDone(), read lower() and upper(), then nextRange(). A segment
// that begins before the window is cut at fr, one that goes on beyond it at
// to. The list must not change during the walk.
template <class T>
class RangeListIterator {
public:
    RangeListIterator(const RangeList<T>& list, const T& fr, const T& to)
        : list_(&list), cur_(0), first_(0), last_(-1), fr_(fr), to_(to) {
        if (!list.pointsInRange_h(fr, to, &first_, &last_)) {
            cur_ = list.nData();
        } else if (list.gap(first_)) {
            cur_ = first_;
        } else {
            cur_ = list.gap(first_ + 1) ? first_ + 1 : first_;
        }
    }
    bool notDone() const { return cur_ <= last_ || (cur_ == last_ + 1 && list_->gap(cur_)); }
    void nextRange() {
        VUN_CHECK(notDone());
        ++cur_;
        if (cur_ <= last_ && list_->gap(cur_ + 1)) ++cur_;
    }
    T lower() const {
        if (!list_->gap(cur_)) return list_->pts_[cur_];
        return cur_ - 1 >= first_ ? list_->pts_[cur_ - 1] : fr_;
    }
    T upper() const { return cur_ <= last_ ? list_->pts_[cur_] : to_; }
    // End index of the current segment.
    int current() const { return cur_; }

private:
    const RangeList<T>* list_;
    int cur_;
    int first_;
    int last_;
    T fr_;
    T to_;
};

// ---- Adding ---------------------------------------------------------------------

template <class T>
bool RangeList<T>::addRange_h(const T& p1, const T& p2, bool allowMerge, int npt, bool leftOpen,
                              bool rightOpen) {
    VUN_CHECK(!leftOpen || !rightOpen);
    VUN_CHECK(npt==1 || npt==2);
    VUN_CHECK(npt!=1 || p1==p2);
    VUN_CHECK(npt!=2 || p1<=p2);
    const int n = nData();
    const int d = n == 0 ? 0 : countNotAbove(p1);
    if (d == n) return addBeyondLast(p1, p2, allowMerge, npt, leftOpen, rightOpen, d);
    if (gap(d)) return addInCoveredGap(p1, p2, allowMerge, npt, leftOpen, rightOpen, d);
    return addInFreeGap(p1, p2, allowMerge, npt, leftOpen, rightOpen, d);
}

// p1 is not below any point.
template <class T>
bool RangeList<T>::addBeyondLast(const T& p1, const T& p2, bool allowMerge, int npt, bool leftOpen,
                                 bool rightOpen, int d) {
    const int n = nData();
    const bool isPoint = npt == 1 && !leftOpen && !rightOpen;
    if (gap(n)) {
        if (!leftOpen) return allowMerge;
        if (!allowMerge) return false;
        addFullOpenRange(true);
        return true;
    }
    if (isPoint && n > 0 && pts_[n - 1] == p1) return allowMerge;
    if (leftOpen) {
        if (d > 0 && !allowMerge) return false;
        pts_.uResize(0);
        gaps_ = VunBitSet(1, 1);
        pts_.append(p1);
        appendGap(false);
        return true;
    }
    if (rightOpen) {
        pts_.append(p1);
        appendGap(true);
        return true;
    }
    if (npt == 1) {
        pts_.append(p1);
        appendGap(false);
        return true;
    }
    VUN_CHECK(p1<=p2);
    pts_.append(p1);
    pts_.append(p2);
    appendGap(true);
    appendGap(false);
    return true;
}

// p1 lies in the covered gap d below pts_[d].
template <class T>
bool RangeList<T>::addInCoveredGap(const T& p1, const T& p2, bool allowMerge, int npt,
                                   bool leftOpen, bool rightOpen, int d) {
    (void)p1;
    if (!allowMerge) return false;
    if (leftOpen) {
        removePoints(0, d);
        gaps_.remove(0, d);
        return true;
    }
    if (rightOpen) {
        cutTo(d, d + 1);
        return true;
    }
    if (npt == 1) return true;
    const int i = countFrom(d, p2, true);
    const int j = i - 1;
    if (j == -1) return true;
    int k;
    if (!gap(j) && gap(i)) {
        k = i;
    } else {
        pts_.r(j) = p2;
        setGap(j, true);
        k = j;
    }
    if (k > d) {
        removePoints(d, k - d);
        gaps_.remove(d, k - d);
    }
    return true;
}

// p1 lies in the free gap d below pts_[d].
template <class T>
bool RangeList<T>::addInFreeGap(const T& p1, const T& p2, bool allowMerge, int npt, bool leftOpen,
                                bool rightOpen, int d) {
    const bool joinsPrevious = d >= 1 && pts_[d - 1] == p1;
    if (leftOpen) {
        if (d == 0) {
            insertPoint(0, p1, true);
            return true;
        }
        if (!allowMerge) return false;
        removePoints(0, d - 1);
        gaps_.remove(0, d - 1);
        pts_.r(0) = p1;
        setGap(0, true);
        return true;
    }
    if (rightOpen) {
        if (!allowMerge) return false;
        if (joinsPrevious && gap(d - 1)) {
            cutTo(d - 1, d);
            setGap(d - 1, true);
        } else if (joinsPrevious) {
            cutTo(d, d + 1);
            setGap(d, true);
        } else {
            pts_.r(d) = p1;
            setGap(d, false);
            cutTo(d + 1, d + 2);
            setGap(d + 1, true);
        }
        return true;
    }
    if (npt == 1) {
        if (joinsPrevious) return allowMerge;
        insertPoint(d, p1, false);
        return true;
    }
    if (p2 < pts_[d]) {
        insertPoint(d, p1, false);
        insertPoint(d, p1, false);
        pts_.r(d + 1) = p2;
        setGap(d + 1, true);
        return true;
    }
    if (!allowMerge) return false;
    const int e = countNotAbove(p2);
    int s;
    if (joinsPrevious) {
        s = gap(d - 1) ? d - 1 : d;
    } else {
        pts_.r(d) = p1;
        s = d + 1;
    }
    const bool endsInside = gap(e);
    const int nremove = (endsInside ? e : e - 1) - s;
    if (nremove > 0) {
        removePoints(s, nremove);
        gaps_.remove(s, nremove);
    } else if (nremove < 0) {
        VUN_CHECK(nremove==-1);
        insertPoint(s, p2, true);
    }
    if (!endsInside) pts_.r(s) = p2;
    setGap(s, true);
    return true;
}

// ---- Removing ---------------------------------------------------------------------

template <class T>
void RangeList<T>::removeInRange(const T& fr, const T& to) {
    int first = 0;
    int last = -1;
    if (!pointsInRange_h(fr, to, &first, &last)) return;
    // A segment that began before fr keeps the values below it, one that
    // goes on beyond to those above it. At the ends of T nothing remains on
    // that side: the open segment goes as a whole.
    bool dropLeftOpen = false;
    bool dropRightOpen = false;
    if (gap(first)) {
        if (fr == std::numeric_limits<T>::min())
            dropLeftOpen = true;
        else
            pts_.r(first) = fr - 1;
        ++first;
    }
    if (gap(last + 1)) {
        if (to == std::numeric_limits<T>::max())
            dropRightOpen = true;
        else
            pts_.r(last) = to + 1;
        --last;
    }
    if (dropRightOpen) {
        removePoints(nData() - 1, 1);
        gaps_.remove(nData() + 1, 1);
    }
    if (first <= last) {
        GVector<int> ends;
        for (RangeListIterator<T> it(*this, pts_[first], pts_[last]); it.notDone(); it.nextRange())
            ends.append(it.current());
        for (int k = ends.size() - 1; k >= 0; --k) removeRange(ends[k]);
    }
    if (dropLeftOpen) {
        removePoints(0, 1);
        gaps_.remove(0, 1);
    }
}

// ---- Queries ------------------------------------------------------------------------

template <class T>
int RangeList<T>::capacity(const T& fr, const T& to, const T& step) const {
    if (!(std::fabs(double(step)) > kVunRealEpsilon))
        VUN_FAIL("Failed", "!REAL_ABOUT_EQUAL(double(step),0)");
    int n = 0;
    for (RangeListIterator<T> it(*this, fr, to); it.notDone(); it.nextRange())
        n += int(std::ceil((double(it.upper()) - double(it.lower())) / double(step))) + 1;
    return n;
}

template <class T>
NumVector<int> RangeList<T>::listFromTo(const T& fr, const T& to, const T& offs) const {
    NumVector<int> res(0);
    if (!pointsInRange_h(fr, to, nullptr, nullptr)) return res;
    for (RangeListIterator<T> it(*this, fr, to); it.notDone(); it.nextRange()) {
        res.append(int(it.lower() + offs));
        res.append(int(it.upper() + offs));
    }
    VUN_CHECK(fr>pts_.first() || to<pts_.last() || res.size()==2*nSegm());
    return res;
}

template <class T>
VunBitSet RangeList<T>::bitmask(int n) const {
    VunBitSet res(n, 0);
    int first = 0;
    int last = -1;
    if (!pointsInRange_h(T(0), T(n - 1), &first, &last)) return res;
    res.refData();
    for (int i = first; i <= last; ++i) {
        if (gap(i))
            res.qSetFromTo(true, i == first ? 0 : int(pts_[i - 1]), int(pts_[i]));
        else
            res.qSetBit(int(pts_[i]));
    }
    if (!gap(last) && gap(last + 1)) res.qSetFromTo(true, int(pts_[last]), n - 1);
    return res;
}

// ---- Text form ------------------------------------------------------------------------

template <class T>
VunString RangeList<T>::toString(const T& offs) const {
    VunString s("");
    const int n = nData();
    for (int i = 0; i < n; ++i) {
        if (gap(i))
            s += ":";
        else if (i > 0)
            s += ",";
        s += itoa(int(pts_[i] + offs));
    }
    if (gap(n)) s += ":";
    return s;
}

template <class T>
bool RangeList<T>::initFromString(const VunString& text, const T& offs) {
    if (pts_.notNull()) pts_.uResize(0);
    if (!gaps_.isNull()) gaps_.resizeDataSafe(0, false);
    const int len = text.length();
    const char* s = text.cs();
    auto isBlank = [](char c) { return c > 0 && std::isspace(static_cast<unsigned char>(c)); };
    int pos = 0;
    while (pos < len && isBlank(s[pos])) ++pos;
    for (;;) {
        if (pos == len) {
            appendGap(false);
            return true;
        }
        if (s[pos] == ',') {
            if (nData() == 0) return false;
            ++pos;
            while (pos < len && isBlank(s[pos])) ++pos;
            if (pos == len) return false;
        }
        bool covered = false;
        if (s[pos] == ':') {
            ++pos;
            if (gaps_.size() > 0 && gaps_.at(gaps_.size() - 1)) return false;  // a:b:c
            covered = true;
        }
        appendGap(covered);
        int v = 0;
        if (pos >= len || !text.readInt(pos, &v)) return covered;
        const T value = T(v) - offs;
        if (nData() > 0 && value < pts_.last()) return false;
        pts_.append(value);
        while (pos < len && isBlank(s[pos])) ++pos;
    }
}

// ---- Binary form ------------------------------------------------------------------------

template <class T>
bool RangeList<T>::readRangeList(IBinStream* in) {
    int n = 0;
    bool isNull = false;
    if (!in->readPackedLength(n, &isNull) || n < 0) return false;
    // The count comes from outside: points and gap bytes must be there
    // before anything is made for them.
    const long gapBytes = (long(n) + 1 + 7) / 8;
    if (long(n) * 4 + gapBytes > in->length() - in->nofReadBytes()) return false;
    RangeList read;
    if (!isNull) {
        read.pts_ = NumVector<T>(n);
        for (int i = 0; i < n; ++i) {
            int v = 0;
            if (!in->read4(v)) return false;
            if (i > 0 && T(v) < read.pts_[i - 1]) return false;
            read.pts_.r(i) = T(v);
        }
    }
    read.gaps_ = VunBitSet(n + 1, 0);
    read.gaps_.refData();
    for (long k = 0; k < gapBytes; ++k) {
        unsigned char byte = 0;
        if (!in->read1(byte)) return false;
        for (int bit = 0; bit < 8; ++bit) {
            if (((byte >> bit) & 1) == 0) continue;
            const long index = k * 8 + bit;
            if (index > n) return false;  // a bit beyond the N + 1 gaps
            read.gaps_.qSetBit(int(index));
        }
    }
    for (int i = 0; i < n; ++i)
        if (read.gap(i) && read.gap(i + 1)) return false;
    *this = read;
    return true;
}
