// The type order, class ids for script classes and the class-table reads of
// the value layer.
#include "values/classtable.h"

#include <cstring>

#include "base/hooks.h"
#include "base/vunmessages.h"
#include "values/classvalues.h"

namespace {

// Answers questions about type codes: how unlike types rank, which class id is free, and which
// class object, name or format belongs to a code. The weights sit in an array built at compile
// time, while the shell's table is fetched through the hooks on each call, so a table that appears
// or changes later is seen at once. In the look-ups by code, a missing hook, table or entry gives
// null or an empty text without a message.
constexpr int kHeaviest = 2147483647;

// Weights of the type order by code; codes absent here weigh kHeaviest.
struct TypeWeight {
    int code;
    int weight;
};
// Each code must lie in 0 to 400, since WeightTable uses it as an index while compiling. Local and
// global variables share weight 23, so neither ranks before the other.
constexpr TypeWeight kTypeWeights[] = {
    {VTUnknown, 0},         {VTNull, 1},           {VTInteger, 2},       {VTReal, 3},
    {VTLogical, 4},         {VTString, 5},         {VTIarray, 6},        {VTRarray, 7},
    {VTLarray, 8},          {VTSarray, 9},         {VTCollection, 10},   {VTArray, 11},
    {VTTable, 12},          {VTDate, 13},          {VTMatrix, 14},       {VTPreference, 15},
    {VTSelection, 16},      {VTIndex, 17},         {VTFunction, 18},     {VTCommand, 19},
    {VTMacro, 20},          {VTBlob, 21},          {VTModule, 22},       {VTLocalVariable, 23},
    {VTGlobalVariable, 23}, {VTRword, 24},         {VTAlias, 25},        {VTRange, 26},
    {VTClass, 27},          {VTOrderX, 28},        {VTDbTable, 29},      {VTDbTableField, 30},
    {VTDatabase, 31},       {VTQtable, 32},        {VTFolder, 33},       {VTLink, 34},
    {VTOrder400, 35},       {VTChar, 36},          {VTRemoteObject, 37}, {VTOrderH, 38},
    {VTSparseRVector, 40},  {VTSparseIVector, 41},
};

// The weights by code for codes below 401, filled once from the list.
struct WeightTable {
    int weight[401];
    constexpr WeightTable() : weight() {
        // The heaviest weight goes in first, so that codes missing from the list don't keep the
        // zero that belongs to VTUnknown.
        for (int& w : weight) w = kHeaviest;
        for (const TypeWeight& t : kTypeWeights) weight[t.code] = t.weight;
    }
};
constexpr WeightTable kWeightTable;

ClassValue** shellTable() {
    const VunHooks& hooks = vunHooks();
    return hooks.shellClassTable != nullptr
               ? reinterpret_cast<ClassValue**>(hooks.shellClassTable())
               : nullptr;
}

}  // namespace

int getVTypeWeight(VType code) {
    return (code >= 0 && code <= 400) ? kWeightTable.weight[code] : kHeaviest;
}

int genvtype(int code, ClassValue** table) {
    if (table == nullptr) table = shellTable();
    if (code == 0) {
        // The search runs downwards: with 899 and 898 taken and 897 free it returns 897. Without
        // any table the first pass already succeeds and gives 899.
        for (int k = kClassTableSize - 1; k >= 0; --k)
            if (table == nullptr || table[k] == nullptr) return k;
        WRER("max number of classes exeeded\n");
        return -1;
    }
    if (table != nullptr && code > 0 && code < kClassTableSize && table[code] != nullptr)
        WRER("letter '%c' is already used\n", code);
    return code;
}

const void* classAt(Interpreter* I, int code) {
    // The range test has to come before the table is indexed, because the hook hands over a bare
    // pointer without a length.
    if (code < 0 || code >= kClassTableSize) return nullptr;
    const VunHooks& hooks = vunHooks();
    if (hooks.classTable == nullptr) return nullptr;
    void** table = hooks.classTable(I);
    return table != nullptr ? table[code] : nullptr;
}

VunString classNameAt(Interpreter* I, int code) {
    const void* cls = classAt(I, code);
    if (cls == nullptr || vunHooks().className == nullptr) return "";
    return vunHooks().className(cls);
}

ClassValue* classByName(ClassValue* const* table, const char* name) {
    if (table == nullptr) return nullptr;
    for (int i = 0; i < kClassTableSize; ++i) {
        ClassValue* cls = table[i];
        if (cls == nullptr) continue;
        // A class whose name is null is ruled out before strcmp, so it can match a null `name` but
        // no text.
        const bool match = name != nullptr
                               ? !cls->name.isNull() && std::strcmp(cls->name.cs(), name) == 0
                               : cls->name.isNull();
        if (match) return cls;
    }
    return nullptr;
}

VunString classFormatAt(Interpreter* I, int code) {
    const void* cls = classAt(I, code);
    if (cls == nullptr || vunHooks().classAttributeText == nullptr) return "";
    return VunString(vunHooks().classAttributeText(cls, "format"));
}
