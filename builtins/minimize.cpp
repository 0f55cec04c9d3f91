// The downhill simplex, quasi-Newton and conjugate-gradient minimisers and
// the built-in Minimize over script functions.
#include "builtins/minimize.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "arrays/rarrayvalues.h"
#include "base/hooks.h"
#include "base/vunmessages.h"
#include "values/callframe.h"
#include "values/classformats.h"
#include "values/intvalues.h"
#include "values/preferencevalue.h"
#include "values/realvalues.h"
#include "values/stringvalues.h"

namespace {

// Thresholds kept in single precision: the smallest direction component
// and function change that count, the forward-difference step, and the
// tolerated relative disagreement of a gradient.
constexpr double kTiny = double(1e-8f);
// Compared with |1 - g/h|, so a supplied component of 1.05 against a measured slope of 1 passes,
// while 1.2 against 1 fails.
constexpr double kGradientTolerance = double(0.1f);
// The variables are bounded to this box, and so is a line-search step.
constexpr double kBound = 10000.0;
// Each improving halving cuts the distance to the segment's end in two. From 10000 away, 16 of
// them leave about 0.15, after which the end itself is tried.
constexpr int kMaxHalvings = 16;
// Caps the refinement when the bracket shrinks too slowly to meet its width test.
constexpr int kMaxParabolicSteps = 64;

// The methods by their position among the choices of the option "method".
enum class Method { Auto = 0, Gradient = 1, Newton = 2, Simplex = 3 };

// Mutes (or unmutes) the script error messages for its lifetime and then
// restores the switch as it was.
class ErrorMute {
public:
    // The value muteErrors returns is kept as the earlier state, so nested mutes unwind in reverse
    // order and an exception thrown by the script call still restores the switch.
    explicit ErrorMute(bool silent) : before_(vunHooks().muteErrors(silent)) {}
    ~ErrorMute() { vunHooks().muteErrors(before_); }
    // A copy would restore the switch a second time, possibly after another mute had begun, so
    // copying is ruled out.
    ErrorMute(const ErrorMute&) = delete;
    ErrorMute& operator=(const ErrorMute&) = delete;

private:
    bool before_;
};

// Runs `fn` with the one argument `x`; the result holds one reference.
ValueRef callWith(Value* fn, Value* x, Interpreter* I) {
    Value* args[] = {x};
    const VunHooks& hooks = vunHooks();
    // An installed hook takes precedence over calling the function value directly. On both routes
    // the returned pointer is adopted, so no further reference is added to it.
    if (hooks.callFunction != nullptr)
        return ValueRef::adopt(
            static_cast<Value*>(hooks.callFunction(fn, 1, reinterpret_cast<void**>(args), I)));
    return ValueRef::adopt(fn->run(1, args, I));
}

// Casts away const so that the elements can be written in place. Whoever shares the array value
// sees the change, so use it only on arrays this code may modify.
double* dataOf(RarrayValue* x) { return const_cast<double*>(x->storage().data); }

double dot(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0;
    for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
}

// True when `format` holds exactly one conversion, ending in one of
// `letters`, and no other "%" than "%%": a class format a value may be
// printed with.
bool isSingleConversion(const char* format, const char* letters) {
    // A null format is refused here, which lets the formatting helpers below fall back to their
    // built-in format without a test of their own.
    if (format == nullptr) return false;
    int conversions = 0;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            // Steps over the second percent sign, since otherwise "%%d" would be taken for a
            // conversion.
            ++p;
            continue;
        }
        // Flags, width and precision are skipped, so "%8.3f" is accepted for reals. A "*" or a
        // length modifier such as "l" is not skipped and fails the letter test, because it would
        // make snprintf expect other arguments than the one passed.
        ++p;
        while (*p != '\0' && std::strchr("-+ #0123456789.", *p) != nullptr) ++p;
        // The end of the string is tested first because strchr also finds the terminating null,
        // which would let a format ending in a bare "%" through.
        if (*p == '\0' || std::strchr(letters, *p) == nullptr) return false;
        ++conversions;
    }
    return conversions == 1;
}

VunString formatInt(int x, Interpreter* I) {
    const char* format = _getClassFormat(VTInteger, I);
    char text[128];
    // The format is used only once it is known to consume exactly one int. Output longer than 127
    // characters is cut rather than written past the buffer.
    std::snprintf(text, sizeof text, isSingleConversion(format, "di") ? format : "%d", x);
    return VunString(text);
}

