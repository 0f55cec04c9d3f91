// VunEval: a small expression language over variants. `setExpression`
// parses a text once into a tree of VunEvalNode (constants, names resolved
// to catalogue functions or to the evaluator's own columns, operators);
// `eval` computes the tree as often as needed. Errors keep the first one
// since the last `setExpression`. A subclass gives names a meaning through
// `funcHash` (at parse time) and `funcI` (per evaluation).
//   vuneval.cpp      the grammar levels and the node tree;
//   vunevalnode.cpp  evaluation of the nodes and the selection filters;
//   vunevaljson.cpp  VunVariant::fromJSON and VunVariantMap::fromString,
//                    which read their text as an expression;
//   tesseval         TessEval, whose names are the columns of a table file,
//                    and the select query over such a file.
#pragma once

#include "base/vunstring.h"
#include "containers/ugvector.h"
#include "containers/upointer.h"
#include "containers/urefpointer.h"
#include "values/lexem.h"
#include "variant/vunvariant.h"

class Scaner;
class VunEvalFuncSearch;
class VunEvalScanSink;

// Operand numbers from this value on denote catalogue functions, smaller
// ones the evaluator's own functions or columns.
inline constexpr int EVAL_BUILTIN_START = 1048576;

// One node of a parsed expression, shared through URefPointer.
class VunEvalNode {
public:
    // Operand kinds kept in `funcIndex` of a node whose `op` is -1.
    static constexpr int kConstant = -1;
    static constexpr int kConstantAlt = -10;  // read exactly as kConstant
    static constexpr int kUnresolved = -11;   // `name`, children are the arguments
    static constexpr int kDefaultArg = -12;

    // An operand node: a Null constant.
    VunEvalNode() = default;
    // An operator node of `op` with the given children (null ones appended
    // as null entries).
    VunEvalNode(int op, const URefPointer<VunEvalNode>& a, const URefPointer<VunEvalNode>& b);
    VunEvalNode(int op, const URefPointer<VunEvalNode>& a, const URefPointer<VunEvalNode>& b,
                const URefPointer<VunEvalNode>& c);

    int nneib() const { return neib.size(); }
    bool isConstant() const {
        return op == -1 && (funcIndex == kConstant || funcIndex == kConstantAlt);
    }
    // Appends `child` and keeps the height of the tree below this node.
    void addChild(const URefPointer<VunEvalNode>& child);
    // Levels of nodes from this one down to its deepest leaf (1 for a leaf).
    int height() const { return height_; }

    int nofRef_ = 0;
    int funcIndex = -1;
    int op = -1;
    VunVariant value;
    VunString name;
    GVector<URefPointer<VunEvalNode>> neib;

private:
    int height_ = 1;
};

// The evaluator. New evaluators are in JSON mode, without tree or error.
class VunEval {
public:
    // Mode flag bits.
    static constexpr int kParsing = 2;
    static constexpr int kJsonMode = 8;
    static constexpr int kBranches = 16;
    // Deepest tree (and deepest nesting of the text) the parser accepts, so
    // that neither parsing nor evaluation can run out of stack.
    static constexpr int kMaxDepth = 1000;

    VunEval();
    virtual ~VunEval();
    VunEval(const VunEval&) = delete;
    VunEval& operator=(const VunEval&) = delete;

    // Parses `text` (null: the empty text) and keeps its tree; true on
    // success. Clears the error record first.
    bool setExpression(const char* text);
    // The parse of the scanner's text.
    bool parse();

    // The value of the tree, no current value; never fails (a failing node
    // gives Null and records the first error).
    VunVariant eval();
    // `result` := eval(); true when no error is recorded, else false with
    // the error text copied to `error` (when given).
    bool eval(VunVariant& result, VunString* error);
    // The value of one node against `current` (null: none).
    VunVariant evalNode(const URefPointer<VunEvalNode>& node, const VunVariant* current);
    // The value of an unresolved name: the error "unknown identifier" and Null.
    VunVariant funcIByName(const VunString& name, const VunVariantVector& args);

