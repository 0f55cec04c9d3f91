// Process-wide set-up and clean-up around the one shell: the shared logical
// values, the registry of option words and the two conversion tables.
#pragma once

class Value;

// The shared logical values true and false while the process runs; each
// holds one reference for `LogicalValues`. Null before `VunInit` and after
// `VunDone` has released the last reference.
extern Value* TrueLogicalValue;
extern Value* FalseLogicalValue;

// Makes the shared logical values (flag word 8; false at position 0 of
// `LogicalValues`, true at position 1), the registry of option words, the
// value conversion table and the automatic conversion table. Runs before the
// shell is made.
void VunInit();

// Releases the shared logical values: each is deleted, and its global and
// its entry of `LogicalValues` cleared, when no other holder is left. Runs
// after the shell is destroyed.
void VunDone();