VunString formatReal(double x, Interpreter* I) {
    const char* format = _getClassFormat(VTReal, I);
    char text[128];
    // Only floating-point letters are accepted here, since a double passed to an integer
    // conversion would be undefined behaviour.
    std::snprintf(text, sizeof text, isSingleConversion(format, "feEgG") ? format : "%f", x);
    return VunString(text);
}

void storeString(const char* name, const VunString& text, Interpreter* I) {
    storeOutResult(name, new StringValue(text), I);
}

// The method the option "method" names: a preference's choice, a word or
// text naming a choice; -1 for anything else.
int methodOption(Interpreter* I) {
    static const char* const kNames[] = {"auto", "gradient", "newton", "simplex"};
    Value* option = geoptar("method", I);
    // No option means choice 0, the automatic one, which runMethod settles once it is known
    // whether a gradient was given.
    if (option == nullptr) return 0;
    // The choice number is passed on unchecked; runMethod refuses numbers outside the four
    // methods.
    if (option->type() == VTPreference) return static_cast<PreferenceValue*>(option)->current();
    VunString name;
    if (!gefuar(0, &option, 1, I, "s", &name)) return -1;
    for (int k = 0; k < 4; ++k)
        if (name == VunString(kNames[k])) return k;
    return -1;
}

}  // namespace

// ---- the simplex ---------------------------------------------------------------------

Minimize::Minimize(int dims, int maxIterations_, double tolerance_)
    : tolerance(tolerance_), m_dims(dims), maxIterations(maxIterations_) {}

// This hook and the next do nothing in the base class. doSimplex calls them for each pass and at
// the end, and VunMinimize overrides them to print and to store results.
void Minimize::setSimplexStats(int, double) {}

void Minimize::printIterationInfo(int, double, const double*) {}

// Sums each coordinate over all the vertices. make_simplex_move relies on these sums matching p
// exactly in meaning, so they must be rebuilt whenever vertices change outside that method.
void Minimize::set_psum(const std::vector<std::vector<double>>& p, std::vector<double>& psum) {
    for (int k = 0; k < m_dims; ++k) {
        double s = 0;
        for (const auto& vertex : p) s += vertex[k];
        psum[k] = s;
    }
}

// Moves the worst vertex along the line through the centroid of the others. With that centroid at
// 1 and the vertex at 3, factor -1 gives -1 (reflection) and 0.5 gives 2 (contraction).
double Minimize::make_simplex_move(std::vector<std::vector<double>>& p, std::vector<double>& y,
                                   std::vector<double>& psum, int ihi, double factor) {
    std::vector<double> trial(m_dims);
    for (int k = 0; k < m_dims; ++k) {
        // Subtracting the worst vertex from the sum leaves m_dims vertices, hence the divisor.
        const double centroid = (psum[k] - p[ihi][k]) / m_dims;
        trial[k] = (1 - factor) * centroid + factor * p[ihi][k];
    }
    const double value = obj_f(trial.data());
    // The vertex, its value and the coordinate sums change together or not at all. The trial value
    // is returned either way, so the caller can tell how good the rejected point was.
    if (value < y[ihi]) {
        y[ihi] = value;
        // Must run before p[ihi] is overwritten, as it needs the old coordinates to correct the
        // sums.
        for (int k = 0; k < m_dims; ++k) psum[k] += trial[k] - p[ihi][k];
        p[ihi] = trial;
    }
    return value;
}

