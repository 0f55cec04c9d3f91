// Orders in which the tree tests insert and remove the keys 0 .. n-1.
#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <vector>

struct KeyOrder {
    std::string name;
    std::vector<int> inserts;
    std::vector<int> removals;
};

// Ascending, descending, ascending in and descending out, and two seeded
// random shuffles.
inline std::vector<KeyOrder> keyOrders(int n, unsigned seed) {
    std::vector<int> up(n);
    for (int i = 0; i < n; ++i) up[i] = i;
    const std::vector<int> down(up.rbegin(), up.rend());
    std::mt19937 rng(seed);
    std::vector<int> shuffled = up;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    std::vector<int> otherShuffle = up;
    std::shuffle(otherShuffle.begin(), otherShuffle.end(), rng);
    return {{"ascending", up, up},
            {"descending", down, down},
            {"ascending in, descending out", up, down},
            {"random", shuffled, otherShuffle}};
}
