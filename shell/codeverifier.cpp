// The code verifier: an abstract run of one body over the lowest stack
// depth each instruction can be reached with and the argument markers known
// to lie below it on every path.
#include "shell/codeverifier.h"

#include <algorithm>
#include <vector>

#include "containers/array.h"
#include "shell/opcodes.h"
#include "shell/vuncode.h"
#include "values/wordvalues.h"

namespace {

// What is known on entry to an instruction: the lowest depth above the
// base, and the positions of the markers every path left below it, the
// innermost last. Each instruction has two entries: reached in order, and
// reached inside an error handler (through a try or on-error target, until
// the error is cleared), where the end of a clean-up block passes the
// error on instead of going on.
struct Entry {
    int depth = -1;  // -1: not reached yet
    std::vector<int> markers;
};

class Verifier {
public:
    Verifier(const VunCode& code, int start, int end)
        : code_(code),
          start_(start),
          end_(end),
          entries_(end > start ? static_cast<size_t>(end - start) * 2 : 0) {}

    bool run(VunString* why);

private:
    bool fail(int at, const char* reason) {
        failedAt_ = at;
        reason_ = reason;
        return false;
    }
    // Joins `depth` and `markers` into the entry of `target`; false when
    // the target lies outside the body. The body's end leaves it.
    bool flowTo(int target, int depth, const std::vector<int>& markers, bool handler, int from);
    bool step(int slot);
    bool stepOperation(int at, const VunInstr* instr, int depth, std::vector<int>& markers,
                       bool handler);
    bool errorTargets(int at, const VunInstr* instr);