void Minimize::doSimplex(double* start) {
    const int n = m_dims;
    std::vector<std::vector<double>> p(n + 1, std::vector<double>(start, start + n));
    std::vector<double> y(n + 1);
    // Every vertex begins as a copy of the start, then vertex j is shifted by 0.5 along axis j -
    // 1. From (0, 0) this gives (0, 0), (0.5, 0) and (0, 0.5), which span the plane.
    for (int j = 1; j <= n; ++j) p[j][j - 1] += 0.5;
    for (int j = 0; j <= n; ++j) y[j] = obj_f(p[j].data());
    std::vector<double> psum(n);
    set_psum(p, psum);
    int i = 0;
    int ilo = 0;
    for (;; ++i) {
        ilo = 0;
        for (int j = 1; j <= n; ++j)
            if (y[j] < y[ilo]) ilo = j;
        // Seeds the worst and second-worst vertices from the first two, so at least one dimension
        // is required. dimensionOf ensures that for the built-in.
        int ihi = y[0] > y[1] ? 0 : 1;
        int inhi = y[0] > y[1] ? 1 : 0;
        for (int j = 0; j <= n; ++j) {
            if (y[j] > y[ihi]) {
                // The former worst becomes second worst before it is replaced, which keeps the two
                // indices distinct.
                inhi = ihi;
                ihi = j;
            } else if (y[j] > y[inhi] && j != ihi) {
                inhi = j;
            }
        }
        printIterationInfo(i, y[ilo], p[ilo].data());
        // The spread is relative: values 3 and 1 give about 2 * 2 / 4 = 1. Adding the tolerance to
        // the divisor avoids 0 / 0 when both values are zero.
        const double rtol =
            2 * std::fabs(y[ihi] - y[ilo]) / (std::fabs(y[ihi]) + std::fabs(y[ilo]) + tolerance);
        if (rtol < tolerance) {
            infoText = VunString::printf(
                "Normal termination: given accuracy is reached after %d iterations", i);
            break;
        }
        // At or past the limit, so that a negative limit ends at once
        // instead of never.
        if (i >= maxIterations) {
            infoText = VunString::printf("Normal termination: function calls expired (%d)", i);
            break;
        }
        const double reflected = make_simplex_move(p, y, psum, ihi, -1.0);
        if (reflected < y[ilo]) {
            // The reflection has already replaced the worst vertex, so factor 2 continues outward
            // from the new position. With the centroid at 1 and the reflected vertex at -1, the
            // trial is -3.
            make_simplex_move(p, y, psum, ihi, 2.0);
        } else if (reflected >= y[inhi]) {
            // Read after the reflection, which may have been accepted while still no better than
            // the second worst. The contraction has to beat this current value.
            const double highest = y[ihi];
            // If contraction fails too, every vertex but the best is pulled halfway toward the
            // best one and evaluated again.
            if (make_simplex_move(p, y, psum, ihi, 0.5) >= highest) {
                for (int j = 0; j <= n; ++j) {
                    if (j == ilo) continue;
                    for (int k = 0; k < n; ++k) p[j][k] = 0.5 * (p[j][k] + p[ilo][k]);
                    y[j] = obj_f(p[j].data());
                }
                // The shrink moved vertices directly, so the running sums no longer describe them.
                set_psum(p, psum);
            }
        }
    }
    for (int k = 0; k < n; ++k) start[k] = p[ilo][k];
    setSimplexStats(i, y[ilo]);
}

// ---- script functions ----------------------------------------------------------------

VunMinimize::VunMinimize(int n, Value* function, Value* gradient, Interpreter* I,
                         int maxIterations_, double tolerance_)
    : Minimize(n, maxIterations_, tolerance_),
      interp_(I),
      function_(function),
      gradient_(gradient),
      lower_(n, -kBound),
      upper_(n, kBound),
      scratch_(new RarrayValue(n, 0.0)) {
    // The reference taken here is the one the destructor gives back. The array is reused as the
    // argument for evaluations that go through evaluate or lineValue.
    scratch_->addRef();
}

VunMinimize::~VunMinimize() { scratch_->release(); }

double VunMinimize::run_f(RarrayValue* x, bool silent) {
    // Holds a reference to the argument for the length of the call, whatever the script does with
    // it.
    ValueRef held(x);
    // Declared outside the block so that the mute ends before the result is examined or an
    // exception is thrown.
    ValueRef result;
    {
        ErrorMute mute(silent);
        result = callWith(function_, x, interp_);
    }
    // A missing result is reported with code 0, and an unsuitable one with its type. Integers are
    // widened to double, so a script function may return either kind of number.
    if (!result) throw EBadMinimizeFuncResult{0};
    if (result->type() == VTInteger) return double(integerOperand(result.get()));
    if (result->type() == VTReal) return static_cast<RealValue*>(result.get())->value();
    throw EBadMinimizeFuncResult{int(result->type())};
}

double VunMinimize::obj_f(const double* point) {
    // Each simplex evaluation gets a fresh array instead of the scratch one, so an array the
    // script keeps is not altered by later trial points.
    ValueRef x(new RarrayValue(point, m_dims));
    try {
        return run_f(static_cast<RarrayValue*>(x.get()), true);
    } catch (const EBadMinimizeFuncResult&) {
        // A point where the function gives no number counts as the highest possible value, so the
        // simplex moves away from it instead of aborting. The line searches do not do this: there
        // the exception ends the minimisation.
        return DBL_MAX;
    }
}

