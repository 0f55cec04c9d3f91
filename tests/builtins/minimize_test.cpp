// The downhill simplex over objectives written in C++.
#include "builtins/minimize.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace {

// A bowl with its bottom at `centre`, counting its evaluations; points
// listed in `failing` stand for failed calls (the largest finite value).
class Bowl : public Minimize {
public:
    Bowl(std::vector<double> centre, int limit, double tolerance)
        : Minimize(int(centre.size()), limit, tolerance), centre_(std::move(centre)) {}

    double obj_f(const double* point) override {
        ++calls;
        double sum = 0;
        for (int k = 0; k < m_dims; ++k) {
            const double d = point[k] - centre_[k];
            sum += (k + 1) * d * d;
        }
        return point[0] > failAbove ? DBL_MAX : sum;
    }
    void setSimplexStats(int iterations, double best) override {
        statsIterations = iterations;
        statsBest = best;
    }

    int calls = 0;
    int statsIterations = -1;
    double statsBest = -1;
    double failAbove = 1e300;

private:
    std::vector<double> centre_;
};

TEST(DoSimplex, ReachesTheBottom) {
    struct Case {
        std::vector<double> centre;
        std::vector<double> start;
    };
    const Case cases[] = {
        {{3.0, -1.0}, {0.0, 0.0}},
        // Not a dyadic fraction: no two vertices can lie evenly about it and
        // end the search early with equal values.
        {{0.3}, {10.0}},
        {{1.0, 2.0, -3.0}, {0.0, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.centre.size());
        Bowl bowl(c.centre, 5000, 1e-14);
        std::vector<double> x = c.start;
        bowl.doSimplex(x.data());
        for (std::size_t k = 0; k < x.size(); ++k) EXPECT_NEAR(x[k], c.centre[k], 1e-5);
        EXPECT_EQ(std::string(bowl.infoText.cs()).rfind("Normal termination: given accuracy", 0),
                  0u);
        EXPECT_GT(bowl.statsIterations, 0);
        EXPECT_LT(bowl.statsBest, 1e-9);
    }
}

TEST(DoSimplex, LimitReturnsTheBestInitialVertex) {
    for (int limit : {0, -5}) {
        SCOPED_TRACE(limit);
        Bowl bowl({3.0, -1.0}, limit, 1e-10);
        std::vector<double> x = {0.0, 0.0};
        bowl.doSimplex(x.data());
        // The vertices are the start and the start moved by 0.5 along each
        // axis; (0.5, 0) is the lowest.
        EXPECT_DOUBLE_EQ(x[0], 0.5);
        EXPECT_DOUBLE_EQ(x[1], 0.0);
        EXPECT_STREQ(bowl.infoText.cs(), "Normal termination: function calls expired (0)");
        EXPECT_EQ(bowl.calls, 3);
        EXPECT_EQ(bowl.statsIterations, 0);
    }
}

TEST(DoSimplex, FailedPointsAreTheWorst) {
    // Calls fail beyond x = 2.5: the simplex stays on the allowed side.
    Bowl bowl({3.0}, 2000, 1e-14);
    bowl.failAbove = 2.5;
    std::vector<double> x = {0.0};
    bowl.doSimplex(x.data());
    EXPECT_LE(x[0], 2.5);
    EXPECT_GT(x[0], 2.0);
}

}  // namespace