    // Makes `callback` the catalogue's error callback and clears its error
    // counts and collected messages.
    static void resetErrorCount(int (*callback)(const char*));

    // The grammar levels; each returns null on failure and leaves the first
    // token after its part current.
    URefPointer<VunEvalNode> expression(bool& empty);
    URefPointer<VunEvalNode> testExpr(URefPointer<VunEvalNode>& condition);
    URefPointer<VunEvalNode> E0();
    URefPointer<VunEvalNode> E1();
    URefPointer<VunEvalNode> E();
    URefPointer<VunEvalNode> T();
    URefPointer<VunEvalNode> F();
    // A bracketed list (or map) whose opening bracket is the current token;
    // a list of constants becomes one constant Collection.
    URefPointer<VunEvalNode> constArrayI();
    // Builds nothing: lists in brackets are read by constArrayI.
    URefPointer<VunEvalNode> jsonArrayI();

    // The text of operator `op` in `opStr`.
    static VunString opAsString(OpType op);
    int evalType() const { return 1; }

    // The first recorded error.
    int errorCode() const { return errorCode_; }
    const VunString& errorText() const { return errorText_; }
    int errorPosition() const { return errorPos_; }
    int modeFlags() const { return mode_; }
    const URefPointer<VunEvalNode>& root() const { return root_; }

    // ---- What a subclass answers ---------------------------------------------
    // The value of a default-argument node; Null here.
    virtual VunVariant defaultArgument() const;
    // The catalogue functions this evaluator offers; none here.
    virtual VunBitSet supportedFunctions() const;
    // The value of own function or column `index` for `args`; Null here.
    virtual VunVariant funcI(int index, const VunVariantVector& args) const;
    // The number (0 to EVAL_BUILTIN_START - 1) of own function `name` in
    // `folder` taking `nargs` arguments, its result type in `type`; -2 when
    // there is none (here always, with `type` Null).
    virtual int funcHash(const VunString& name, const VunString& folder, int nargs,
                         VunVariantType& type);
    // The same without a folder; here the folder form with an empty folder.
    virtual int funcHash(const VunString& name, int nargs, VunVariantType& type);

    // The catalogue shared by every evaluator (the counted pointer that
    // vunEvalBuiltins holds).
    static URefPointer<VunEvalFuncSearch>& builtins;

protected:
    // Records `code` and `text` unless an error is already recorded.
    void setError(int code, const VunString& text);

private:
    void next();
    bool isChar(char c) const;
    bool isOperator(int op) const;
    // A chain level: operands from `tighter`, operators accepted by `takes`.
    URefPointer<VunEvalNode> chain(URefPointer<VunEvalNode> (VunEval::*tighter)(),
                                   bool (*takes)(int op));
    // A new operator node, refused (null, error) beyond kMaxDepth levels.
    URefPointer<VunEvalNode> makeNode(int op, const URefPointer<VunEvalNode>& a,
                                      const URefPointer<VunEvalNode>& b,
                                      const URefPointer<VunEvalNode>& c = {});
    URefPointer<VunEvalNode> comparison(int op, const URefPointer<VunEvalNode>& left,
                                        URefPointer<VunEvalNode> right);
    URefPointer<VunEvalNode> primary();
    URefPointer<VunEvalNode> nameOperand();
    URefPointer<VunEvalNode> postfix(URefPointer<VunEvalNode> operand);
    URefPointer<VunEvalNode> constantOperand();
    // The argument list of a call, after its "("; false on a syntax error.
    bool callArguments(VunEvalNode& call);
    bool tooDeep();