// The function at `point` in the scratch array, messages on.
double VunMinimize::evaluate(const std::vector<double>& point) {
    // Overwrites the contents left by the previous evaluation, so nothing may rely on the scratch
    // array keeping its values between calls.
    double* x = dataOf(scratch_);
    for (int k = 0; k < m_dims; ++k) x[k] = point[k];
    return run_f(scratch_, false);
}

// The gradient at `point`, messages on; fewer than n values (a real counts
// as one) are refused rather than read past their end.
std::vector<double> VunMinimize::gradientAt(const std::vector<double>& point) {
    ValueRef x(new RarrayValue(point.data(), m_dims));
    ValueRef result = callWith(gradient_, x.get(), interp_);
    if (!result) throw EBadMinimizeGradientFuncResult{0, 0};
    // A plain real is accepted only in one dimension, where it is the whole gradient.
    if (result->type() == VTReal && m_dims == 1)
        return {static_cast<RealValue*>(result.get())->value()};
    if (result->type() == VTRarray) {
        const Array<double>& g = static_cast<RarrayValue*>(result.get())->storage();
        // Surplus elements are ignored: with two variables, a result of five values yields its
        // first two.
        if (g.size >= m_dims) return std::vector<double>(g.data, g.data + m_dims);
    }
    throw EBadMinimizeGradientFuncResult{int(result->type()), 0};
}

// Compares each supplied component with a forward difference and puts the largest relative
// disagreement in worst. A failed check is only a warning to both callers, which go on using the
// gradient.
bool VunMinimize::CheckGradient(const std::vector<double>& x, double& worst) {
    const std::vector<double> g = gradientAt(x);
    std::vector<double> probe(x);
    const double f0 = evaluate(probe);
    worst = 0;
    for (int i = 0; i < m_dims; ++i) {
        probe[i] += kTiny;
        const double h = (evaluate(probe) - f0) / kTiny;
        probe[i] -= kTiny;
        // A zero difference cannot serve as a divisor, so that component is left out of the
        // comparison.
        if (h == 0) continue;
        const double r = std::fabs(1 - g[i] / h);
        if (r > worst) worst = r;
    }
    return !(worst > kGradientTolerance);
}

// The function at base + t * direction. Both pointers must have been set by MinimizeAlongLine and
// refer to its caller's vectors, so they are meaningful only while that search runs.
double VunMinimize::lineValue(double t) {
    double* x = dataOf(scratch_);
    for (int k = 0; k < m_dims; ++k) x[k] = (*lineBase_)[k] + t * (*lineDirection_)[k];
    return run_f(scratch_, false);
}

// Finds the interval of steps that keeps each restricting variable within its bounds, then
// searches it. Negative steps are included, so the direction may point uphill as well as downhill.
void VunMinimize::MinimizeAlongLine(const std::vector<double>& x, const std::vector<double>& d,
                                    double& step, double& value) {
    float lo = -float(kBound);
    float hi = float(kBound);
    for (int i = 0; i < m_dims; ++i) {
        // Components of at most kTiny do not restrict the step.
        if (!(std::fabs(d[i]) > kTiny)) continue;
        const float toLower = float((lower_[i] - x[i]) / d[i]);
        const float toUpper = float((upper_[i] - x[i]) / d[i]);
        // A negative component swaps the roles of the bounds. At x = 2, d = 4 allows steps from
        // -2500.5 to 2499.5, while d = -4 allows -2499.5 to 2500.5.
        lo = std::max(lo, d[i] > 0 ? toLower : toUpper);
        hi = std::min(hi, d[i] > 0 ? toUpper : toLower);
    }
    lineBase_ = &x;
    lineDirection_ = &d;
    MinimizeAlongLineSegment(lo, hi, step, value);
}

