// Evaluation of the evaluator's tree: each operator on variants, keyed
// selections through the filters, membership, member access and indexing,
// calls of the catalogue and of the evaluator's own functions or columns.
// A failing node records the first error and yields Null; evaluation goes on.
#include <cstdint>

#include "base/debug_env.h"
#include "base/vunregex.h"
#include "base/vunstringrep.h"
#include "base/vunstringvector.h"
#include "containers/vunfind.h"
#include "eval/vuneval.h"
#include "eval/vunevalfunctions.h"

namespace {

// Keyed membership: the value under the key is (not) in the list.
class InFilter : public VunVariantVectorFilter {
public:
    InFilter(const VunVariant& list, bool sorted) : list_(list), sorted_(sorted) {}
    bool operator()(const VunVariant& v) const override;

private:
    const VunVariant& list_;
    bool sorted_;
};

// `x` in `list` (a Collection): by bisection when the list is sorted,
// else element by element.
bool isMember(const VunVariant& x, const VunVariant& list, bool sorted) {
    if (list.type() != vvVVector) return false;
    const VunVariantVector& items = list.atVVector();
    if (sorted) return vunBinarySearch(items, x, 0, items.size() - 1) >= 0;
    for (int i = 0; i < items.size(); ++i)
        if (items[i].compareTo(x) == 0) return true;
    return false;
}

bool InFilter::operator()(const VunVariant& v) const { return isMember(v, list_, sorted_); }

// The text of `v` with its option byte: a String as it is.
VunString textOf(const VunVariant& v) {
    return v.type() == vvString ? v.atString() : v.toString(nullptr);
}

StringCmpMode caseMode(const VunString& pattern) {
    return (pattern.optionByte() & 1) != 0 ? CaseInsensitive : ExactBytes;
}

bool matchesRegex(const VunVariant& v, const VunRegex& re) {
    if (!re.isCompiled()) return false;
    int len = 0;
    return v.toString(nullptr).index(re, &len) != -1;
}

VunVariant logical(bool b) { return VunVariant(b); }

}  // namespace

// ---- Filters ---------------------------------------------------------------------

bool EqFilter::operator()(const VunVariant& v) const { return v.compareTo(value) == 0; }
bool NeqFilter::operator()(const VunVariant& v) const { return v.compareTo(value) != 0; }
bool GtFilter::operator()(const VunVariant& v) const { return v.compareTo(value) > 0; }
bool GteFilter::operator()(const VunVariant& v) const { return v.compareTo(value) >= 0; }
bool LsFilter::operator()(const VunVariant& v) const { return v.compareTo(value) < 0; }
bool LseFilter::operator()(const VunVariant& v) const { return v.compareTo(value) <= 0; }

MatchFilter::MatchFilter(const VunString& p) : pattern(new VunRegex(p, 0)) {}
MatchFilter::~MatchFilter() = default;
bool MatchFilter::operator()(const VunVariant& v) const { return matchesRegex(v, *pattern.ptr()); }

bool StartsFilter::operator()(const VunVariant& v) const {
    return v.toString(nullptr).startsWith(pattern.length(), pattern.cs(), caseMode(pattern));
}
bool EndsFilter::operator()(const VunVariant& v) const {
    return v.toString(nullptr).endsWith(pattern.length(), pattern.cs(), caseMode(pattern));
}
bool SubstrFilter::operator()(const VunVariant& v) const {
    return v.toString(nullptr).index(pattern.length(), pattern.cs(), 0, caseMode(pattern)) != -1;
}

// ---- Evaluation ------------------------------------------------------------------

VunVariant VunEval::eval() {
    mode_ = 0;
    argDepth_ = 0;
    return evalNode(root_, nullptr);
}

bool VunEval::eval(VunVariant& result, VunString* error) {
    result = eval();
    if (errorCode_ == 0) return true;
    if (error != nullptr) *error = errorText_;
    return false;
}

VunVariant VunEval::evalNode(const URefPointer<VunEvalNode>& node, const VunVariant* current) {
    if (node.isNull()) return VunVariant();
    if (node->op == -1) return evalOperand(*node, current);
    return evalOperator(*node, current);
}

VunVariant VunEval::funcIByName(const VunString& name, const VunVariantVector&) {
    setError(1, VunStringRep("unknown identifier '%1'").arg(name).s());
    return VunVariant();
}

void VunEval::resetErrorCount(int (*callback)(const char*)) {
    VUN_CHECK(builtins.notNull());
    FuncMessageIO& io = builtins->messageIO();
    io.error_f = callback;
    io.resetErrorCounts();
}