    const VunCode& code_;
    int start_;
    int end_;
    std::vector<Entry> entries_;
    std::vector<int> work_;
    int failedAt_ = -1;
    const char* reason_ = "";
};

bool Verifier::flowTo(int target, int depth, const std::vector<int>& markers, bool handler,
                      int from) {
    // The end of the body, or no instruction at all, ends the run.
    if (target == end_ || target == kNoAddr) return true;
    if (target < start_ || target > end_) return fail(from, "jump outside its body");
    const int slot = (target - start_) * 2 + (handler ? 1 : 0);
    Entry& entry = entries_[static_cast<size_t>(slot)];
    if (entry.depth < 0) {
        entry.depth = depth;
        entry.markers = markers;
        work_.push_back(slot);
        return true;
    }
    // The lowest depth, and the markers both paths have at the same
    // distance from the top, innermost first: paths that left different
    // numbers of values further down still agree on the arguments above.
    const int lowest = std::min(depth, entry.depth);
    std::vector<int> shared;
    for (auto a = entry.markers.crbegin(), b = markers.crbegin();
         a != entry.markers.crend() && b != markers.crend(); ++a, ++b) {
        const int fromTop = entry.depth - *a;
        if (fromTop != depth - *b || lowest - fromTop < 0) break;
        shared.push_back(lowest - fromTop);
    }
    std::reverse(shared.begin(), shared.end());
    const bool changed = lowest != entry.depth || shared != entry.markers;
    entry.depth = lowest;
    entry.markers = std::move(shared);
    if (changed) work_.push_back(slot);
    return true;
}

// The error actions continue at their targets with the stack cut back to
// the run's depth or a try block's, which is at least the base: the
// continuation with the error cleared, the try and on-error targets inside
// the handler. The exit target ends the run; it only has to lie inside.
bool Verifier::errorTargets(int at, const VunInstr* instr) {
    static const std::vector<int> kNoMarkers;
    if (instr->exitAddr != kNoAddr && (instr->exitAddr < start_ || instr->exitAddr > end_))
        return fail(at, "jump outside its body");
    const struct {
        int32_t target;
        bool handler;
    } targets[] = {{instr->contAddr, false}, {instr->tryAddr, true}, {instr->errorAddr, true}};
    for (const auto& t : targets) {
        if (t.target == kNoAddr || t.target == -1) continue;
        if (!flowTo(t.target, 0, kNoMarkers, t.handler, at)) return false;
    }
    return true;
}

bool Verifier::stepOperation(int at, const VunInstr* instr, int depth, std::vector<int>& markers,
                             bool handler) {
    const OpInfo* info = opInfo(instr->opCode);
    if (info == nullptr) return fail(at, "unknown operation");
    if (instr->opCode == OcDeclType && instr->operand == nullptr)
        return fail(at, "operation without its operand");
    if (depth < info->needs) return fail(at, "value stack below its base");
    int after;
    if (info->below < 0) {
        // Operations that pop a value only when there is one never go below.
        after = std::max(0, depth + info->delta);
        const int kept = std::min(after, depth - info->needs);
        while (!markers.empty() && markers.back() >= kept) markers.pop_back();
    } else {
        // The innermost marker beneath the fixed values on top.
        while (!markers.empty() && markers.back() > depth - 1 - info->above) markers.pop_back();
        if (markers.empty()) return fail(at, "no argument marker");
        const int marker = markers.back();
        if (marker < info->below) return fail(at, "value stack below its base");
        after = marker - info->below + info->pushes;
        while (!markers.empty() && markers.back() >= marker - info->below) markers.pop_back();
    }
    // Clearing the error leaves the handler; inside it the end of a
    // clean-up block passes the error on to its own targets.
    if (instr->opCode == OcClearError) handler = false;
    if (instr->opCode == OcEndGuard && handler) return true;
    const auto to = [&](int target) { return flowTo(target, after, markers, handler, at); };
    switch (info->flow) {
    case OpFlow::Next: return to(at + 1);
    case OpFlow::Jump: return to(instr->arg);
    case OpFlow::Branch: return to(instr->arg) && to(at + 1);
    case OpFlow::Table: {
        const Array<VunInstr*>* table = instr->jumpTable;
        if (table != nullptr) {
            for (int k = 0; k < table->size; ++k) {
                const VunInstr* entry = table->data[k];
                if (entry != nullptr && !to(entry->arg)) return false;
            }
        }
        return to(instr->arg) && to(at + 1);
    }
    case OpFlow::End: return true;
    }
    return true;
}

bool Verifier::step(int slot) {
    const int at = start_ + slot / 2;
    const bool handler = (slot & 1) != 0;
    const VunInstr* instr = code_.at(at);
    if (instr == nullptr) return fail(at, "missing instruction");
    const Entry& entry = entries_[static_cast<size_t>(slot)];
    const int depth = entry.depth;
    std::vector<int> markers = entry.markers;
    if (!errorTargets(at, instr)) return false;
    switch (instr->kind) {
    case BcPushOperand:
    case BcPushValue:
    case BcPushVariable:
        if (instr->operand == nullptr) return fail(at, "push without its operand");
        if (instr->kind == BcPushOperand && isArgMarker(instr->operand)) markers.push_back(depth);
        return flowTo(at + 1, depth + 1, markers, handler, at);
    case BcPushCell: return flowTo(at + 1, depth + 1, markers, handler, at);
    case BcOperation: return stepOperation(at, instr, depth, markers, handler);
    }
    return fail(at, "unknown instruction kind");
}

bool Verifier::run(VunString* why) {
    bool ok = start_ >= 0 && start_ <= end_ && end_ <= code_.size();
    if (!ok) fail(start_, "body outside the code");
    if (ok) {
        static const std::vector<int> kNoMarkers;
        ok = flowTo(start_, 0, kNoMarkers, false, start_);
    }
    while (ok && !work_.empty()) {
        const int at = work_.back();
        work_.pop_back();
        ok = step(at);
    }
    if (!ok && why != nullptr) {
        *why =
            VunString::printf("instruction %d of [%d, %d): %s", failedAt_, start_, end_, reason_);
    }
    return ok;
}

}  // namespace

bool verifyCodeBody(const VunCode& code, int start, int end, VunString* why) {
    Verifier verifier(code, start, end);
    return verifier.run(why);
}