// Brackets a low point by halving from the middle toward one end, then refines it with parabolas.
// Here g and e are the left and right edges of the bracket, t is the best step so far, and Fg, Fe
// and F are their values.
void VunMinimize::MinimizeAlongLineSegment(double lo, double hi, double& step, double& value) {
    double t = (lo + hi) / 2;
    double F = lineValue(t);
    // The edge values are provisional. By the time refinement starts, each has been replaced by a
    // value measured at its own edge.
    double g = lo, Fg = F, e = hi, Fe = F;
    // Halving toward one end while that improves; false when the search
    // ended at the end itself.
    auto halve = [&](double end, bool towardLo, int& improvements) {
        for (;;) {
            const double u = (end + t) / 2;
            const double Fu = lineValue(u);
            if (!(Fu < F)) {
                (towardLo ? g : e) = u;
                (towardLo ? Fg : Fe) = Fu;
                // The first point that fails to improve closes the bracket on this side, leaving t
                // between two values that are no lower.
                return true;
            }
            (towardLo ? e : g) = t;
            (towardLo ? Fe : Fg) = F;
            t = u;
            F = Fu;
            if (++improvements == kMaxHalvings) {
                // The halvings approach the end without reaching it, so it is evaluated once and
                // taken if lower. No bracket exists in this case, and the refinement is skipped.
                const double Fend = lineValue(end);
                if (Fend < F) {
                    t = end;
                    F = Fend;
                }
                return false;
            }
        }
    };
    int improvements = 0;
    bool refine = halve(lo, true, improvements);
    // The upper half is tried only if the first step downward failed. With the range -10000 to
    // 10000, failures at -5000 and 5000 leave those two points as the bracket around 0.
    if (refine && improvements == 0) refine = halve(hi, false, improvements);
    for (int k = 0; refine && k < kMaxParabolicSteps; ++k) {
        // Stops when the bracket is narrow relative to the step; the small constant keeps the test
        // attainable near zero.
        if (std::fabs(e - g) <= 2e-4 * std::fabs(t) + 1e-8) break;
        const double P = (Fg - F) * (e - t);
        const double Q = (Fe - F) * (g - t);
        // The difference nears zero as the three points approach a straight line, which has no
        // vertex and would make the division below blow up.
        if (std::fabs(P - Q) < 1e-8) break;
        // The vertex of the parabola through the three points. For (s - 1)^2 with g = -2, t = 0, e
        // = 4, P is 32 and Q is -16, so u = 0.5 * (128 - 32) / 48 = 1.
        const double u = t + 0.5 * (P * (e - t) - Q * (g - t)) / (P - Q);
        if (u == t) break;
        const double Fu = lineValue(u);
        if (u < t) {
            // A better or equal point becomes the middle and the old middle becomes an edge; a
            // worse point becomes the edge on its own side. Either way t stays inside with the
            // lowest value.
            if (Fu <= F) {
                e = t, Fe = F, t = u, F = Fu;
            } else {
                g = u, Fg = Fu;
            }
        } else {
            if (Fu <= F) {
                g = t, Fg = F, t = u, F = Fu;
            } else {
                e = u, Fe = Fu;
            }
        }
    }
    step = t;
    value = F;
}

void VunMinimize::print_hdr() {
    vun_wrou("I\tF");
    for (int k = 0; k < m_dims; ++k) vun_wrou("\t\tX%d", k);
    vun_wrou("\n");
}

void VunMinimize::printIterationInfo(int iteration, double best, const double* point) {
    // The formatting and class format lookups are skipped entirely when printing is off.
    if (!printIterations) return;
    VunString line = formatInt(iteration, interp_);
    line += "\t";
    line += formatReal(best, interp_);
    for (int k = 0; k < m_dims; ++k) {
        line += "\t";
        line += formatReal(point[k], interp_);
    }
    vun_wrou("%s\n", line.cs());
}

// Called at the end of doSimplex, this hands the iteration count and the best value to the script.
// The other two methods store these themselves.
void VunMinimize::setSimplexStats(int iterations, double best) {
    storeOutResult("nsteps", new IntValue(iterations), interp_);
    storeOutResult("func", new RealValue(best), interp_);
}

void VunMinimize::SimplexMin(RarrayValue* x) {
    if (printIterations) print_hdr();
    // The search works on a private copy, and the caller's array is written only once it has
    // finished. An exception on the way leaves that array as it was.
    std::vector<double> point(dataOf(x), dataOf(x) + m_dims);
    doSimplex(point.data());
    std::copy(point.begin(), point.end(), dataOf(x));
    storeString("info", infoText, interp_);
}