// Dispatch on the operator; the number of children is fixed by the parser.
VunVariant VunEval::evalOperator(const VunEvalNode& node, const VunVariant* current) {
    const int n = node.nneib();
    switch (node.op) {
    case OpAdd:
    case OpMul:
    case OpDiv: VUN_CHECK(n == 2); return evalArith(node, current);
    case OpSub:
        VUN_CHECK(n == 1 || n == 2);
        if (n == 2) return evalArith(node, current);
        return -evalNode(node.neib[0], current);
    case OpAnd:
    case OpOr: {
        VUN_CHECK(n == 2);
        const bool r = evalNode(node.neib[1], current).toBool(nullptr);
        const bool l = evalNode(node.neib[0], current).toBool(nullptr);
        return logical(node.op == OpAnd ? (r && l) : (r || l));
    }
    case OpNot: VUN_CHECK(n == 1); return logical(!evalNode(node.neib[0], current).toBool(nullptr));
    case OpPower: {
        VUN_CHECK(n == 2);
        const VunVariant r = evalNode(node.neib[1], current);
        return evalNode(node.neib[0], current).toPower(r);
    }
    case OpForEach: VUN_CHECK(n == 2); return evalRemainder(node, current);
    case OpEq:
    case OpLs:
    case OpGt:
    case OpLse:
    case OpGte:
    case OpNeq: {
        VUN_CHECK(n == 2 || n == 3);
        if (n == 3) return evalKeyed(node, current);
        const VunVariant r = evalNode(node.neib[1], current);
        const int k = evalNode(node.neib[0], current).compareTo(r);
        switch (node.op) {
        case OpEq: return logical(k == 0);
        case OpLs: return logical(k < 0);
        case OpGt: return logical(k > 0);
        case OpLse: return logical(k <= 0);
        case OpGte: return logical(k >= 0);
        default: return logical(k != 0);
        }
    }
    case OpMatch:
    case OpNMatch: VUN_CHECK(n == 2 || n == 3); return evalMatch(node, current);
    case OpMatchAll:
    case OpNMatchAll:
    case OpMatchStart:
    case OpNMatchStart:
    case OpMatchEnd:
    case OpNMatchEnd: VUN_CHECK(n == 2 || n == 3); return evalTextTest(node, current);
    case OpIn:
    case OpNotIn:
        VUN_CHECK(n == 2 || n == 3);
        if (n == 3) return evalKeyed(node, current);
        return evalMembership(node, current);
    case OpArrow: VUN_CHECK(n == 2); return evalMember(node, current);
    case OpIndexMark: VUN_CHECK(n == 2 || n == 3); return evalIndex(node, current);
    case OpSubstMark:
        VUN_CHECK(n == 0);
        if (current == nullptr) {
            setError(1, "can not use '$' outside index [] expression\n");
            return VunVariant();
        }
        return VunVariant(int64_t(current->vectorSize()));
    case OpBraces: return evalList(node, current);
    case OpCondition: {
        VUN_CHECK(n == 3);
        const bool c = evalNode(node.neib[0], current).toBool(nullptr);
        return evalNode(node.neib[c ? 1 : 2], current);
    }
    case OpBraces2: VUN_CHECK(n % 2 == 0); return evalMap(node, current);
    default:
        setError(1, VunString("'") + opAsString(OpType(node.op)) + "' is not supported\n");
        return VunVariant();
    }
}

// + - * / of two operands: the left promoted for the right, then the
// compound assignment. Ints divided by 0 are reported.
VunVariant VunEval::evalArith(const VunEvalNode& node, const VunVariant* current) {
    const VunVariant r = evalNode(node.neib[1], current);
    const VunVariant l = evalNode(node.neib[0], current);
    VunVariant c = l.numBinOpConvert(r);
    switch (node.op) {
    case OpAdd: c += r; break;
    case OpSub: c -= r; break;
    case OpMul: c *= r; break;
    default:
        if (l.type() == vvInt && r.type() == vvInt && r.atInt() == 0)
            setError(1, "division by zero\n");
        c /= r;
        break;
    }
    return c;
}

// The 64-bit remainder with the sign of the dividend. A remainder by 0 and
// the most negative integer modulo -1 have no value: Null.
VunVariant VunEval::evalRemainder(const VunEvalNode& node, const VunVariant* current) {
    const VunVariant r = evalNode(node.neib[1], current);
    const VunVariant l = evalNode(node.neib[0], current);
    const int64_t b = r.toInt(nullptr);
    const int64_t a = l.toInt(nullptr);
    if (b == 0) {
        if (l.type() == vvInt && r.type() == vvInt) setError(1, "division by zero\n");
        return VunVariant();
    }
    if (b == -1) return a == INT64_MIN ? VunVariant() : VunVariant(int64_t(0));
    return VunVariant(int64_t(a % b));
}

