// The operation table, built at compile time from the rows of
// shell/opcodelist.h, and the checks that keep the rows' numbers fixed.
#include "shell/opcodes.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace {

struct Row {
    int number;
    OpInfo info;
};

// The stack and flow columns of a row, before its name and family.
struct Shape {
    OpFlow flow;
    int8_t needs;
    int8_t delta;
    int8_t above;
    int8_t below;
    int8_t pushes;
};

// A fixed operation: reads `needs` values, changes the depth by `delta`
// (drop and pipe-in pop a value only when there is one).
constexpr Shape fixed(int needs, int delta, OpFlow flow = OpFlow::Next) {
    return {flow, static_cast<int8_t>(needs), static_cast<int8_t>(delta), 0, -1, 0};
}

// A marker operation: `above` values on top, the values down to the
// marker, the marker, `below` values beneath; then `pushes` pushed.
constexpr Shape marker(int above, int below, int pushes) {
    return {OpFlow::Next,
            static_cast<int8_t>(above + 1 + below),
            0,
            static_cast<int8_t>(above),
            static_cast<int8_t>(below),
            static_cast<int8_t>(pushes)};
}

// A number without an operation.
constexpr Shape none() { return {OpFlow::End, 0, 0, 0, -1, 0}; }

constexpr Row row(int number, const char* name, OpFamily family, Shape shape) {
    return {number,
            {name, family, shape.flow, shape.needs, shape.delta, shape.above, shape.below,
             shape.pushes}};
}

constexpr Row kRows[] = {
#define VUN_OP(id, number, name, family, shape) row(number, name, OpFamily::family, shape),
#include "shell/opcodelist.h"
#undef VUN_OP
};

constexpr std::array<OpInfo, kOpCount> buildTable() {
    std::array<OpInfo, kOpCount> table{};
    for (OpInfo& info : table) info = {nullptr, OpFamily::Unused, OpFlow::End, 0, 0, 0, -1, 0};
    for (const Row& r : kRows) table[r.number] = r.info;
    return table;
}

constexpr std::array<OpInfo, kOpCount> kBuilt = buildTable();

// Every row has its own number inside the table, in increasing order.
constexpr bool rowsInOrder() {
    int last = -1;
    for (const Row& r : kRows) {
        if (r.number <= last || r.number >= kOpCount) return false;
        last = r.number;
    }
    return true;
}
static_assert(rowsInOrder(), "operation rows out of order or out of range");
static_assert(kRows[std::size(kRows) - 1].number == kOpCount - 1,
              "the table ends at the last operation");

// The table holds `name` at the number of a row: no other row took it.
constexpr bool holds(int number, const char* name) {
    const char* held = kBuilt[number].name;
    if (held == nullptr || name == nullptr) return held == name;
    return std::string_view(held) == std::string_view(name);
}

// Each operation keeps its number: compiled-code files store it.
#define VUN_OP(id, number, name, family, shape)        \
    static_assert(id == number && holds(number, name), \
                  #id " must keep the number " #number " and its row");
#include "shell/opcodelist.h"
#undef VUN_OP

}  // namespace

constinit const std::array<OpInfo, kOpCount> kOpTable = kBuilt;
