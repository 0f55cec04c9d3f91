// The rows of the operation table, one per operation number in number
// order: VUN_OP(enumerator, number, listing name, family, stack shape).
// The includer defines VUN_OP; the enum `OpCode`, the table `kOpTable` and
// the checks on both are made from these rows and nowhere else. The numbers
// are written into compiled-code files, so a row never changes its number.
// The stack shapes are `fixed(needs, delta[, flow])`, `marker(above, below,
// pushes)` and `none()` for a number without an operation (see `OpInfo`).
// 0 to 28 are the numbers of their operators in the operator table
// (`OpType`); the compound assignments are a base plus the operator's
// number: 157 + n on a variable, 183 + n on an indexed element, 205 + n on a
// multi-indexed element, 211 + n on an attribute.
// No include guard: this file is read once per use of the rows.

// ---- operators: pop right then left, push the result ----
VUN_OP(OcAdd, 0, "add", Operator, fixed(2, -1))         // + (add)
VUN_OP(OcSub, 1, "sub", Operator, fixed(2, -1))         // - (sub)
VUN_OP(OcMul, 2, "mul", Operator, fixed(2, -1))         // * (mul)
VUN_OP(OcDiv, 3, "dv", Operator, fixed(2, -1))          // / (dv)
VUN_OP(OcAnd, 4, "land", Operator, fixed(2, -1))        // & logical and (land)
VUN_OP(OcOr, 5, "lor", Operator, fixed(2, -1))          // | logical or (lor)
VUN_OP(OcBitAnd, 6, "bit_and", Operator, fixed(2, -1))  // && bitwise and
VUN_OP(OcBitOr, 7, "bit_or", Operator, fixed(2, -1))    // || bitwise or
VUN_OP(OcShl, 8, "shl", Operator, fixed(2, -1))         // shl
VUN_OP(OcShr, 9, "shr", Operator, fixed(2, -1))         // shr
VUN_OP(OcEq, 10, "eq", Operator, fixed(2, -1))    // == (eq); the same object on both sides is equal
VUN_OP(OcLs, 11, "ls", Operator, fixed(2, -1))    // <
VUN_OP(OcGt, 12, "gt", Operator, fixed(2, -1))    // >
VUN_OP(OcLse, 13, "lse", Operator, fixed(2, -1))  // <=
VUN_OP(OcGte, 14, "gte", Operator, fixed(2, -1))  // >=
VUN_OP(OcNeg, 15, "uminus", Operator, fixed(1, 0))      // unary - (uminus): pops one, pushes one
VUN_OP(OcNot, 16, "lnot", Operator, fixed(1, 0))        // ! (lnot): pops one, pushes one
VUN_OP(OcBitNot, 17, "bit_not", Operator, fixed(1, 0))  // !! (bit_not): pops one, pushes one
VUN_OP(OcNeq, 18, "neq", Operator, fixed(2, -1))        // !=
VUN_OP(OcAppend, 19, "append", Operator, fixed(2, -1))  // // (append)
// /// (appendCol with both operands' column names)
VUN_OP(OcAppendCol, 20, "appendCol", Operator, fixed(2, -1))
VUN_OP(OcMatch, 21, "match", Operator, fixed(2, -1))    // ~ (match)
VUN_OP(OcNMatch, 22, "nmatch", Operator, fixed(2, -1))  // !~ (nmatch)
// = inside an expression: pops target, value; pushes the target
VUN_OP(OcAssignExpr, 23, "assign_expr", Assign, fixed(2, -1))
// =>: pops target, value; pushes the target's new value
VUN_OP(OcArrowAssign, 24, "arrow_assign", Assign, fixed(2, -1))
VUN_OP(OcPower, 25, "pwr", Operator, fixed(2, -1))  // ** (pwr)
VUN_OP(OcIn, 26, "in", Operator, fixed(2, -1))      // in: in(right, left)
VUN_OP(OcUnused27, 27, nullptr, Unused, none())     // unused
VUN_OP(OcJoin, 28, "join", Operator, fixed(2, -1))  // join(right, left), operator 28 of the table
VUN_OP(OcUnused29, 29, nullptr, Unused, none())     // unused
// ---- comparisons into the condition flag: pop both, push nothing ----
VUN_OP(OcCondEq, 30, "cond_eq", Compare, fixed(2, -2))    // ==
VUN_OP(OcCondLs, 31, "cond_ls", Compare, fixed(2, -2))    // <
VUN_OP(OcCondGt, 32, "cond_gt", Compare, fixed(2, -2))    // >
VUN_OP(OcCondLse, 33, "cond_lse", Compare, fixed(2, -2))  // <=
VUN_OP(OcCondGte, 34, "cond_gte", Compare, fixed(2, -2))  // >=
// pops the case value, compares with the subject below, pushes the result
VUN_OP(OcSwitchCompare, 35, "switch_compare", Compare, fixed(2, 0))
VUN_OP(OcUnused36, 36, nullptr, Unused, none())  // unused
// ---- assignments and temporary settings ----
// pushes item `arg` (1-based) of the top temporary, or null beyond
VUN_OP(OcTempItem, 37, "temp_item", Assign, fixed(0, 1))
// assignment statement: pops value and target, pushes nothing
VUN_OP(OcAssign, 38, "assign", Assign, fixed(2, -2))
VUN_OP(OcTempSet, 39, "temp_set", Setting, fixed(2, -2))  // temporary option setting, undone by 41
// assigns only while the target's value has no known type
VUN_OP(OcAssignIfUnknown, 40, "assign_if_unknown", Assign, fixed(2, -2))
VUN_OP(OcRestore, 41, "restore", Control, fixed(0, 0))   // undoes the last `arg` temporary settings
VUN_OP(OcDelete, 42, "delete", Delete, marker(0, 0, 0))  // deletes the objects down to the marker
VUN_OP(OcDeleteSelection, 43, "delete_selection", Delete, marker(0, 0, 0))  // deletes a selection
VUN_OP(OcDeleteClass, 44, "delete_class", Delete, marker(0, 0, 0))          // deletes a class
// ---- jumps ----
VUN_OP(OcJump, 45, "jump", Jump, fixed(0, 0, OpFlow::Jump))  // jumps to `arg`
// jump table on the integer on top (operand: the table)
VUN_OP(OcJumpTable, 46, "jump_table", Jump, fixed(1, 0, OpFlow::Table))
// pops a value, jumps to `arg` when true
VUN_OP(OcPopJumpIfTrue, 47, "pop_jump_if_true", Jump, fixed(1, -1, OpFlow::Branch))
// peeks: jumps when the top is a true integer or logical
VUN_OP(OcJumpIfTrue, 48, "jump_if_true", Jump, fixed(1, 0, OpFlow::Branch))
// pops a value, jumps to `arg` when false
VUN_OP(OcPopJumpIfFalse, 49, "pop_jump_if_false", Jump, fixed(1, -1, OpFlow::Branch))
// peeks: jumps when the top is a false integer or logical
VUN_OP(OcJumpIfFalse, 50, "jump_if_false", Jump, fixed(1, 0, OpFlow::Branch))
// ---- script files and calls ----
// pops a script name and runs the script
VUN_OP(OcRunScript, 51, "run_script", Script, fixed(1, -1))
// the same, run in the script's own directory
VUN_OP(OcRunScriptLocal, 52, "run_script_local", Script, fixed(1, -1))
// calls the function value below the marker with the arguments
VUN_OP(OcCall, 53, "call", Call, marker(0, 1, 1))
VUN_OP(OcCall2, 54, "call2", Call, marker(0, 1, 1))  // the same call
// calls a base-class constructor inside a method
VUN_OP(OcCallBase, 55, "call_base", Call, marker(0, 1, 0))
// ends the run: end of a body, return without a value
VUN_OP(OcEnd, 56, "end", End, fixed(0, 0, OpFlow::End))
// return with a value; warns when it has no known type
VUN_OP(OcReturnValue, 57, "return_value", End, fixed(0, 0, OpFlow::End))
// jumps to `arg` when the condition flag is set
VUN_OP(OcJumpIfCond, 58, "jump_if_cond", Jump, fixed(0, 0, OpFlow::Branch))
// jumps to `arg` when the condition flag is clear
VUN_OP(OcJumpIfNotCond, 59, "jump_if_not_cond", Jump, fixed(0, 0, OpFlow::Branch))
// ---- attributes, iteration, members and indexes ----
VUN_OP(OcAttribute, 60, "attribute", Index, fixed(2, -1))                // attribute read (::)
VUN_OP(OcAttributeAssign, 61, "attribute_assign", Assign, fixed(3, -3))  // attribute assignment
// attribute assignment
VUN_OP(OcAttributeAssign2, 62, "attribute_assign_expr", Assign, fixed(3, -2))
VUN_OP(OcForEach, 63, "for_each", Control, fixed(1, -1))           // % (ForEach)
VUN_OP(OcForEachDeep, 64, "for_each_deep", Control, fixed(1, -1))  // %% (ForEachDeep)
VUN_OP(OcMethod, 65, "method", Context, fixed(2, -1))              // method of an object by name
VUN_OP(OcClassMethod, 66, "class_method", Context, fixed(2, -1))   // class method by name
// binds a copy of the function on top to the value below
VUN_OP(OcBind, 67, "bind", Assign, fixed(2, -1))
VUN_OP(OcIndex, 68, "index", Index, fixed(2, -1))    // index read a[i]
VUN_OP(OcSelect, 69, "select", Index, fixed(2, -1))  // selection of a container by an index value
// index read keeping positions and names apart
VUN_OP(OcIndexApart, 70, "index_apart", Index, fixed(2, -1))
VUN_OP(OcMultiIndex, 71, "multi_index", Index, marker(0, 1, 1))         // multi-index read
VUN_OP(OcMultiSelect, 72, "multi_select", Collection, marker(0, 1, 1))  // multi-index selection
VUN_OP(OcIndexAssign, 73, "index_assign", Assign, fixed(3, -3))  // indexed assignment statement
// temporary indexed setting, undone by 41
VUN_OP(OcTempIndexSet, 74, "temp_index_set", Setting, fixed(3, -3))
// multi-index assignment statement
VUN_OP(OcMultiIndexAssign, 75, "multi_index_assign", Assign, marker(1, 1, 0))
VUN_OP(OcUnused76, 76, nullptr, Unused, none())               // unused
VUN_OP(OcDeleteItem, 77, "delete_item", Index, fixed(2, -2))  // deletes an element by index
// deletes an element by multi-index
VUN_OP(OcDeleteMultiItem, 78, "delete_multi_item", Index, marker(0, 1, 0))
VUN_OP(OcCurrentObject, 79, "current_object", Index, fixed(1, 0))  // the current object of a class
// indexed assignment inside an expression
VUN_OP(OcIndexAssignExpr, 80, "index_assign_expr", Assign, fixed(3, -2))
// multi-index assignment inside an expression
VUN_OP(OcMultiIndexAssignExpr, 81, "multi_index_assign_expr", Assign, marker(0, 2, 1))
// indexed assignment only when the element is null
VUN_OP(OcIndexAssignIfNull, 82, "index_assign_if_null", Assign, fixed(3, -3))
// ---- temporaries and the value stack ----
VUN_OP(OcTempPush, 83, "temp_push", Context, fixed(0, 1))  // pushes the top temporary
// moves the top value to the temporaries
VUN_OP(OcTempMove, 84, "temp_move", Context, fixed(1, -1))
// copies the top value to the temporaries
VUN_OP(OcTempCopy, 85, "temp_copy", Context, fixed(1, 0))
// pops a value, its private copy goes to the temporaries
VUN_OP(OcTempPrivate, 86, "temp_private", Context, fixed(1, -1))
VUN_OP(OcTempDrop, 87, "temp_drop", Context, fixed(0, 0))  // drops the top temporary
// drops the innermost loop iterator
VUN_OP(OcIteratorDrop, 88, "iterator_drop", Control, fixed(0, 0))
VUN_OP(OcSwap, 89, "swap", Context, fixed(2, 0))   // swaps the two top values
VUN_OP(OcDrop, 90, "drop", Context, fixed(0, -1))  // drops the top value
// pops a variable, setLink (local shadowing)
VUN_OP(OcSetLink, 91, "set_link", Context, fixed(1, -1))
VUN_OP(OcRestoreLink, 92, "restore_link", Context, fixed(1, -1))  // pops a variable, restoreLink
VUN_OP(OcUnused93, 93, nullptr, Unused, none())                   // unused
VUN_OP(OcLoopStep, 94, "loop_step", Control, fixed(1, -1))  // loop step: inc of the loop variable
VUN_OP(OcTryStart, 95, "try_start", Control, fixed(0, 0))   // start of a try block
VUN_OP(OcClearError, 96, "clear_error", Control, fixed(0, 0))  // clears the error state
VUN_OP(OcChDir, 97, "chdir", Script, fixed(1, -1))             // pops a directory and changes to it
VUN_OP(OcPushDir, 98, "push_dir", Script, fixed(0, 0))         // remembers the current directory
VUN_OP(OcPopDir, 99, "pop_dir", Script, fixed(0, 0))  // goes back to the last remembered directory
// moves the top of the pipe stack to the value stack
VUN_OP(OcPipeOut, 100, "pipe_out", Context, fixed(0, 1))
VUN_OP(OcPipeIn, 101, "pipe_in", Context, fixed(0, -1))  // moves the top value to the pipe stack
VUN_OP(OcNop102, 102, "nop102", Nop, fixed(0, 0))        // no operation
// sets the class holder of a preference
VUN_OP(OcPrefHolder, 103, "pref_holder", Script, fixed(1, -1))
// sets the declared type of a variable (operand: the variable)
VUN_OP(OcDeclType, 104, "decl_type", Assign, fixed(0, 0))
VUN_OP(OcInName, 105, "in_name", Operator, fixed(2, -1))     // name membership (in_name)
VUN_OP(OcIndexNeg, 106, "index_neg", Operator, fixed(1, 0))  // minus in an index context
// records a "$" substitution (operand: length, start)
VUN_OP(OcSubst, 107, "subst", Context, fixed(1, -1))
VUN_OP(OcSubstFirst, 108, "subst_first", Context, fixed(1, -1))  // empties the records, then as 107
// for x in set: first
VUN_OP(OcForInFirst, 109, "for_in_first", Control, fixed(2, -2, OpFlow::Branch))
// for x in set: next
VUN_OP(OcForInNext, 110, "for_in_next", Control, fixed(1, -1, OpFlow::Branch))
// pops a variable, sets it to the current item of the loop the argument
// names (loops out from the innermost one; none: the innermost)
VUN_OP(OcForInCurrent, 111, "for_in_current", Control, fixed(1, -1))
// pops a variable, stores the loop position in it
VUN_OP(OcLoopPosStore, 112, "loop_pos_store", Control, fixed(1, -1))
// pushes the 1-based position of the loop the argument names, as 111
VUN_OP(OcLoopPos, 113, "loop_pos", Control, fixed(0, 1))
// pushes the container of the loop the argument names, as 111
VUN_OP(OcLoopIterator, 114, "loop_iterator", Control, fixed(0, 1))
// collection constructor down to the marker
VUN_OP(OcCollection, 115, "collection", Collection, marker(0, 0, 1))
// constructor joined to the value below
VUN_OP(OcCollectionAppend, 116, "collection_append", Collection, marker(0, 1, 1))
VUN_OP(OcTargetList, 117, "target_list", Collection, marker(0, 0, 1))  // {a b c} target list
VUN_OP(OcRange, 118, "range", Collection, fixed(2, -1))                // range a:b
VUN_OP(OcNop, 119, "nop", Nop, fixed(0, 0))  // no operation; the placeholder the compiler patches
VUN_OP(OcNop120, 120, "nop120", Nop, fixed(0, 0))  // no operation
VUN_OP(OcNop121, 121, "nop121", Nop, fixed(0, 0))  // no operation
VUN_OP(OcShow, 122, "show", Text, fixed(1, -1))    // shows the top value
// size of the container being indexed ($ in brackets)
VUN_OP(OcSize, 123, "size", Index, fixed(0, 1))
VUN_OP(OcEval, 124, "eval", Text, fixed(1, 0))  // eval of a string
// applies the recorded "$" substitutions to the top string
VUN_OP(OcSubstApply, 125, "subst_apply", Context, fixed(1, 0))
// The substitutions push at least one value.
VUN_OP(OcSubstValue, 126, "subst_value", Text, fixed(1, 0))  // "$" substitution of a value
// "$" substitution of an expression's text, creating the names it makes (assignment targets, call
// arguments)
VUN_OP(OcSubstValue2, 127, "subst_value2", Text, fixed(1, 0))
// "$" substitution of a value's text taken as text (member names)
VUN_OP(OcSubstExpr, 128, "subst_expr", Text, fixed(1, 0))
VUN_OP(OcToText, 129, "to_text", Text, fixed(1, 0))  // text conversion
// enters the context of an object or class
VUN_OP(OcEnterContext, 130, "enter_context", Context, fixed(1, 0))
VUN_OP(OcLeaveContext, 131, "leave_context", Context, fixed(0, 0))  // leaves it
VUN_OP(OcThis, 132, "this", Context, fixed(0, 1))                   // this
VUN_OP(OcObjectItem, 133, "object_item", Context, fixed(2, -1))  // element of an object by position
// the same, the object entered as this
VUN_OP(OcObjectItemThis, 134, "object_item_this", Context, fixed(2, -1))
VUN_OP(OcEnterPlain, 135, "enter_plain", Context, fixed(1, 0))  // enters a plain context
VUN_OP(OcLeavePlain, 136, "leave_plain", Context, fixed(0, 0))  // leaves it
VUN_OP(OcThisClass, 137, "thisclass", Context, fixed(0, 1))     // thisclass
VUN_OP(OcDerefValue, 138, "deref_value", Context, fixed(1, 0))  // pointer dereference as a value
// pointer dereference as a variable
VUN_OP(OcDerefVariable, 139, "deref_variable", Context, fixed(1, 0))
VUN_OP(OcPointer, 140, "pointer", Context, fixed(1, 0))  // makes a pointer
// end of a compiled text: ends the run
VUN_OP(OcEndOfText, 141, "end_of_text", End, fixed(0, 0, OpFlow::End))
// end of a clean-up block: passes on a pending error
VUN_OP(OcEndGuard, 142, "end_guard", Control, fixed(0, 0))
// quit: sets the stop flag and ends the run
VUN_OP(OcQuit, 143, "quit", End, fixed(0, 0, OpFlow::End))
VUN_OP(OcSetFolder, 144, "set_folder", Script, fixed(1, -1))  // pops a folder and makes it current
VUN_OP(OcProfileStart, 145, "profile_start", Script, fixed(0, 0))  // profiling: enter a call
VUN_OP(OcProfileEnd, 146, "profile_end", Script, fixed(0, 0))      // profiling: leave a call
VUN_OP(OcNop147, 147, "nop147", Script, fixed(0, 0))               // no operation
VUN_OP(OcNop148, 148, "nop148", Script, fixed(0, 0))               // no operation
VUN_OP(OcNof, 149, "nof", Index, fixed(1, 0))                      // Nof: size
VUN_OP(OcToInt, 150, "to_int", Index, fixed(1, 0))                 // inline conversion to integer
VUN_OP(OcToReal, 151, "to_real", Index, fixed(1, 0))               // to real
VUN_OP(OcToString, 152, "to_string", Index, fixed(1, 0))           // to string
VUN_OP(OcToChar, 153, "to_char", Index, fixed(1, 0))               // to character
VUN_OP(OcOrd, 154, "ord", Index, fixed(1, 0))                      // Ord
VUN_OP(OcIndexOf, 155, "index_of", Index, fixed(1, 0))             // Index
// inverted selection, then Index
VUN_OP(OcIndexInverted, 156, "index_inverted", Index, fixed(1, 0))
// ---- compound assignment on a variable: 157 + operator ----
VUN_OP(OcAddAssign, 157, "add_assign", Assign, fixed(2, -2))               // +=
VUN_OP(OcSubAssign, 158, "sub_assign", Assign, fixed(2, -2))               // -=
VUN_OP(OcMulAssign, 159, "mul_assign", Assign, fixed(2, -2))               // *=
VUN_OP(OcDivAssign, 160, "div_assign", Assign, fixed(2, -2))               // /=
VUN_OP(OcAndAssign, 161, "and_assign", Assign, fixed(2, -2))               // &=
VUN_OP(OcOrAssign, 162, "or_assign", Assign, fixed(2, -2))                 // |=
VUN_OP(OcBitAndAssign, 163, "bit_and_assign", Assign, fixed(2, -2))        // &&=
VUN_OP(OcBitOrAssign, 164, "bit_or_assign", Assign, fixed(2, -2))          // ||=
VUN_OP(OcAppendAssign, 176, "append_assign", Assign, fixed(2, -2))         // //=
VUN_OP(OcAppendColAssign, 177, "append_col_assign", Assign, fixed(2, -2))  // ///=
VUN_OP(OcMatchAssign, 178, "match_assign", Assign, fixed(2, -2))           // ~=
// ---- on an indexed element: 183 + operator ----
VUN_OP(OcAddAssignInd, 183, "add_assign_ind", Assign, fixed(3, -3))               // +=
VUN_OP(OcSubAssignInd, 184, "sub_assign_ind", Assign, fixed(3, -3))               // -=
VUN_OP(OcMulAssignInd, 185, "mul_assign_ind", Assign, fixed(3, -3))               // *=
VUN_OP(OcDivAssignInd, 186, "div_assign_ind", Assign, fixed(3, -3))               // /=
VUN_OP(OcAndAssignInd, 187, "and_assign_ind", Assign, fixed(3, -3))               // &=
VUN_OP(OcOrAssignInd, 188, "or_assign_ind", Assign, fixed(3, -3))                 // |=
VUN_OP(OcBitAndAssignInd, 189, "bit_and_assign_ind", Assign, fixed(3, -3))        // &&=
VUN_OP(OcBitOrAssignInd, 190, "bit_or_assign_ind", Assign, fixed(3, -3))          // ||=
VUN_OP(OcAppendAssignInd, 202, "append_assign_ind", Assign, fixed(3, -3))         // //=
VUN_OP(OcAppendColAssignInd, 203, "append_col_assign_ind", Assign, fixed(3, -3))  // ///=
// ---- on a multi-indexed element: 205 + operator ----
VUN_OP(OcAddAssignMulti, 205, "add_assign_multi", Collection, marker(1, 1, 0))  // +=
VUN_OP(OcSubAssignMulti, 206, "sub_assign_multi", Collection, marker(1, 1, 0))  // -=
VUN_OP(OcMulAssignMulti, 207, "mul_assign_multi", Collection, marker(1, 1, 0))  // *=
VUN_OP(OcDivAssignMulti, 208, "div_assign_multi", Collection, marker(1, 1, 0))  // /=
// ---- on an attribute: 211 + operator ----
VUN_OP(OcAddAssignAttr, 211, "add_assign_attr", Assign, fixed(3, -3))        // +=
VUN_OP(OcSubAssignAttr, 212, "sub_assign_attr", Assign, fixed(3, -3))        // -=
VUN_OP(OcMulAssignAttr, 213, "mul_assign_attr", Assign, fixed(3, -3))        // *=
VUN_OP(OcDivAssignAttr, 214, "div_assign_attr", Assign, fixed(3, -3))        // /=
VUN_OP(OcAndAssignAttr, 215, "and_assign_attr", Assign, fixed(3, -3))        // &=
VUN_OP(OcOrAssignAttr, 216, "or_assign_attr", Assign, fixed(3, -3))          // |=
VUN_OP(OcAppendAssignAttr, 230, "append_assign_attr", Assign, fixed(3, -3))  // //=
