// Filling and blitting a 1920 x 1080 surface against memset and memcpy over the same bytes. The
// target: FillRect and BitBlt at least half as fast (time ratio at most 2).
#include <cstring>
#include <vector>

#include "bench/bench_ratios.h"
#include "platform/gdi/gdi.h"

namespace {

constexpr int W = 1920, H = 1080;

void Memset(benchmark::State& state) {
    std::vector<std::uint32_t> buf(std::size_t(W) * H);
    int v = 0;
    for (auto _ : state) {
        // The value steps through 0 to 255 and wraps, so each pass writes other bytes than the
        // last; the size is 1920 * 1080 * 4 = 8,294,400 bytes.
        std::memset(buf.data(), ++v & 0xFF, buf.size() * 4);
        // Together with the clobber below, this makes the compiler treat the pixels as read, so it
        // cannot drop the fill as a dead store.
        benchmark::DoNotOptimize(buf.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Memset);

void FillRect(benchmark::State& state) {
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    gdi::HBITMAP bmp = gdi::CreateBitmap(W, H, 1, 32);
    // Drawing goes through dc while the loop looks at bmp's surface, so the bitmap has to be
    // selected before the first fill.
    gdi::SelectObject(dc, bmp);
    gdi::HBRUSH brushes[2] = {gdi::CreateSolidBrush(0x123456), gdi::CreateSolidBrush(0x654321)};
    int i = 0;
    for (auto _ : state) {
        // The index runs 1, 0, 1, 0, so each pass changes the colour of every pixel.
        gdi::FillRect(dc, {0, 0, W, H}, brushes[++i & 1]);
        benchmark::DoNotOptimize(gdi::BitmapSurface(bmp)->Data());
        benchmark::ClobberMemory();
    }
    gdi::DeleteDC(dc);
}
BENCHMARK(FillRect);

void Memcpy(benchmark::State& state) {
    // Both vectors are written here, which keeps the first touch of their pages out of the timed
    // loop.
    std::vector<std::uint32_t> a(std::size_t(W) * H, 1), b(std::size_t(W) * H, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Memcpy);

void BitBlt(benchmark::State& state) {
    gdi::HDC src = gdi::CreateCompatibleDC(0), dst = gdi::CreateCompatibleDC(0);
    gdi::HBITMAP a = gdi::CreateBitmap(W, H, 1, 32), b = gdi::CreateBitmap(W, H, 1, 32);
    gdi::SelectObject(src, a);
    gdi::SelectObject(dst, b);
    for (auto _ : state) {
        gdi::BitBlt(dst, 0, 0, W, H, src, 0, 0, gdi::SRCCOPY);
        benchmark::DoNotOptimize(gdi::BitmapSurface(b)->Data());
        benchmark::ClobberMemory();
    }
    gdi::DeleteDC(src);
    gdi::DeleteDC(dst);
}
BENCHMARK(BitBlt);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These must match the function names given to BENCHMARK; with no repetitions set there, the
    // names carry no suffix.
    reporter.PrintRatios({{"FillRect", "Memset"}, {"BitBlt", "Memcpy"}});
    benchmark::Shutdown();
    return 0;
}
