// Date arithmetic and formatting: 10^5 additions of a day, each written by a
// format with names and a time.
#include "base/date_misc.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kDates = 100000;

void BM_DateAddFormat(benchmark::State& state) {
    TDateFormatItem items[kMaxDateFormatItems];
    int count = 0;
    parse_date_format(items, count, "%W, %mm %D %HH:%UU");
    long bytes = 0;
    for (auto _ : state) {
        Tdatetime date{5, 3, 2001, 13, 7, 9};
        for (int k = 0; k < kDates; ++k) {
            date = add_date(date, kDateDay, 1);
            VunString text = date_to_string(date, items, count);
            bytes += text.length();
            benchmark::DoNotOptimize(text.cs());
        }
    }
    state.SetItemsProcessed(state.iterations() * kDates);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DateAddFormat)->Unit(benchmark::kMillisecond);

}  // namespace