// Keeps H as an estimate of the inverse second-derivative matrix, improved after each line search
// from the change in position and gradient. The direction is then -H * g.
void VunMinimize::GetNewtonMin(RarrayValue* xv) {
    const int n = m_dims;
    std::vector<double> x(dataOf(xv), dataOf(xv) + n);
    double F = evaluate(x);
    std::vector<std::vector<double>> H(n, std::vector<double>(n, 0.0));
    // With H as the identity, the first direction is plain steepest descent.
    for (int i = 0; i < n; ++i) H[i][i] = 1;
    std::vector<double> g = gradientAt(x);
    std::vector<double> d(n);
    for (int i = 0; i < n; ++i) d[i] = -g[i];
    double worst = 0;
    if (!CheckGradient(x, worst)) {
        errorText = VunString::printf("`! (diff. > then %f%%)", 100 * worst);
        warn("VunMinimize: %s\n", errorText.cs());
    }
    if (printIterations) print_hdr();
    int k = 0;
    bool stopped = false;
    for (; k < maxIterations && !stopped; ++k) {
        printIterationInfo(k, F, x.data());
        // The squared length of the gradient is compared, so a tolerance of 1e-10 corresponds to a
        // length of 1e-5.
        if (dot(g, g) < tolerance) {
            infoText =
                VunString::printf("Normal termination: tolgrad is reached after %d iterations", k);
            break;
        }
        // A direction that points uphill is replaced by steepest descent for this step; H itself
        // is kept.
        if (dot(g, d) > 0)
            for (int i = 0; i < n; ++i) d[i] = -g[i];
        double a = 0;
        MinimizeAlongLine(x, d, a, F);
        std::vector<double> s(n);
        for (int i = 0; i < n; ++i) {
            s[i] = a * d[i];
            x[i] += s[i];
        }
        const std::vector<double> gNew = gradientAt(x);
        std::vector<double> y(n);
        for (int i = 0; i < n; ++i) y[i] = gNew[i] - g[i];
        // Updated before the step-length test, so a stop there still leaves g as the gradient at
        // the final x for the output below.
        g = gNew;
        if (std::sqrt(dot(s, s) / dot(x, x)) < tolerance) {
            infoText = VunString::printf(
                "Normal termination: coming to the minimum too slow (on %d iterations)", k);
            break;
        }
        std::vector<double> Hy(n, 0.0), HTy(n, 0.0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                Hy[i] += H[i][j] * y[j];
                HTy[i] += H[j][i] * y[j];
            }
        const double ys = dot(y, s);
        const double yHy = dot(y, HTy);
        // One-dimensional example for 2x^2 stepping from 1 to 0: s = -1, y = -4 and H = 1 give 1 +
        // 1/4 - 16/16 = 0.25, the exact inverse of the second derivative 4.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) H[i][j] += s[i] * s[j] / ys - Hy[i] * HTy[j] / yHy;
        for (int i = 0; i < n; ++i) {
            d[i] = 0;
            for (int j = 0; j < n; ++j) d[i] -= H[i][j] * g[j];
        }
    }
    // Each break leaves k below the limit, so this text replaces infoText only when the loop ran
    // out, including a limit of zero or less.
    if (k >= maxIterations)
        infoText =
            VunString::printf("Normal termination: function calls expired (%d)", maxIterations);
    std::copy(x.begin(), x.end(), dataOf(xv));
    storeString("error", errorText, interp_);
    storeString("info", infoText, interp_);
    storeOutResult("nsteps", new IntValue(k), interp_);
    storeOutResult("func", new RealValue(F), interp_);
    storeOutResult("RMS", new RealValue(std::sqrt(dot(g, g)) / n), interp_);
}