// collection -> key op value: the maps of the collection whose value under
// the key passes the comparison (or the membership test of in and !in).
VunVariant VunEval::evalKeyed(const VunEvalNode& node, const VunVariant* current) {
    const VunVariant value = evalNode(node.neib[1], current);
    const VunString key = evalNode(node.neib[2], current).toString(nullptr);
    const VunVariantVector items = evalNode(node.neib[0], current).toVVector(nullptr);
    switch (node.op) {
    case OpEq: return VunVariant(items.filter(key, EqFilter(value), false));
    case OpLs: return VunVariant(items.filter(key, LsFilter(value), false));
    case OpGt: return VunVariant(items.filter(key, GtFilter(value), false));
    case OpLse: return VunVariant(items.filter(key, LseFilter(value), false));
    case OpGte: return VunVariant(items.filter(key, GteFilter(value), false));
    case OpNeq: return VunVariant(items.filter(key, NeqFilter(value), false));
    default: {
        const bool sorted = node.neib[1]->isConstant();
        return VunVariant(items.filter(key, InFilter(value, sorted), node.op == OpNotIn));
    }
    }
}

// ~ and !~: with a text key the maps whose field matches; otherwise the
// value (indexed by a non-text key) against the pattern.
VunVariant VunEval::evalMatch(const VunEvalNode& node, const VunVariant* current) {
    const bool invert = node.op == OpNMatch;
    VunVariant a = evalNode(node.neib[0], current);
    // A pattern compiled at parse time is used in place: copying a Regexp
    // variant would compile it again.
    const VunEvalNode& patternNode = *node.neib[1];
    const bool compiled = patternNode.isConstant() && patternNode.value.type() == vvRegex;
    const VunVariant evaluated = compiled ? VunVariant() : evalNode(node.neib[1], current);
    const VunVariant& b = compiled ? patternNode.value : evaluated;
    const VunVariant c = node.nneib() == 3 ? evalNode(node.neib[2], nullptr) : VunVariant();
    if (c.type() == vvString) {
        const VunVariantVector items = a.toVVector(nullptr);
        return VunVariant(items.filter(c.atString(), MatchFilter(b.toString(nullptr)), invert));
    }
    if (!c.isNull()) {
        bool ok = true;
        a = a.indexAt(c, &ok);
        if (!ok) {
            setError(1, VunStringRep("bad index '%1'\n").arg(c.toString(nullptr)).s());
            return VunVariant();
        }
    }
    if (b.type() == vvRegex) return logical(matchesRegex(a, b.atRegex()) != invert);
    const VunRegex re(b.toString(nullptr), 0);
    return logical(matchesRegex(a, re) != invert);
}

// ~~ ~^ ~$ and their negations: substring, prefix and suffix tests.
VunVariant VunEval::evalTextTest(const VunEvalNode& node, const VunVariant* current) {
    const bool invert =
        node.op == OpNMatchAll || node.op == OpNMatchStart || node.op == OpNMatchEnd;
    const VunVariant a = evalNode(node.neib[0], current);
    const VunVariant b = evalNode(node.neib[1], current);
    const VunVariant c = node.nneib() == 3 ? evalNode(node.neib[2], nullptr) : VunVariant();
    const VunString pattern = textOf(b);
    if (c.type() == vvString) {
        const VunVariantVector items = a.toVVector(nullptr);
        const VunString& key = c.atString();
        switch (node.op) {
        case OpMatchStart:
        case OpNMatchStart: return VunVariant(items.filter(key, StartsFilter(pattern), invert));
        case OpMatchEnd:
        case OpNMatchEnd: return VunVariant(items.filter(key, EndsFilter(pattern), invert));
        default: return VunVariant(items.filter(key, SubstrFilter(pattern), invert));
        }
    }
    bool found = false;
    switch (node.op) {
    case OpMatchStart:
    case OpNMatchStart: found = StartsFilter(pattern)(a); break;
    case OpMatchEnd:
    case OpNMatchEnd: found = EndsFilter(pattern)(a); break;
    default: found = SubstrFilter(pattern)(a); break;
    }
    return logical(found != invert);
}

// in and !in: a constant list (sorted by the parser) is searched by
// bisection and never evaluated.
VunVariant VunEval::evalMembership(const VunEvalNode& node, const VunVariant* current) {
    const VunVariant x = evalNode(node.neib[0], current);
    const VunEvalNode& right = *node.neib[1];
    bool found = false;
    if (right.isConstant() && right.value.type() == vvVVector) {
        found = isMember(x, right.value, true);
    } else {
        found = isMember(x, evalNode(node.neib[1], current), false);
    }
    return logical(found != (node.op == OpNotIn));
}

