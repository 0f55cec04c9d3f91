// The minimiser behind Minimize: a local minimum of a function of n real
// variables by the downhill simplex (no gradient needed), a quasi-Newton
// method with an inverse-Hessian update, or a conjugate-gradient method
// (both need the gradient). `Minimize` holds the methods over an abstract
// objective; `VunMinimize` evaluates script functions through the
// running interpreter.
#pragma once

#include <vector>

#include "base/vunstring.h"

class Interpreter;
class RarrayValue;
class Value;

// The function gave no integer or real (its type code, 0 for no value).
struct EBadMinimizeFuncResult {
    int type;
};
// The gradient function gave neither a real array of at least n values nor
// a real (where n is 1).
struct EBadMinimizeGradientFuncResult {
    int type;
    int unused;
};
// Reported as "bad gradient\n"; no method raises it.
struct EBadGradient {};

class Minimize {
public:
    Minimize(int dims, int maxIterations, double tolerance);
    virtual ~Minimize() = default;

    // The value at `point` (m_dims doubles).
    virtual double obj_f(const double* point) = 0;
    // Notes the iteration count and the best value the simplex ended with.
    virtual void setSimplexStats(int iterations, double best);
    // One line per iteration when printing is wanted.
    virtual void printIterationInfo(int iteration, double best, const double* point);

    // The downhill simplex from `start` (m_dims values), which receives the
    // best vertex; `infoText` the termination text.
    void doSimplex(double* start);

    double tolerance;
    int m_dims;
    int maxIterations;
    VunString errorText;
    VunString infoText;

private:
    // Moves the highest vertex through the centroid of the others by
    // `factor`; the trial replaces it when lower. The trial's value.
    double make_simplex_move(std::vector<std::vector<double>>& p, std::vector<double>& y,
                             std::vector<double>& psum, int ihi, double factor);
    void set_psum(const std::vector<std::vector<double>>& p, std::vector<double>& psum);
};

class VunMinimize : public Minimize {
public:
    // `function` and `gradient` (null: none) belong to the caller.
    VunMinimize(int n, Value* function, Value* gradient, Interpreter* I, int maxIterations,
                double tolerance);
    ~VunMinimize() override;
    VunMinimize(const VunMinimize&) = delete;
    VunMinimize& operator=(const VunMinimize&) = delete;

    // Silent evaluation; a failed call gives the largest finite double, so
    // that the point is the worst of the simplex.
    double obj_f(const double* point) override;
    void setSimplexStats(int iterations, double best) override;
    void printIterationInfo(int iteration, double best, const double* point) override;

    // The methods over the working array `x` (n values), which ends at the
    // minimum; each writes its results to the out folder. They throw the
    // exceptions above.
    void SimplexMin(RarrayValue* x);
    void GetNewtonMin(RarrayValue* x);
    void GetGradientMin(RarrayValue* x);

    // The function at `x` with its messages on (`silent` false) or off,
    // the interpreter's mute switch restored afterwards on every path.
    double run_f(RarrayValue* x, bool silent);

    bool printIterations = false;

private:
    double evaluate(const std::vector<double>& point);
    std::vector<double> gradientAt(const std::vector<double>& point);
    bool CheckGradient(const std::vector<double>& x, double& worst);
    void MinimizeAlongLine(const std::vector<double>& x, const std::vector<double>& d, double& step,
                           double& value);
    void MinimizeAlongLineSegment(double lo, double hi, double& step, double& value);
    double lineValue(double t);
    void print_hdr();

    Interpreter* interp_;
    Value* function_;
    Value* gradient_;
    std::vector<double> lower_;
    std::vector<double> upper_;
    const std::vector<double>* lineBase_ = nullptr;
    const std::vector<double>* lineDirection_ = nullptr;
    RarrayValue* scratch_;
};

// Minimize(function [, gradient] [, n] [, start]) with the options method,
// mncalls, tolgrad and printIterations: the point of the minimum as a real
// array, null after a message.
Value* fMinimize(int n, Value** arguments, Interpreter* I);
