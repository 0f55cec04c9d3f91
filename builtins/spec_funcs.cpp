// The gamma and beta special functions and their script functions.
#include "builtins/spec_funcs.h"

#include <cmath>

#include "base/vunmessages.h"
#include "values/callframe.h"
#include "values/realvalues.h"

// Evaluates the gamma and beta functions numerically and exposes them to scripts. Everything rests
// on one Lanczos sum: gammaLn and gamma build on it directly, and the incomplete forms and SFBeta
// take their scale factors from gammaLn. The incomplete functions choose an expansion by comparing
// x with a threshold and derive the opposite tail as one minus the result. An iteration that
// reaches its cap issues a message, and its partial value is still used.
const double SFGamma::C[6] = {76.18009172947146,  -86.50532032941678,   24.01409824083091,
                              -1.231739572450155, 0.001208650973866179, -5.395239384953e-06};
const double SFGamma::C0 = 1.000000000190015;
const double SFGamma::SQRT_2_PI = 2.5066282746310007;

namespace {

// C0 + sum of C[i] / (x + 1 + i): the Lanczos series of both gamma forms.
double lanczosSum(double x) {
    double s = SFGamma::C0;
    for (int i = 0; i < 6; ++i) s += SFGamma::C[i] / (x + 1.0 + i);
    return s;
}

// `v` kept away from zero by `floor`, as the Lentz steps need.
double awayFromZero(double v, double floor) { return std::fabs(v) < floor ? floor : v; }

}  // namespace

double SFGamma::gammaLn(double x) {
    const double t = x + 5.5;
    // The series yields Gamma(x + 1), so dividing by x steps down to Gamma(x). For x = 1, t is 6.5
    // and the terms cancel to about 0.
    return (x + 0.5) * std::log(t) - t + std::log(SQRT_2_PI * lanczosSum(x) / x);
}

double SFGamma::gamma(double x) {
    const double t = x + 5.5;
    return std::exp(-t) * std::pow(t, x + 0.5) * (lanczosSum(x) * SQRT_2_PI / x);
}

double SFGamma::computeSer(double a, double x) const {
    if (x == 0.0) return 0.0;
    if (x < 0.0) {
        vun_wrer("SFamma::computeSer : x<0.0");
        return 0.0;
    }
    // Each term is the previous one times x / (a + k). For a = 1, x = 1 the terms 1, 1/2, 1/6...
    // sum to e - 1, which the factor exp(-1) scales to 0.632.
    double sum = 1.0 / a;
    double del = sum;
    double ap = a;
    bool converged = false;
    for (int k = 1; k <= itMax; ++k) {
        ap += 1.0;
        del *= x / ap;
        sum += del;
        if (std::fabs(sum) * eps > std::fabs(del)) {
            converged = true;
            break;
        }
    }
    if (!converged)
        vun_wrer("incomplete gamma (Ser): not enough iterations for such great \"a\" value");
    return std::exp(a * std::log(x) - x - gammaLn(this->a)) * sum;
}

double SFGamma::computeComplementCF(double a, double x) const {
    // `both` comes here only when x is not below a + 1, so b starts at 2 or more and its
    // reciprocal needs no guard.
    double b = x + 1.0 - a;
    // Stands in for infinity: an / c vanishes in the first pass, leaving c equal to b.
    double c = 1.0 / fpMin;
    double d = 1.0 / b;
    double h = d;
    bool converged = false;
    for (int i = 1; i <= itMax; ++i) {
        const double an = -i * (i - a);
        b += 2.0;
        d = 1.0 / awayFromZero(an * d + b, fpMin);
        c = awayFromZero(b + an / c, fpMin);
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1.0) < eps) {
            converged = true;
            break;
        }
    }
    if (!converged)
        vun_wrer("incomplete gamma (CF): not enough iterations for such great \"a\" value");
    return std::exp(a * std::log(x) - x - gammaLn(a)) * h;
}

bool SFGamma::both(double x, double& p, double& q) const {
    if (x < 0.0 || a <= 0.0) return vun_wrer("incomplete gamma: invalid arguments");
    // Below a + 1 every ratio x / (a + k) is under 1, so the series terms shrink from the start.
    if (x < a + 1.0) {
        p = computeSer(a, x);
        q = 1.0 - p;
    } else {
        q = computeComplementCF(a, x);
        p = 1.0 - q;
    }
    return true;
}

double SFGamma::incomplete(double x) const {
    double p = 0.0, q = 0.0;
    return both(x, p, q) ? p : 0.0;
}

