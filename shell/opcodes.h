// The operation numbers and the table of operations, both made from the
// rows of shell/opcodelist.h: one row per operation number, giving its
// family, its listing name, what it does to the value stack and where
// control goes after it. The loop and the rare-operation dispatcher route
// an operation by its family, the code verifier reads the stack and flow
// columns, the loop's stack guard reads `needs`. Operation numbers without
// an operation are refused when code is read and end a run that meets them.
#pragma once

#include <array>
#include <cstdint>

// The operation numbers, fixed by their rows.
enum OpCode : int {
#define VUN_OP(id, number, name, family, shape) id = number,
#include "shell/opcodelist.h"
#undef VUN_OP
};

// The families of operations: the handler that runs each one off the
// loop's inline cases.
enum class OpFamily : uint8_t {
    Unused,      // no operation has this number
    Operator,    // arithmetic, logic, comparison into a value (operatorOp)
    Compare,     // comparison into the condition flag (controlOp)
    Assign,      // assignments and compound assignments (assignOp)
    Setting,     // temporary settings (settingOp)
    Jump,        // jumps; the jump table and non-number tests leave the inline cases
    Call,        // calls (runFunction)
    End,         // ends of runs (controlOp)
    Index,       // indexes, attributes, sizes, inline conversions (indexOp)
    Control,     // loops, iteration, try and clean-up blocks, restores (controlOp)
    Context,     // contexts, temporaries, pointers, the pipe, "$" records (contextOp)
    Collection,  // collection constructors, ranges, multi-index compounds (collectionOp)
    Delete,      // deletion of objects, selections and classes (deleteOp)
    Text,        // show, eval, "$" substitution, text conversion (showOp)
    Script,      // script files, directories, folders, profiling, two no-ops (scriptOp)
    Nop,         // no operation, finished by the loop's inline cases
};

// Where control goes after an operation, besides its error action.
enum class OpFlow : uint8_t {
    Next,    // to the next instruction
    Jump,    // to `arg` only
    Branch,  // to `arg` or to the next instruction
    Table,   // to an entry of the jump table, to `arg` or to the next instruction
    End,     // nowhere: the run ends
};

// What one operation does to the value stack. A fixed operation reads the
// `needs` values on top and changes the depth by `delta`, never below the
// base (drop and pipe-in pop a value only when there is one). A marker
// operation (`below` >= 0) takes the `above` values on top, then every value
// down to the innermost argument marker, the marker and the `below` values
// beneath it, and pushes `pushes`; its `needs` counts the fixed values and
// the marker. A call is counted as giving its result (commands give none;
// the loop's guard covers what the count cannot know).
struct OpInfo {
    const char* name;  // listing name; null for an unused number
    OpFamily family;
    OpFlow flow;
    int8_t needs;
    int8_t delta;   // fixed operations
    int8_t above;   // marker operations
    int8_t below;   // marker operations; -1 for a fixed operation
    int8_t pushes;  // marker operations
};

// Operation numbers run from 0 to kOpCount - 1; the last row ends the table.
inline constexpr int kOpCount = OcAppendAssignAttr + 1;

// The table, indexed by operation number.
extern const std::array<OpInfo, kOpCount> kOpTable;

// The row of `op`; null for a number without an operation.
inline const OpInfo* opInfo(int op) {
    if (static_cast<unsigned>(op) >= static_cast<unsigned>(kOpCount)) return nullptr;
    const OpInfo* row = &kOpTable[op];
    return row->name != nullptr ? row : nullptr;
}

// The family of `op`; Unused for a number without an operation.
inline OpFamily opFamily(int op) {
    return static_cast<unsigned>(op) < static_cast<unsigned>(kOpCount) ? kOpTable[op].family
                                                                       : OpFamily::Unused;
}

// The values `op` reads from the top of the stack at the least; 0 for an
// unknown number (the loop refuses it on its own).
inline int opNeeds(int op) {
    return static_cast<unsigned>(op) < static_cast<unsigned>(kOpCount) ? kOpTable[op].needs : 0;
}
