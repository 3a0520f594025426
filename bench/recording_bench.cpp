// Cost of keeping the ride's record: what a journal append costs the frame thread (the worker does the writing),
// and encoding or reading an hour of ride (3600 samples) in each format.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "recording/FitEncoder.h"
#include "recording/GpxWriter.h"
#include "recording/RideFixture.h"
#include "recording/RideJournal.h"
#include "recording/RideJournalWriter.h"
#include "recording/TcxWriter.h"

namespace velmora {
namespace {

// Built on the first call and shared by the benchmarks after that, so they all work on the same
// samples.
const RideRecord& HourRide() {
    static const RideRecord ride = test::SmallRide(3600, 1800, 1200);
    return ride;
}

void BM_JournalAppendOnTheFrameThread(benchmark::State& state) {
    // The process id keeps simultaneous runs out of each other's folders.
    const auto folder = std::filesystem::temp_directory_path() / ("velmora-bench-journal-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    RideJournalHeader header;
    header.startWallTicks = HourRide().samples.front().wallTicks;
    auto writer = RideJournalWriter::Create(folder, header);
    RideSample sample = HourRide().samples[10];
    // Only the appends are timed; creating the writer, finishing it and deleting the folder stay
    // outside the loop.
    for (auto _ : state) {
        // Both clocks advance together, 10,000,000 wall ticks to one ride second, so the samples
        // keep rising in time like those of a real ride.
        sample.rideSeconds += 1.0;
        sample.wallTicks += 10'000'000;
        writer->Append(sample);
    }
    writer->Finish(true);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_JournalAppendOnTheFrameThread);

// The benchmark argument picks the encoder: 0 is FIT, 1 is TCX and anything else GPX. The label
// below repeats the same choice and must change with it.
void BM_EncodeHour(benchmark::State& state) {
    const int format = static_cast<int>(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string file = format == 0   ? FitEncoder::Encode(HourRide())
                           : format == 1 ? TcxWriter::Write(HourRide())
                                         : GpxWriter::Write(HourRide());
        // Kept from the last pass for the counter; each pass encodes the same ride.
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.SetLabel(format == 0 ? "fit" : format == 1 ? "tcx" : "gpx");
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeHour)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Assembles the journal in memory, the encoded start followed by one fixed-size record a sample,
// so the loop times decoding alone with no file access.
void BM_ReadHourJournal(benchmark::State& state) {
    std::string bytes = RideJournalFormat::EncodeStart(RideJournalHeader{});
    for (const RideSample& sample : HourRide().samples) {
        char record[RideJournalFormat::SampleRecordSize];
        RideJournalFormat::EncodeSample(sample, record);
        bytes.append(record, sizeof record);
    }
    // Using the sample count keeps the compiler from dropping the decode.
    for (auto _ : state) benchmark::DoNotOptimize(RideJournalFormat::Decode(bytes).samples.size());
    state.counters["journal_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ReadHourJournal)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
