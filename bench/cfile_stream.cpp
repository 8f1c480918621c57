// Writing and reading a 64 MiB "Workbook" stream through the compound-file
// object on disk. The file lives at $KV_BENCH_FILE when set (so that
// tools/cfile_bench_compare.py can time another reader on the same file),
// else in the temporary folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "workbook/records/biff_stream.h"
#include "workbook/container/cfile.h"

namespace {

constexpr std::int32_t kStreamSize = 64 << 20;

std::string BenchFile() {
    if (const char* p = std::getenv("KV_BENCH_FILE")) return p;
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/bench_cfile_stream.xls";
}

// Records of 8224-byte bodies (the longest the writer makes) filling the 64 MiB, then zeros.
const std::vector<std::uint8_t>& Content() {
    static const std::vector<std::uint8_t> data = [] {
        std::vector<std::uint8_t> d(kStreamSize, 0);
        std::uint32_t x = 1;
        for (std::size_t pos = 0; pos + 4 + 8224 <= d.size(); pos += 4 + 8224) {
            d[pos] = 0x3C;
            d[pos + 2] = 8224 & 0xFF;
            d[pos + 3] = 8224 >> 8;
            for (std::size_t k = 0; k < 8224; ++k) {
                x = x * 1103515245u + 12345u;
                d[pos + 4 + k] = static_cast<std::uint8_t>(x >> 16);
            }
        }
        return d;
    }();
    return data;
}

void WriteFile() {
    xls::TCFile doc(BenchFile(), xls::cfmCreate);
    xls::TCFileStream& s = doc.Root().AddStream("Workbook");
    s.WriteBlock(Content().data(), kStreamSize);
    doc.Commit();
}

void BM_WriteStream64MiB(benchmark::State& state) {
    for (auto _ : state) WriteFile();
    state.SetBytesProcessed(state.iterations() * kStreamSize);
}
BENCHMARK(BM_WriteStream64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadStream64MiB(benchmark::State& state) {
    if (!plat::FileExists(BenchFile())) WriteFile();
    std::vector<std::uint8_t> buffer(kStreamSize);
    for (auto _ : state) {
        xls::TCFile doc(BenchFile(), xls::cfmOpenRead);
        auto* s = dynamic_cast<xls::TCFileStream*>(doc.Root().FindItem("Workbook"));
        if (s == nullptr || s->Read(buffer.data(), kStreamSize) != kStreamSize) {
            state.SkipWithError("stream missing or short");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    if (buffer != Content()) state.SkipWithError("stream read back differs");
    state.SetBytesProcessed(state.iterations() * kStreamSize);
}
BENCHMARK(BM_ReadStream64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with a new buffer every time, as a reader that returns the content as a new object does.
void BM_ReadStream64MiBFreshBuffer(benchmark::State& state) {
    if (!plat::FileExists(BenchFile())) WriteFile();
    for (auto _ : state) {
        xls::TCFile doc(BenchFile(), xls::cfmOpenRead);
        auto* s = dynamic_cast<xls::TCFileStream*>(doc.Root().FindItem("Workbook"));
        std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kStreamSize]);
        if (s == nullptr || s->Read(buffer.get(), kStreamSize) != kStreamSize) {
            state.SkipWithError("stream missing or short");
            break;
        }
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(state.iterations() * kStreamSize);
}
BENCHMARK(BM_ReadStream64MiBFreshBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

// Record by record through the block layer, as the workbook reader goes.
void BM_ReadRecords64MiB(benchmark::State& state) {
    if (!plat::FileExists(BenchFile())) WriteFile();
    for (auto _ : state) {
        xls::TCFile doc(BenchFile(), xls::cfmOpenRead);
        auto* s = dynamic_cast<xls::TCFileStream*>(doc.Root().FindItem("Workbook"));
        xls::TBIFFStream records(*s);
        std::int64_t bytes = 0;
        while (records.ReadRecord()) bytes += 4 + records.Record.Body.Size();
        if (bytes != static_cast<std::int64_t>(kStreamSize / 8228 * 8228)) state.SkipWithError("records lost");
    }
    state.SetBytesProcessed(state.iterations() * kStreamSize);
}
BENCHMARK(BM_ReadRecords64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