double SFGamma::complementIncomplete(double x) const {
    double p = 0.0, q = 0.0;
    // A domain failure gives 0 here and in `incomplete` alike, so the two add up to 1 only for
    // valid arguments.
    return both(x, p, q) ? q : 0.0;
}

// Here `a` and `b` are the constructor's parameters, so lnBeta can be initialised before the
// members of the same names.
SFBeta::SFBeta(double a, double b)
    : lnBeta(SFGamma::gammaLn(a) + SFGamma::gammaLn(b) - SFGamma::gammaLn(a + b)), a(a), b(b) {}

double SFBeta::computeCF(double a, double b, double x) const {
    const double qab = a + b;
    const double qap = a + 1.0;
    const double qam = a - 1.0;
    double c = 1.0;
    double d = 1.0 / awayFromZero(1.0 - qab * x / qap, fpMin);
    double h = d;
    bool converged = false;
    for (int m = 1; m <= itMax; ++m) {
        const int m2 = 2 * m;
        // Each pass applies two fraction steps, this even one and the odd one below; convergence
        // is tested after the odd one.
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1.0 / awayFromZero(1.0 + aa * d, fpMin);
        c = awayFromZero(1.0 + aa / c, fpMin);
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1.0 / awayFromZero(1.0 + aa * d, fpMin);
        c = awayFromZero(1.0 + aa / c, fpMin);
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1.0) < eps) {
            converged = true;
            break;
        }
    }
    if (!converged)
        vun_wrer("incomplete beta: not enough iterations for such great \"a\", \"b\" values");
    return h;
}

double SFBeta::incomplete(double x) const {
    // Answering the ends here keeps log(0) out of the next line.
    if (x <= 0.0 || x >= 1.0) return x;
    const double bt = std::exp(a * std::log(x) + b * std::log(1.0 - x) - lnBeta);
    if (x < (a + 1.0) / (a + b + 2.0)) return bt * computeCF(a, b, x) / a;
    // Uses I_x(a, b) = 1 - I_(1-x)(b, a); bt is unchanged by that swap. With a = b = 1 and x =
    // 0.75, bt is 0.1875 and the fraction 4/3, giving 0.75.
    return 1.0 - bt * computeCF(b, a, 1.0 - x) / b;
}

double SFBeta::studentProbability(double t, double df) {
    // Squaring loses the sign of t, so p is the tail beyond |t| and the return picks the side. For
    // t = 1, df = 1, p is 0.25 and the result 0.75.
    const double p = 0.5 * SFBeta(df / 2.0, 0.5).incomplete(df / (t * t + df));
    return t > 0.0 ? 1.0 - p : p;
}

// ---- script functions ----------------------------------------------------------------

Value* fSFGammaLn(int n, Value** arguments, Interpreter* I) {
    double a = 0.0;
    if (!gefuar(0, arguments, n, I, "r", &a)) return wrarer("");
    return newFastReal(I, SFGamma::gammaLn(a));
}

Value* fSFGamma(int n, Value** arguments, Interpreter* I) {
    double a = 0.0;
    if (!gefuar(0, arguments, n, I, "r", &a)) return wrarer("");
    return newFastReal(I, SFGamma::gamma(a));
}

Value* fSFGammaIncompl(int n, Value** arguments, Interpreter* I) {
    double a = 0.0, x = 0.0;
    if (!gefuar(0, arguments, n, I, "rr", &a, &x)) return wrarer("");
    // Checked before the call so that a script gets an argument error instead of the 0 that `both`
    // leads to.
    if (x < 0.0 || a <= 0.0) return wrarer("incomplete gamma arguments must be: x>=0.0, a>0.0");
    return newFastReal(I, SFGamma(a).incomplete(x));
}

Value* fSFBetaLn(int n, Value** arguments, Interpreter* I) {
    double a = 0.0, b = 0.0;
    if (!gefuar(0, arguments, n, I, "rr", &a, &b)) return wrarer("");
    return newFastReal(I, SFBeta(a, b).lnBeta);
}

Value* fSFBeta(int n, Value** arguments, Interpreter* I) {
    double a = 0.0, b = 0.0;
    if (!gefuar(0, arguments, n, I, "rr", &a, &b)) return wrarer("");
    return newFastReal(I, std::exp(SFBeta(a, b).lnBeta));
}

Value* fSFBetaIncompl(int n, Value** arguments, Interpreter* I) {
    double a = 0.0, b = 0.0, x = 0.0;
    if (!gefuar(0, arguments, n, I, "rrr", &a, &b, &x)) return wrarer("");
    if (x < 0.0 || x > 1.0) return wrarer("incomplete beta arguments out of [0.0, 1.0] range");
    return newFastReal(I, SFBeta(a, b).incomplete(x));
}