// value -> key: the element(s) under the key, always as a vector.
VunVariant VunEval::evalMember(const VunEvalNode& node, const VunVariant* current) {
    const VunVariant c = evalNode(node.neib[0], current);
    const VunVariant k = evalNode(node.neib[1], &c);
    VunVariant r = c.indexAt(k, nullptr);
    if (r.type() != vvString && VunVariant::isVectorType(r.type())) return r;
    VunVariantVector one;
    one.append(r);
    return VunVariant(one);
}

// value[i] and value[a:b], positions from 1; "$" inside is the size.
VunVariant VunEval::evalIndex(const VunEvalNode& node, const VunVariant* current) {
    const VunVariant v = evalNode(node.neib[0], current);
    if (node.nneib() == 2) {
        const VunVariant i = evalNode(node.neib[1], &v);
        bool ok = true;
        VunVariant r = v.indexAt(i, &ok);
        if (ok) return r;
        setError(1, VunStringRep("bad index '%1'\n").arg(i.toString(nullptr)).s());
        return VunVariant();
    }
    bool okA = true;
    bool okB = true;
    int64_t a = evalNode(node.neib[1], &v).toInt(&okA);
    int64_t b = evalNode(node.neib[2], &v).toInt(&okB);
    if (a > INT32_MAX) a = INT32_MAX;
    if (b > INT32_MAX) b = INT32_MAX;
    if (!okA || !okB || a < 1 || b < a || v.vectorSize() < b) {
        setError(1, VunStringRep("bad index pair '%1:%2'\n").arg(long(a)).arg(long(b)).s());
        return VunVariant();
    }
    return v.vectorMid(int(a - 1), int(b - a + 1));
}

VunVariant VunEval::evalList(const VunEvalNode& node, const VunVariant* current) {
    const int n = node.nneib();
    VunVariantVector items(n);
    for (int i = 0; i < n; ++i) items.r(i) = evalNode(node.neib[i], current);
    return VunVariant(items);
}

// Pairs of key and value; a later pair replaces an earlier one of its key.
VunVariant VunEval::evalMap(const VunEvalNode& node, const VunVariant* current) {
    VunVariantMap map;
    for (int i = 0; i + 1 < node.nneib(); i += 2) {
        const VunVariant value = evalNode(node.neib[i + 1], current);
        const VunString key = evalNode(node.neib[i], current).toString(nullptr);
        map[key] = value;
    }
    return VunVariant(map);
}

// Operands: constants, the default argument, calls.
VunVariant VunEval::evalOperand(const VunEvalNode& node, const VunVariant* current) {
    switch (node.funcIndex) {
    case VunEvalNode::kConstant:
    case VunEvalNode::kConstantAlt: return node.value;
    case VunEvalNode::kDefaultArg: return defaultArgument();
    default: break;
    }
    const VunVariantVector& args = evalArguments(node, current);
    if (node.funcIndex == VunEvalNode::kUnresolved) return funcIByName(node.name, args);
    if (node.funcIndex >= EVAL_BUILTIN_START) return evalBuiltin(node, args);
    if ((mode_ & kParsing) != 0) return VunVariant();
    return funcI(node.funcIndex, args);
}

VunVariant VunEval::evalBuiltin(const VunEvalNode& node, const VunVariantVector& args) {
    VUN_CHECK(builtins.notNull());
    VunVariant result = builtins->evalFunc(node.funcIndex - EVAL_BUILTIN_START, args);
    const VunStringVector& messages = builtins->messageIO().messages();
    if (messages.size() > 0) setError(1, messages.join("", "\n", ""));
    return result;
}

// The argument values of a call, in a vector kept per call depth so that
// evaluating a call again allocates nothing.
const VunVariantVector& VunEval::evalArguments(const VunEvalNode& node, const VunVariant* current) {
    const int depth = argDepth_;
    if (argPool_.size() <= depth) argPool_.resize(depth + 1);
    const int n = node.nneib();
    ++argDepth_;
    for (int i = 0; i < n; ++i) {
        VunVariant v = evalNode(node.neib[i], current);
        // Fetched again: a deeper call may have grown the pool.
        VunVariantVector& args = argPool_.r(depth);
        if (args.size() != n) args.resize(n);
        args.r(i) = std::move(v);
    }
    --argDepth_;
    VunVariantVector& args = argPool_.r(depth);
    if (args.size() != n) args.resize(n);
    return args;
}
