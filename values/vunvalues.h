// The value model: every script value and the named objects that hold them.
//
// Map of values/:
// - values: the root class `Value` (header, release idiom, the virtual
//   operations) and `ValueRef`, the handle C++ code holds values with.
// - classtable: type order, class ids for script classes, reads of the
//   shell's class table; valueoperators: the operator functions (attempt
//   orders, null propagation, type-order fallback); valueconversions: the
//   conversion registries and the free conversions.
// - intvalues, realvalues, nullvalues, logvalues, stringvalues (+ stringops),
//   regexpstringvalues, miscobjects (ranges): the scalar values; scalarops:
//   helpers private to them.
// - vunobjectvalue (named-object base), vunobjects (+ objectvariables): the
//   object tables; foldervalue, aliasvalue, wordvalues (plurals and
//   reserved-word values), variablevalues, loopitems.
// - functionvalues (+ functemplates, userfunctionvalues, scriptcall): built-in
//   functions and commands with their argument templates, script functions;
//   classvalues: class objects; userclassvalues: script classes;
//   classinstancevalues (+ instancestruct): their instances; objectlisting:
//   listing, filtering and bulk deletion of the objects of a table.
// - pointervalue, linkvalue, propertyvalue, preferencevalue (preferences,
//   their instances and sets): values that stand for or select other values.
// - optable: the operator table shared with the scanner; valuepacket (+
//   scalarpackets, objectpackets): the value packet, its frame and bodies;
//   packetbytes: the little-endian fields of packet bodies.
// - valuemakers: values this folder hands out but does not name (the array
//   layer defines them); valuecontext: the interpreter's pools as seen from
//   here.
//
// How data moves: values are made with count 0 and held by whoever keeps a
// pointer; operators answer new values (count 0) or the shared logicals;
// indexing answers one reference for the caller. Everything above the value
// layer (interpreter, shell) is reached through base/hooks.h.
//
// Other folders may include any header listed above; scalarops.h and
// packetbytes.h serve the value classes here and in arrays/ alone.
#pragma once

#include "values/classtable.h"
#include "values/intvalues.h"
#include "values/logvalues.h"
#include "values/nullvalues.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"
#include "values/valueconversions.h"
#include "values/valuemakers.h"
#include "values/valueoperators.h"
#include "values/values.h"
