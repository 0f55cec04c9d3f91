// The rows of the operation table, in number order; the table itself is
// built from them at compile time.
#include "shell/opcodes.h"

#include <array>

#include "shell/vuncode.h"

namespace {

struct Row {
    int number;
    OpInfo info;
};

using F = OpFamily;
using W = OpFlow;

// A fixed operation: reads `needs` values, changes the depth by `delta`
// (drop and pipe-in pop a value only when there is one).
constexpr Row op(OpCode n, const char* name, F family, int needs, int delta,
                 W flow = W::Next) {
    return {n, {name, family, flow, static_cast<int8_t>(needs), static_cast<int8_t>(delta), 0,
                -1, 0}};
}

// A marker operation: `above` values on top, the values down to the
// marker, the marker, `below` values beneath; then `pushes` pushed.
constexpr Row marker(OpCode n, const char* name, F family, int above, int below, int pushes) {
    return {n, {name, family, W::Next, static_cast<int8_t>(above + 1 + below), 0,
                static_cast<int8_t>(above), static_cast<int8_t>(below),
                static_cast<int8_t>(pushes)}};
}

constexpr Row kRows[] = {
    // ---- operators: pop right then left, push the result ----
    op(OcAdd, "add", F::Operator, 2, -1),
    op(OcSub, "sub", F::Operator, 2, -1),
    op(OcMul, "mul", F::Operator, 2, -1),
    op(OcDiv, "dv", F::Operator, 2, -1),
    op(OcAnd, "land", F::Operator, 2, -1),
    op(OcOr, "lor", F::Operator, 2, -1),
    op(OcBitAnd, "bit_and", F::Operator, 2, -1),
    op(OcBitOr, "bit_or", F::Operator, 2, -1),
    op(OcShl, "shl", F::Operator, 2, -1),
    op(OcShr, "shr", F::Operator, 2, -1),
    op(OcEq, "eq", F::Operator, 2, -1),
    op(OcLs, "ls", F::Operator, 2, -1),
    op(OcGt, "gt", F::Operator, 2, -1),
    op(OcLse, "lse", F::Operator, 2, -1),
    op(OcGte, "gte", F::Operator, 2, -1),
    op(OcNeg, "uminus", F::Operator, 1, 0),
    op(OcNot, "lnot", F::Operator, 1, 0),
    op(OcBitNot, "bit_not", F::Operator, 1, 0),
    op(OcNeq, "neq", F::Operator, 2, -1),
    op(OcAppend, "append", F::Operator, 2, -1),
    op(OcAppendCol, "appendCol", F::Operator, 2, -1),
    op(OcMatch, "match", F::Operator, 2, -1),
    op(OcNMatch, "nmatch", F::Operator, 2, -1),
    op(OcAssignExpr, "assign_expr", F::Assign, 2, -1),
    op(OcArrowAssign, "arrow_assign", F::Assign, 2, -1),
    op(OcPower, "pwr", F::Operator, 2, -1),
    op(OcIn, "in", F::Operator, 2, -1),
    op(OcJoin, "join", F::Operator, 2, -1),
    // ---- comparisons into the condition flag ----
    op(OcCondEq, "cond_eq", F::Compare, 2, -2),
    op(OcCondLs, "cond_ls", F::Compare, 2, -2),
    op(OcCondGt, "cond_gt", F::Compare, 2, -2),
    op(OcCondLse, "cond_lse", F::Compare, 2, -2),
    op(OcCondGte, "cond_gte", F::Compare, 2, -2),
    op(OcSwitchCompare, "switch_compare", F::Compare, 2, 0),
    // ---- assignments and temporary settings ----
    op(OcTempItem, "temp_item", F::Assign, 0, 1),
    op(OcAssign, "assign", F::Assign, 2, -2),
    op(OcTempSet, "temp_set", F::Assign, 2, -2),
    op(OcAssignIfUnknown, "assign_if_unknown", F::Assign, 2, -2),
    op(OcRestore, "restore", F::Assign, 0, 0),
    marker(OcDelete, "delete", F::Collection, 0, 0, 0),
    marker(OcDeleteSelection, "delete_selection", F::Collection, 0, 0, 0),
    marker(OcDeleteClass, "delete_class", F::Collection, 0, 0, 0),
    // ---- jumps ----
    op(OcJump, "jump", F::Jump, 0, 0, W::Jump),
    op(OcJumpTable, "jump_table", F::Jump, 1, 0, W::Table),
    op(OcPopJumpIfTrue, "pop_jump_if_true", F::Jump, 1, -1, W::Branch),
    op(OcJumpIfTrue, "jump_if_true", F::Jump, 1, 0, W::Branch),
    op(OcPopJumpIfFalse, "pop_jump_if_false", F::Jump, 1, -1, W::Branch),
    op(OcJumpIfFalse, "jump_if_false", F::Jump, 1, 0, W::Branch),
    // ---- script files and calls ----
    op(OcRunScript, "run_script", F::Call, 1, -1),
    op(OcRunScriptLocal, "run_script_local", F::Call, 1, -1),
    marker(OcCall, "call", F::Call, 0, 1, 1),
    marker(OcCall2, "call2", F::Call, 0, 1, 1),
    marker(OcCallBase, "call_base", F::Call, 0, 1, 0),
    op(OcEnd, "end", F::End, 0, 0, W::End),
    op(OcReturnValue, "return_value", F::End, 0, 0, W::End),
    op(OcJumpIfCond, "jump_if_cond", F::Jump, 0, 0, W::Branch),
    op(OcJumpIfNotCond, "jump_if_not_cond", F::Jump, 0, 0, W::Branch),
    // ---- attributes, iteration, members and indexes ----
    op(OcAttribute, "attribute", F::Index, 2, -1),
    op(OcAttributeAssign, "attribute_assign", F::Assign, 3, -3),
    op(OcAttributeAssign2, "attribute_assign_expr", F::Assign, 3, -2),
    op(OcForEach, "for_each", F::Control, 1, -1),
    op(OcForEachDeep, "for_each_deep", F::Control, 1, -1),
    op(OcMethod, "method", F::Context, 2, -1),
    op(OcClassMethod, "class_method", F::Context, 2, -1),
    op(OcBind, "bind", F::Assign, 2, -1),
    op(OcIndex, "index", F::Index, 2, -1),
    op(OcSelect, "select", F::Index, 2, -1),
    op(OcIndexApart, "index_apart", F::Index, 2, -1),
    marker(OcMultiIndex, "multi_index", F::Index, 0, 1, 1),
    marker(OcMultiSelect, "multi_select", F::Collection, 0, 1, 1),
    op(OcIndexAssign, "index_assign", F::Assign, 3, -3),
    op(OcTempIndexSet, "temp_index_set", F::Assign, 3, -3),
    marker(OcMultiIndexAssign, "multi_index_assign", F::Assign, 1, 1, 0),
    op(OcDeleteItem, "delete_item", F::Index, 2, -2),
    marker(OcDeleteMultiItem, "delete_multi_item", F::Index, 0, 1, 0),
    op(OcCurrentObject, "current_object", F::Index, 1, 0),
    op(OcIndexAssignExpr, "index_assign_expr", F::Assign, 3, -2),
    marker(OcMultiIndexAssignExpr, "multi_index_assign_expr", F::Assign, 0, 2, 1),
    op(OcIndexAssignIfNull, "index_assign_if_null", F::Assign, 3, -3),
    // ---- temporaries and the value stack ----
    op(OcTempPush, "temp_push", F::Context, 0, 1),
    op(OcTempMove, "temp_move", F::Context, 1, -1),
    op(OcTempCopy, "temp_copy", F::Context, 1, 0),
    op(OcTempPrivate, "temp_private", F::Context, 1, -1),
    op(OcTempDrop, "temp_drop", F::Context, 0, 0),
    op(OcIteratorDrop, "iterator_drop", F::Control, 0, 0),
    op(OcSwap, "swap", F::Context, 2, 0),
    op(OcDrop, "drop", F::Context, 0, -1),
    op(OcSetLink, "set_link", F::Context, 1, -1),
    op(OcRestoreLink, "restore_link", F::Context, 1, -1),
    op(OcLoopStep, "loop_step", F::Control, 1, -1),
    op(OcTryStart, "try_start", F::Control, 0, 0),
    op(OcClearError, "clear_error", F::Control, 0, 0),
    op(OcChDir, "chdir", F::Script, 1, -1),
    op(OcPushDir, "push_dir", F::Script, 0, 0),
    op(OcPopDir, "pop_dir", F::Script, 0, 0),
    op(OcPipeOut, "pipe_out", F::Context, 0, 1),
    op(OcPipeIn, "pipe_in", F::Context, 0, -1),
    op(OcNop102, "nop102", F::Nop, 0, 0),
    op(OcPrefHolder, "pref_holder", F::Script, 1, -1),
    op(OcDeclType, "decl_type", F::Assign, 0, 0),
    op(OcInName, "in_name", F::Operator, 2, -1),
    op(OcIndexNeg, "index_neg", F::Operator, 1, 0),
    op(OcSubst, "subst", F::Context, 1, -1),
    op(OcSubstFirst, "subst_first", F::Context, 1, -1),
    op(OcForInFirst, "for_in_first", F::Control, 2, -2, W::Branch),
    op(OcForInNext, "for_in_next", F::Control, 1, -1, W::Branch),
    op(OcForInCurrent, "for_in_current", F::Control, 1, -1),
    op(OcLoopPosStore, "loop_pos_store", F::Control, 1, -1),
    op(OcLoopPos, "loop_pos", F::Control, 0, 1),
    op(OcLoopIterator, "loop_iterator", F::Control, 0, 1),
    marker(OcCollection, "collection", F::Collection, 0, 0, 1),
    marker(OcCollectionAppend, "collection_append", F::Collection, 0, 1, 1),
    marker(OcTargetList, "target_list", F::Collection, 0, 0, 1),
    op(OcRange, "range", F::Collection, 2, -1),
    op(OcNop, "nop", F::Nop, 0, 0),
    op(OcNop120, "nop120", F::Nop, 0, 0),
    op(OcNop121, "nop121", F::Nop, 0, 0),
    op(OcShow, "show", F::Text, 1, -1),
    op(OcSize, "size", F::Index, 0, 1),
    op(OcEval, "eval", F::Text, 1, 0),
    op(OcSubstApply, "subst_apply", F::Context, 1, 0),
    // The substitutions push at least one value.
    op(OcSubstValue, "subst_value", F::Text, 1, 0),
    op(OcSubstValue2, "subst_value2", F::Text, 1, 0),
    op(OcSubstExpr, "subst_expr", F::Text, 1, 0),
    op(OcToText, "to_text", F::Text, 1, 0),
    op(OcEnterContext, "enter_context", F::Context, 1, 0),
    op(OcLeaveContext, "leave_context", F::Context, 0, 0),
    op(OcThis, "this", F::Context, 0, 1),
    op(OcObjectItem, "object_item", F::Context, 2, -1),
    op(OcObjectItemThis, "object_item_this", F::Context, 2, -1),
    op(OcEnterPlain, "enter_plain", F::Context, 1, 0),
    op(OcLeavePlain, "leave_plain", F::Context, 0, 0),
    op(OcThisClass, "thisclass", F::Context, 0, 1),
    op(OcDerefValue, "deref_value", F::Context, 1, 0),
    op(OcDerefVariable, "deref_variable", F::Context, 1, 0),
    op(OcPointer, "pointer", F::Context, 1, 0),
    op(OcEndOfText, "end_of_text", F::End, 0, 0, W::End),
    op(OcEndGuard, "end_guard", F::Control, 0, 0),
    op(OcQuit, "quit", F::End, 0, 0, W::End),
    op(OcSetFolder, "set_folder", F::Script, 1, -1),
    op(OcProfileStart, "profile_start", F::Script, 0, 0),
    op(OcProfileEnd, "profile_end", F::Script, 0, 0),
    op(OcNop147, "nop147", F::Nop, 0, 0),
    op(OcNop148, "nop148", F::Nop, 0, 0),
    op(OcNof, "nof", F::Index, 1, 0),
    op(OcToInt, "to_int", F::Index, 1, 0),
    op(OcToReal, "to_real", F::Index, 1, 0),
    op(OcToString, "to_string", F::Index, 1, 0),
    op(OcToChar, "to_char", F::Index, 1, 0),
    op(OcOrd, "ord", F::Index, 1, 0),
    op(OcIndexOf, "index_of", F::Index, 1, 0),
    op(OcIndexInverted, "index_inverted", F::Index, 1, 0),
    // ---- compound assignment on a variable: target, right ----
    op(OcAddAssign, "add_assign", F::Assign, 2, -2),
    op(OcSubAssign, "sub_assign", F::Assign, 2, -2),
    op(OcMulAssign, "mul_assign", F::Assign, 2, -2),
    op(OcDivAssign, "div_assign", F::Assign, 2, -2),
    op(OcAndAssign, "and_assign", F::Assign, 2, -2),
    op(OcOrAssign, "or_assign", F::Assign, 2, -2),
    op(OcBitAndAssign, "bit_and_assign", F::Assign, 2, -2),
    op(OcBitOrAssign, "bit_or_assign", F::Assign, 2, -2),
    op(OcAppendAssign, "append_assign", F::Assign, 2, -2),
    op(OcAppendColAssign, "append_col_assign", F::Assign, 2, -2),
    op(OcMatchAssign, "match_assign", F::Assign, 2, -2),
    // ---- on an indexed element: container, index, right ----
    op(OcAddAssignInd, "add_assign_ind", F::Assign, 3, -3),
    op(OcSubAssignInd, "sub_assign_ind", F::Assign, 3, -3),
    op(OcMulAssignInd, "mul_assign_ind", F::Assign, 3, -3),
    op(OcDivAssignInd, "div_assign_ind", F::Assign, 3, -3),
    op(OcAndAssignInd, "and_assign_ind", F::Assign, 3, -3),
    op(OcOrAssignInd, "or_assign_ind", F::Assign, 3, -3),
    op(OcBitAndAssignInd, "bit_and_assign_ind", F::Assign, 3, -3),
    op(OcBitOrAssignInd, "bit_or_assign_ind", F::Assign, 3, -3),
    op(OcAppendAssignInd, "append_assign_ind", F::Assign, 3, -3),
    op(OcAppendColAssignInd, "append_col_assign_ind", F::Assign, 3, -3),
    // ---- on a multi-indexed element: container, marker, indexes, right ----
    marker(OcAddAssignMulti, "add_assign_multi", F::Collection, 1, 1, 0),
    marker(OcSubAssignMulti, "sub_assign_multi", F::Collection, 1, 1, 0),
    marker(OcMulAssignMulti, "mul_assign_multi", F::Collection, 1, 1, 0),
    marker(OcDivAssignMulti, "div_assign_multi", F::Collection, 1, 1, 0),
    // ---- on an attribute: object, name, right ----
    op(OcAddAssignAttr, "add_assign_attr", F::Assign, 3, -3),
    op(OcSubAssignAttr, "sub_assign_attr", F::Assign, 3, -3),
    op(OcMulAssignAttr, "mul_assign_attr", F::Assign, 3, -3),
    op(OcDivAssignAttr, "div_assign_attr", F::Assign, 3, -3),
    op(OcAndAssignAttr, "and_assign_attr", F::Assign, 3, -3),
    op(OcOrAssignAttr, "or_assign_attr", F::Assign, 3, -3),
    op(OcAppendAssignAttr, "append_assign_attr", F::Assign, 3, -3),
};

constexpr std::array<OpInfo, kOpCount> buildTable() {
    std::array<OpInfo, kOpCount> table{};
    for (OpInfo& row : table) row = {nullptr, F::Unused, W::End, 0, 0, 0, -1, 0};
    for (const Row& row : kRows) table[row.number] = row.info;
    return table;
}

// Every row has its own number inside the table, in increasing order.
constexpr bool rowsInOrder() {
    int last = -1;
    for (const Row& row : kRows) {
        if (row.number <= last || row.number >= kOpCount) return false;
        last = row.number;
    }
    return true;
}
static_assert(rowsInOrder(), "operation rows out of order or out of range");
static_assert(OcAppendAssignAttr == kOpCount - 1, "the table ends at the last operation");

}  // namespace

constinit const std::array<OpInfo, kOpCount> kOpTable = buildTable();
