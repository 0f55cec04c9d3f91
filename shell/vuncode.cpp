// Instruction records: construction, ownership by kind, source lines; and the
// code list that holds them.
#include "shell/vuncode.h"

#include "arrays/collectionvalues.h"
#include "language/compilecontext.h"
#include "shell/sources.h"
#include "values/functionvalues.h"
#include "values/values.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Whether a pushed value of type `type` is data the code holds as its own.
bool isDataConstant(VType type) {
    switch (type) {
    case VTInteger:
    case VTLong:
    case VTReal:
    case VTString:
    case VTBlob:
    case VTChar:
    case VTDate:
    case VTIarray:
    case VTRarray:
    case VTSarray:
    case VTLarray:
    case VTBaseArray:
    case VTArray:
    case VTCollection:
    case VTTable:
    case VTMatrix:
    case VTSparseRVector:
    case VTSparseIVector:
    case VTInfint: return true;
    default: return false;
    }
}

}  // namespace

void markCodeConstant(Value* operand) {
    if (operand == nullptr || !isDataConstant(operand->type())) return;
    // Nested collections are walked with a list, not by recursion: a long
    // literal nesting must not run out of native stack.
    std::vector<Value*> left{operand};
    while (!left.empty()) {
        Value* v = left.back();
        left.pop_back();
        if (v == nullptr || !isDataConstant(v->type()) || v->hasFlag(kFlagCodeConstant)) continue;
        v->setFlag(kFlagCodeConstant);
        if (auto* collection = dynamic_cast<CollectionValue*>(v)) {
            const int n = collection->size(0, -1);
            for (int i = 0; i < n; ++i) left.push_back(collection->item(i));
        }
    }
}

VunInstr::VunInstr() : kind(BcOperation), opCode(OcNop), operand(nullptr) { init_defaults(); }

VunInstr::VunInstr(OpCode op, int argument) : kind(BcOperation), opCode(op), operand(nullptr) {
    init_defaults();
    arg = argument;
}

VunInstr::VunInstr(ByteCodeType kind, OpCode op) : kind(kind), opCode(op), operand(nullptr) {
    init_defaults();
}

VunInstr::VunInstr(ByteCodeType kind, Value* value) : kind(kind), opCode(OcNop), operand(value) {
    // A kind-4 record holds its value through a cell, whoever makes it.
    if (kind == BcPushCell) cell = new Value*(value);
    init_defaults();
}

VunInstr::VunInstr(Value* value, bool throughCell)
    : kind(throughCell ? BcPushCell : BcPushOperand), opCode(OcNop), operand(value) {
    if (throughCell) cell = new Value*(value);
    init_defaults();
}

void VunInstr::init_defaults() {
    refCount = 0;
    arg = kNoAddr;
    substFlag = 0;
    fusion = 0;
    memberCache = MemberSlotCache();
    callSite = nullptr;
    contAddr = kNoAddr;
    exitAddr = kNoAddr;
    tryAddr = kNoAddr;
    errorAddr = kNoAddr;
    declType = VTUnknown;
    source = nullptr;
    line = -1;
    column = -1;
    lineStart = nullptr;
    flags = 0;
    function = nullptr;
}

VunInstr::~VunInstr() {
    switch (kind) {
    case BcPushOperand:
    case BcPushValue:
    case BcPushVariable:
        if (operand != nullptr) operand->release();
        operand = nullptr;
        break;
    case BcOperation:
        // Only the jump table is owned through the operand; operation 104's
        // variable and the substitution span of 107/108 are not.
        if (opCode == OcJumpTable && jumpTable != nullptr) {
            for (int i = 0; i < jumpTable->size; ++i) {
                if (jumpTable->data[i] != nullptr) jumpTable->data[i]->release();
            }
            delete jumpTable;
            jumpTable = nullptr;
        }
        break;
    case BcPushCell:
        if (cell != nullptr) {
            if (*cell != nullptr) (*cell)->release();
            *cell = nullptr;
            delete cell;
            cell = nullptr;
        }
        break;
    }
    delete callSite;
    callSite = nullptr;
    if (function != nullptr) function->release();
    function = nullptr;
}

VunString VunInstr::sourceLine(const VunString& defaultText) const {
    if (lineStart == nullptr) return defaultText;
    const char* end = lineStart;
    while (*end != '\0' && *end != '\n') ++end;
    return VunString(lineStart, static_cast<int>(end - lineStart));
}

VunString VunInstr::sourceLinePrev() const {
    // Without the source text there is no safe place to stop stepping back.
    if (lineStart == nullptr || source == nullptr || source->text == nullptr) return "";
    const char* textStart = source->text;
    // A line start outside the source text (a record moved to another
    // source) has no preceding line that can be read safely.
    std::less<const char*> before;
    if (before(lineStart, textStart) || before(textStart + std::strlen(textStart), lineStart)) {
        return "";
    }
    const char* p = lineStart;
    while (p > textStart && (p[-1] == '\n' || p[-1] == '\r')) --p;
    const char* end = p;
    while (p > textStart && p[-1] != '\n') --p;
    return VunString(p, static_cast<int>(end - p));
}

VunCode::VunCode(int room) : TCollection(room, 0) {}

void VunCode::growList() {
    Grow();
    followCodeList(this);
}

VunCode::~VunCode() {
    for (int i = 0; i < count; ++i) at(i)->release();
    count = 0;
    for (int i = 0; i < kept_.count; ++i) static_cast<Value*>(kept_.items[i])->release();
    kept_.count = 0;
}

void VunCode::keep(Value* v) {
    v->addRef();
    kept_.Insert(v);
}

void VunCode::truncate(int newCount) {
    if (newCount < 0) newCount = 0;
    if (newCount >= count) return;
    const auto oldCount = static_cast<unsigned>(count);
    while (count > newCount) {
        --count;
        at(count)->release();
    }
    for (int i = std::max(0, newCount - kFusionLookAhead); i < newCount; ++i) at(i)->fusion = 0;
    // The decoded entries of the records given back, and of those whose
    // sequences may have reached into them, are read again.
    const unsigned from = static_cast<unsigned>(std::max(0, newCount - kFusionLookAhead));
    for (unsigned i = from; i < std::min(oldCount, decodedRoom_); ++i) decoded_[i] = DecodedInstr{};
}

void VunCode::growDecoded(unsigned size) {
    const unsigned room = std::max(size, 2 * decodedRoom_);
    auto grown = std::make_unique<DecodedInstr[]>(room);
    std::copy(decoded_.get(), decoded_.get() + decodedRoom_, grown.get());
    decoded_ = std::move(grown);
    decodedRoom_ = room;
}

void VunCode::FreeItem(void* item) { delete static_cast<VunInstr*>(item); }
