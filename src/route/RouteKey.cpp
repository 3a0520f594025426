#include "route/RouteKey.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "route/BigWaypointCircuit.h"

namespace velmora {

namespace {

constexpr std::uint64_t FnvOffset = 14695981039346656037ull;
constexpr std::uint64_t FnvPrime = 1099511628211ull;

void Mix(std::uint64_t& hash, std::int64_t value) {
    auto bits = static_cast<std::uint64_t>(value);
    for (int byte = 0; byte < 8; ++byte) {
        hash ^= (bits >> (8 * byte)) & 0xffu;
        hash *= FnvPrime;
    }
}

}  // namespace

std::string RouteKey(const BigWaypointCircuit& circuit) {
    const int n = circuit.numPoints();
    const auto& points = circuit.points();
    if (n < 2 || points.size() < static_cast<std::size_t>(n)) return "";
    std::uint64_t hash = FnvOffset;
    Mix(hash, n);
    // A reversed ride keeps waypoint 0 and runs the others backwards; undoing that gives the scene's order,
    // so that both directions share one key.
    for (int k = 0; k < n; ++k) {
        const int index = circuit.direction || k == 0 ? k : n - k;
        const Vector3& p = points[static_cast<std::size_t>(index)];
        for (float coordinate : {p.x, p.y, p.z}) Mix(hash, std::llround(static_cast<double>(coordinate) * 100.0));
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

const char* RouteDirectionName(bool forward) { return forward ? "forward" : "reverse"; }

}  // namespace velmora
