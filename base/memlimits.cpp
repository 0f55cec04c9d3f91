// The large-block check and the reserve of the out-of-memory report.
#include "base/memlimits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/blockcache.h"
#include "base/exceptions.h"

namespace {

constexpr size_t kReserveBytes = size_t{4} << 20;

void*& reserve() {
    static void* block = std::malloc(kReserveBytes);
    return block;
}

// Taken when the program starts.
const bool kReserveTaken = reserve() != nullptr;

// Bytes of a field "Name:   123 kB" of /proc/meminfo; -1 when absent.
int64_t memInfoField(const char* text, const char* name) {
    const char* at = std::strstr(text, name);
    if (at == nullptr) return -1;
    return std::strtoll(at + std::strlen(name), nullptr, 10) * 1024;
}

// What the system can still give: available memory and free swap; the
// free physical pages when /proc is not there.
int64_t availableMemory() {
    char text[4096];
    FILE* f = std::fopen("/proc/meminfo", "re");
    size_t n = 0;
    if (f != nullptr) {
        n = std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
    }
    text[n] = '\0';
    int64_t available = memInfoField(text, "MemAvailable:");
    if (available < 0) {
        const long pages = sysconf(_SC_AVPHYS_PAGES);
        const long page = sysconf(_SC_PAGESIZE);
        if (pages < 0 || page < 0) return std::numeric_limits<int64_t>::max();
        available = static_cast<int64_t>(pages) * page;
    }
    const int64_t swap = memInfoField(text, "SwapFree:");
    return available + (swap > 0 ? swap : 0);
}

// What the address-space limit leaves to the process.
int64_t addressSpaceLeft() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<int64_t>::max();
    int64_t used = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "re")) {
        long pages = 0;
        if (std::fscanf(f, "%ld", &pages) == 1)
            used = static_cast<int64_t>(pages) * sysconf(_SC_PAGESIZE);
        std::fclose(f);
    }
    const int64_t cap = static_cast<int64_t>(limit.rlim_cur);
    return cap > used ? cap - used : 0;
}

// The cap set by VUN_MAX_BLOCK_MB (mebibytes), read once; none when it is
// unset or not a positive number.
int64_t blockCap() {
    static const int64_t cap = [] {
        const char* text = std::getenv("VUN_MAX_BLOCK_MB");
        const long long mb = text != nullptr ? std::strtoll(text, nullptr, 10) : 0;
        return mb > 0 && mb < (int64_t{1} << 43) ? static_cast<int64_t>(mb) << 20
                                                 : std::numeric_limits<int64_t>::max();
    }();
    return cap;
}

}  // namespace

bool blockFits(int64_t count, size_t elementBytes) {
    if (count < 0) return false;
    const int64_t size = static_cast<int64_t>(elementBytes);
    if (size > 0 && count > std::numeric_limits<int64_t>::max() / size) return false;
    const int64_t bytes = count * size;
    if (bytes <= (int64_t{64} << 20)) return true;
    return bytes <= blockCap() && bytes <= availableMemory() && bytes <= addressSpaceLeft();
}

void needBlockSlow(int64_t count, size_t elementBytes) {
    if (blockFits(count, elementBytes)) return;
    // Blocks kept for reuse are memory this program can give back first.
    if (cachedBlockCount() == 0) throw EOutOfMemory();
    dropCachedBlocks();
    if (!blockFits(count, elementBytes)) throw EOutOfMemory();
}

void releaseMemoryReserve() {
    dropCachedBlocks();
    std::free(reserve());
    reserve() = nullptr;
}

void restoreMemoryReserve() {
    if (reserve() == nullptr) reserve() = std::malloc(kReserveBytes);
}