// A conjugate-gradient search whose direction d follows the gradient itself, not its negative.
// That works because the line search covers negative steps, so a downhill move simply comes back
// with a below zero.
void VunMinimize::GetGradientMin(RarrayValue* xv) {
    const int n = m_dims;
    std::vector<double> x(dataOf(xv), dataOf(xv) + n);
    double worst = 0;
    if (!CheckGradient(x, worst)) {
        errorText = VunString::printf("Bad gradient! (diff. > then %f%%)", 100 * worst);
        warn("VunMinimize: %s\n", errorText.cs());
    }
    double F = evaluate(x);
    if (printIterations) print_hdr();
    std::vector<double> d(n, 0.0);
    int k = 0;
    for (; k < maxIterations; ++k) {
        printIterationInfo(k, F, x.data());
        // Every n steps the direction restarts from the fresh gradient, dropping what was
        // accumulated. With n = 3 this happens at iterations 0, 3, 6 and so on.
        if (k % n == 0) {
            d = gradientAt(x);
            if (dot(d, d) <= tolerance) {
                infoText = VunString::printf(
                    "Normal termination: tolgrad is reached after %d iterations", k);
                break;
            }
        }
        double a = 0;
        double Fnew = F;
        MinimizeAlongLine(x, d, a, Fnew);
        for (int i = 0; i < n; ++i) x[i] += a * d[i];
        // By now x has already moved, so the last small step is kept although F still holds the
        // previous value.
        if (std::fabs(Fnew - F) <= kTiny) {
            infoText = VunString::printf("Values of functions are too close (iteration %d)", k);
            break;
        }
        const std::vector<double> gNew = gradientAt(x);
        double beta = 0;
        for (int i = 0; i < n; ++i) beta += gNew[i] * (gNew[i] - d[i]);
        beta /= dot(d, d);
        for (int i = 0; i < n; ++i) d[i] = beta * d[i] + gNew[i];
        if (dot(d, d) <= tolerance) {
            infoText =
                VunString::printf("Normal termination: tolgrad is reached after %d iterations", k);
            break;
        }
        F = Fnew;
    }
    if (k >= maxIterations)
        infoText =
            VunString::printf("Normal termination: function calls expired (%d)", maxIterations);
    std::copy(x.begin(), x.end(), dataOf(xv));
    // Function and gradient are computed again at the final x, because F can lag one step behind
    // and d is a search direction rather than the gradient.
    const double value = evaluate(x);
    const std::vector<double> g = gradientAt(x);
    storeString("error", errorText, interp_);
    storeString("info", infoText, interp_);
    storeOutResult("nsteps", new IntValue(k), interp_);
    storeOutResult("func", new RealValue(value), interp_);
    storeOutResult("RMS", new RealValue(std::sqrt(dot(g, g)) / n), interp_);
}

// ---- the built-in --------------------------------------------------------------------

