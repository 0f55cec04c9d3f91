// Filtered rescaling of a 1024 × 768 RGBA image with the bell kernel, down
// to 640 × 480 and up to 2048 × 1536 (bytes of the source per second), and
// the polygon test of 100 000 points against a 1 000-vertex polygon.
#include <benchmark/benchmark.h>

#include <cmath>

#include "graphics/wgeometry.h"
#include "variant/vunimage.h"

namespace {

constexpr int kSrcW = 1024, kSrcH = 768, kRgba = 4;

NumVector<unsigned char> testImage() {
    NumVector<unsigned char> img(kSrcW * kSrcH * kRgba);
    unsigned x = 7;
    for (int k = 0; k < img.size(); ++k) {
        x = x * 1103515245u + 12345u;
        img.r(k) = static_cast<unsigned char>(x >> 16);
    }
    return img;
}

void BM_ScaleImageBell(benchmark::State& state) {
    const NumVector<unsigned char> src = testImage();
    const int w = int(state.range(0)), h = int(state.range(1));
    for (auto _ : state) {
        NumVector<unsigned char> out =
            scaleImageFiltered(src, kRgba, kSrcW, kSrcH, w, h, VunFilterBell);
        benchmark::DoNotOptimize(out.getData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * src.size());
}
BENCHMARK(BM_ScaleImageBell)->Args({640, 480})->Args({2048, 1536})->Unit(benchmark::kMillisecond);

// A star-shaped polygon of 1 000 vertices (radius alternating 1 and 0.6)
// and 100 000 points on a grid over its bounding square.
void BM_PolygonContains(benchmark::State& state) {
    WPointVector polygon(0);
    for (int k = 0; k < 1000; ++k) {
        const double a = 2 * 3.141592653589793 * k / 1000, r = k % 2 ? 0.6 : 1.0;
        polygon.append(WPoint(float(r * std::cos(a)), float(r * std::sin(a))));
    }
    WPointVector probes(0);
    for (int i = 0; i < 100000; ++i)
        probes.append(WPoint(float((i % 400) / 200.0 - 1), float((i / 400) / 125.0 - 1)));
    for (auto _ : state) {
        int inside = 0;
        for (int i = 0; i < probes.size(); ++i) inside += polygon.polygonContains(probes[i]);
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * probes.size());
}
BENCHMARK(BM_PolygonContains)->Unit(benchmark::kMillisecond);

}  // namespace
