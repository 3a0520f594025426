// Cost of reading GPX files and shaping their routes: a track of 10,000, 100,000 and 1,000,000 points (each with
// an elevation and a time, as a GPS records them) read from a file, and the same points projected, resampled to
// 10 m and closed into a ring. The program as a user runs it is `velmora route import FILE.gpx` (see the
// architecture notes for its figures).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "route/GpxReader.h"
#include "route/ImportedRoute.h"

namespace velmora {
namespace {

// A wobbly loop of about 150 km around 46.5 N 7 E with hills, written once a size.
const std::filesystem::path& TrackFile(int points) {
    static std::map<int, std::filesystem::path> files;
    auto& file = files[points];
    if (!file.empty()) return file;
    file = std::filesystem::temp_directory_path() /
           ("velmora-bench-" + std::to_string(::getpid()) + "-" + std::to_string(points) + ".gpx");
    std::ofstream out(file);
    out << "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n";
    const double radius = 140000.0 / (2 * 3.14159265358979), metresPerDegree = 111195.0;
    char line[160];
    for (int k = 0; k < points; ++k) {
        const double t = 2 * 3.14159265358979 * k / points, r = radius * (1 + 0.1 * std::sin(5 * t));
        const double x = r * std::cos(t) - radius, z = r * std::sin(t);
        std::snprintf(line, sizeof line,
                      "<trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.1f</ele><time>2024-05-01T10:%02d:%02dZ</time></trkpt>\n",
                      46.5 + z / metresPerDegree, 7.0 + x / (metresPerDegree * std::cos(46.5 * 3.14159265358979 / 180)),
                      600 + 200 * std::sin(3 * t), (k / 60) % 60, k % 60);
        out << line;
    }
    out << "</trkseg></trk></gpx>\n";
    return file;
}

void BM_ReadGpxFile(benchmark::State& state) {
    const auto& file = TrackFile(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ReadGpxFile(file).points.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(BM_ReadGpxFile)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ShapeRoute(benchmark::State& state) {
    const GpxTrack track = ReadGpxFile(TrackFile(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(ShapeRoute(track, {}, "bench.gpx").waypoints.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ShapeRoute)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int points : {10000, 100000, 1000000}) {
        std::error_code ignored;
        std::filesystem::remove(velmora::TrackFile(points), ignored);
    }
    return 0;
}