    VunVariant evalOperator(const VunEvalNode& node, const VunVariant* current);
    VunVariant evalOperand(const VunEvalNode& node, const VunVariant* current);
    VunVariant evalArith(const VunEvalNode& node, const VunVariant* current);
    VunVariant evalRemainder(const VunEvalNode& node, const VunVariant* current);
    VunVariant evalKeyed(const VunEvalNode& node, const VunVariant* current);
    VunVariant evalMatch(const VunEvalNode& node, const VunVariant* current);
    VunVariant evalTextTest(const VunEvalNode& node, const VunVariant* current);
    VunVariant evalMembership(const VunEvalNode& node, const VunVariant* current);
    VunVariant evalMember(const VunEvalNode& node, const VunVariant* current);
    VunVariant evalIndex(const VunEvalNode& node, const VunVariant* current);
    VunVariant evalList(const VunEvalNode& node, const VunVariant* current);
    VunVariant evalMap(const VunEvalNode& node, const VunVariant* current);
    VunVariant evalBuiltin(const VunEvalNode& node, const VunVariantVector& args);
    // The arguments of a call node, into the node's reused vector.
    const VunVariantVector& evalArguments(const VunEvalNode& node, const VunVariant* current);

    UPointer<Scaner, Scaner> scanner_;
    Lexem token_;
    VunVariant tokenValue_;  // the value of a constant token
    URefPointer<VunEvalNode> root_;
    int mode_ = kJsonMode;
    VunString errorText_;
    int errorCode_ = 0;
    int errorPos_ = 0;
    UPointer<VunEvalScanSink, VunEvalScanSink> sink_;
    int depth_ = 0;  // nesting of the primary level during a parse
    // Argument vectors of call nodes by nesting depth, reused per evaluation.
    GVector<VunVariantVector> argPool_;
    int argDepth_ = 0;
};

// Applies to `right` (a function, column or unresolved name node) the type of
// `left` (a constant that is not Null) by converting right's `value`.
void castRightByLeft(URefPointer<VunEvalNode>& left, URefPointer<VunEvalNode>& right);

// ---- Filters of keyed selections --------------------------------------------

class EqFilter : public VunVariantVectorFilter {
public:
    explicit EqFilter(const VunVariant& v) : value(v) {}
    bool operator()(const VunVariant& v) const override;
    VunVariant value;
};
class NeqFilter : public VunVariantVectorFilter {
public:
    explicit NeqFilter(const VunVariant& v) : value(v) {}
    bool operator()(const VunVariant& v) const override;
    VunVariant value;
};
class GtFilter : public VunVariantVectorFilter {
public:
    explicit GtFilter(const VunVariant& v) : value(v) {}
    bool operator()(const VunVariant& v) const override;
    VunVariant value;
};
class GteFilter : public VunVariantVectorFilter {
public:
    explicit GteFilter(const VunVariant& v) : value(v) {}
    bool operator()(const VunVariant& v) const override;
    VunVariant value;
};
class LsFilter : public VunVariantVectorFilter {
public:
    explicit LsFilter(const VunVariant& v) : value(v) {}
    bool operator()(const VunVariant& v) const override;
    VunVariant value;
};
class LseFilter : public VunVariantVectorFilter {
public:
    explicit LseFilter(const VunVariant& v) : value(v) {}
    bool operator()(const VunVariant& v) const override;
    VunVariant value;
};
// The regular expression finds a match in the text of the value.
class MatchFilter : public VunVariantVectorFilter {
public:
    explicit MatchFilter(const VunString& pattern);
    ~MatchFilter();
    bool operator()(const VunVariant& v) const override;
    UPointer<VunRegex, VunRegex> pattern;
};
// The three text filters ignore letter case when the pattern carries option
// flag 1; an empty or null pattern is the empty text.
class StartsFilter : public VunVariantVectorFilter {
public:
    explicit StartsFilter(const VunString& p) : pattern(p) {}
    bool operator()(const VunVariant& v) const override;
    VunString pattern;
};
class EndsFilter : public VunVariantVectorFilter {
public:
    explicit EndsFilter(const VunString& p) : pattern(p) {}
    bool operator()(const VunVariant& v) const override;
    VunString pattern;
};
class SubstrFilter : public VunVariantVectorFilter {
public:
    explicit SubstrFilter(const VunString& p) : pattern(p) {}
    bool operator()(const VunVariant& v) const override;
    VunString pattern;
};