namespace {

// The arguments of Minimize after the function (and gradient).
struct MinimizeArguments {
    Value* function = nullptr;
    Value* gradient = nullptr;
    Value* count = nullptr;
    Value* start = nullptr;
};

bool readArguments(int n, Value** arguments, Interpreter* I, MinimizeArguments& out) {
    // Options are read elsewhere by name; these are the positional arguments, and the first must
    // be a function.
    if (n < 1 || !gefuar(0, arguments, 1, I, "f", &out.function)) return false;
    int pos = 1;
    // The second argument is taken as the gradient only if it reads as a function. Otherwise it is
    // left for the dimension slot, so (f, 2, start) and (f, g, 2, start) both work.
    if (n > 1 && gefuar(1, arguments, 2, I, "f", &out.gradient)) pos = 2;
    if (n > pos + 2) return false;
    if (n > pos && !gefuar(pos, arguments, pos + 1, I, "_", &out.count)) return false;
    if (n > pos + 1 && !gefuar(pos + 1, arguments, pos + 2, I, "_", &out.start)) return false;
    // An unknown start value counts as omitted, which leads to the default starting point.
    if (out.start != nullptr && out.start->type() == VTUnknown) out.start = nullptr;
    if (out.start != nullptr && out.start->type() != VTRarray) return false;
    return true;
}

// The dimension of the call into `dims`; false after the message. A
// dimension below 1 leaves nothing to minimise: wrong arguments.
bool dimensionOf(const MinimizeArguments& args, int& dims) {
    const bool hasCount = args.count != nullptr && args.count->type() == VTInteger;
    // Without an integer count the dimension defaults to 1, and a start array then overrides it
    // with its own length.
    const int count = hasCount ? int(integerOperand(args.count)) : 1;
    const bool countGiven = args.count != nullptr && args.count->type() != VTUnknown;
    dims = count;
    if (args.start != nullptr) {
        const int length = static_cast<RarrayValue*>(args.start)->storage().size;
        if (hasCount && count != length) {
            wrarer(VunString::printf(
                       "Minimize: different dimensions in dim (%d) and start point (%d)\n", count,
                       length)
                       .cs());
            return false;
        }
        dims = length;
    } else if (countGiven && !hasCount) {
        wrarer("Minimize: undefined dimentions\n");
        return false;
    }
    if (dims < 1) {
        wrarer("");
        return false;
    }
    return true;
}

// The null result serves two kinds of caller: a built-in returns it as its value, and runMethod
// returns it converted to false.
Value* failMinimize(const char* message) {
    vun_wrer("%s", message);
    return nullptr;
}

// The working array at the start point (a copy), or at zeros, or at the
// tolerance in every variable when the function fails at zeros; null after
// the message.
ValueRef startingPoint(VunMinimize& minimizer, Value* start, int dims, double tolerance) {
    try {
        if (start != nullptr) {
            auto* given = static_cast<RarrayValue*>(start);
            if (given->storage().size != dims) {
                failMinimize("non matching vector dimensions\n");
                return ValueRef();
            }
            // A trial run on the given point, so that an unsuitable function is reported before
            // any search begins. Its value is discarded.
            minimizer.run_f(given, false);
            return ValueRef(new RarrayValue(given->storage().data, dims));
        }
        ValueRef x(new RarrayValue(dims, 0.0));
        auto* zeros = static_cast<RarrayValue*>(x.get());
        try {
            // Muted because a failure at zero, as with a function that divides by its variable, is
            // expected and has a second attempt. The retry is not muted, so its messages reach the
            // user.
            minimizer.run_f(zeros, true);
        } catch (const EBadMinimizeFuncResult&) {
            for (int k = 0; k < dims; ++k) dataOf(zeros)[k] = tolerance;
            minimizer.run_f(zeros, false);
        }
        return x;
    } catch (const EBadMinimizeFuncResult&) {
        failMinimize("bad minimized function result\n");
        return ValueRef();
    }
}

// Runs the chosen method; false after its message.
bool runMethod(VunMinimize& minimizer, int method, bool hasGradient, RarrayValue* x) {
    // The automatic choice uses the gradient when there is one and the simplex otherwise; it does
    // not pick Newton.
    if (method == int(Method::Auto)) method = int(hasGradient ? Method::Gradient : Method::Simplex);
    if (method == int(Method::Simplex)) {
        if (hasGradient) warn("This method doesn't need gradient of function\n");
        minimizer.SimplexMin(x);
        return true;
    }
    if (method != int(Method::Gradient) && method != int(Method::Newton))
        return failMinimize("strange method of minimization\n");
    if (!hasGradient) return failMinimize("This method needs gradient of the function\n");
    if (method == int(Method::Newton))
        minimizer.GetNewtonMin(x);
    else
        minimizer.GetGradientMin(x);
    return true;
}

}  // namespace

Value* fMinimize(int n, Value** arguments, Interpreter* I) {
    MinimizeArguments args;
    if (!readArguments(n, arguments, I, args)) return wrarer("");
    int dims = 0;
    if (!dimensionOf(args, dims)) return nullptr;
    double tolerance = 1e-10;
    int mncalls = 100;
    // The defaults above stand when an option is absent. The same tolerance also serves as the
    // fallback starting coordinate in startingPoint.
    if (Value* option = geoptar("tolgrad", I)) gefuar(0, &option, 1, I, "r", &tolerance);
    if (Value* option = geoptar("mncalls", I)) gefuar(0, &option, 1, I, "i", &mncalls);
    const int method = methodOption(I);
    // Lives on the stack, so its scratch array is released on each return path, including those
    // taken after an exception.
    VunMinimize minimizer(dims, args.function, args.gradient, I, mncalls, tolerance);
    minimizer.printIterations = geoptlar("printIterations", I);
    // The methods overwrite this array with the minimum they find, and it then becomes the result.
    // The user's own start array is not the one modified.
    ValueRef x = startingPoint(minimizer, args.start, dims, tolerance);
    if (!x) return nullptr;
    try {
        if (!runMethod(minimizer, method, args.gradient != nullptr,
                       static_cast<RarrayValue*>(x.get())))
            return nullptr;
    } catch (const EBadMinimizeFuncResult&) {
        return failMinimize("bad minimize function result type\n");
    } catch (const EBadMinimizeGradientFuncResult&) {
        return failMinimize("bad gradient function result type\n");
    } catch (const EBadGradient&) {
        return failMinimize("bad gradient\n");
    }
    // Detaching keeps x from dropping its reference on exit. The count is then lowered by hand, so
    // the array is returned without that reference being counted.
    Value* result = x.detach();
    result->setRefCount(result->refCount() - 1);
    return result;
}
