// libFuzzer target: arbitrary bytes into the GPX reader, and whatever it accepts into the route shaping. Checks
// that neither reads outside its input (AddressSanitizer), that every refusal is a GpxError, and that an
// accepted file gives points in range and a ring of finite waypoints.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

// The reader's and the shaping's sources are compiled into this target itself, so that they carry the
// fuzzer's coverage and AddressSanitizer's checks (the libraries are built without them); nothing else pulls
// those objects from the library, so there is one definition of each.
#include "route/GpxReader.cpp"
#include "route/ImportedRoute.cpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    velmora::GpxTrack track;
    try {
        track = velmora::ReadGpxText(text, "fuzz.gpx");
    } catch (const velmora::GpxError&) {
        return 0;
    }
    if (track.points.empty() || track.pointsWithElevation > track.points.size()) std::abort();
    for (const auto& place : track.points)
        if (!velmora::IsValidPlace(place)) std::abort();
    velmora::RouteShapeOptions options;
    options.spacing = 50.0;
    try {
        velmora::ImportedRoute route = velmora::ShapeRoute(track, options, "fuzz.gpx");
        if (route.waypoints.size() < 2) std::abort();
        for (const auto& p : route.waypoints)
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) std::abort();
        if (!std::isfinite(route.ringLength) || !std::isfinite(route.climb)) std::abort();
    } catch (const velmora::GpxError&) {
    }
    return 0;
}
