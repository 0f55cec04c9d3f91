// The gamma and beta families: the gamma function and its logarithm by the
// six-term Lanczos series, the regularised incomplete gamma function (power
// series below a + 1, Lentz continued fraction above), the beta function
// and the regularised incomplete beta function (Lentz continued fraction),
// with the script functions Gamma, GammaLn, GammaInc, Beta, BetaLn and
// BetaInc over them. Problems of the iterations are reported as script
// errors and the computation goes on with the value reached.
#pragma once

class Interpreter;
class Value;

// The gamma family for one parameter `a`, made for one computation.
class SFGamma {
public:
    explicit SFGamma(double a) : a(a) {}

    // ln Gamma(x) by the Lanczos series (meant for x > 0).
    static double gammaLn(double x);
    // Gamma(x) from the same series, computed directly (it overflows to
    // infinity for large x rather than through the logarithm).
    static double gamma(double x);

    // The regularised lower incomplete gamma P(a, x) by its series; 0 for
    // x = 0, and 0 with a message for a negative x.
    double computeSer(double a, double x) const;
    // The regularised upper incomplete gamma Q(a, x) by its continued
    // fraction.
    double computeComplementCF(double a, double x) const;
    // P(a, x) and Q(a, x) for the stored a; 0 with a message when x < 0 or
    // a <= 0.
    double incomplete(double x) const;
    double complementIncomplete(double x) const;

    static const double C[6];
    static const double C0;
    static const double SQRT_2_PI;

private:
    // P and Q together; false, after the message, for arguments outside
    // the domain.
    bool both(double x, double& p, double& q) const;

    double a;
    double fpMin = 2.2250738585072014e-308;
    double eps = 3e-7;
    double itMax = 150;
};

// The beta family for the parameters `a` and `b`.
class SFBeta {
public:
    SFBeta(double a, double b);

    // The continued fraction of the incomplete beta function at x.
    double computeCF(double a, double b, double x) const;
    // The regularised incomplete beta I_x(a, b); x itself outside (0, 1).
    double incomplete(double x) const;
    // The Student t distribution function of `t` with `df` degrees of
    // freedom.
    static double studentProbability(double t, double df);

    // ln B(a, b).
    double lnBeta;

private:
    double a;
    double b;
    double fpMin = 2.2250738585072014e-308;
    double eps = 3e-7;
    double itMax = 150;
};

// The script functions: each a new real of the running interpreter.
Value* fSFGammaLn(int n, Value** arguments, Interpreter* I);
Value* fSFGamma(int n, Value** arguments, Interpreter* I);
Value* fSFGammaIncompl(int n, Value** arguments, Interpreter* I);
Value* fSFBetaLn(int n, Value** arguments, Interpreter* I);
Value* fSFBeta(int n, Value** arguments, Interpreter* I);
Value* fSFBetaIncompl(int n, Value** arguments, Interpreter* I);
