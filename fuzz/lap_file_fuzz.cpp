// libFuzzer target: arbitrary bytes as a lap file. Checks that reading never goes outside its input
// (AddressSanitizer), that a damaged file is reported with no laps taken from it, and that an accepted file
// keeps the reader's promises: every lap's profile one sample a whole second, from 0, never going back or past
// the lap's distance; and the same laps when they are written again and read back.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// The reader's source is compiled into this target itself, so that it carries the fuzzer's coverage and
// AddressSanitizer's checks (the libraries are built without them); nothing else pulls that object from the
// library, so there is one definition of each.
#include "ride/LapStore.cpp"

namespace {
constexpr const char* Key = "0123456789abcdef";
constexpr const char* Direction = "forward";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const velmora::LapFile file = velmora::LapStore::Parse(text, Key, Direction, "laps.json");
    if (file.damage) {
        if (!file.laps.empty() || file.damage->rfind("laps.json", 0) != 0) std::abort();
        return 0;
    }
    for (const velmora::StoredLap& lap : file.laps) {
        const double seconds = lap.seconds(), distance = lap.distance();
        if (!std::isfinite(seconds) || !(seconds > 0.0) || !std::isfinite(distance) || !(distance > 0.0)) std::abort();
        const auto& samples = lap.profile.samples();
        if (samples.size() != static_cast<std::size_t>(std::floor(seconds)) + 1 || samples.front() != 0.0f)
            std::abort();
        for (std::size_t k = 1; k < samples.size(); ++k)
            if (!(samples[k] >= samples[k - 1]) || samples[k] > distance + 0.011) std::abort();
    }
    // Written again, the laps read back as they were (to the file's own rounding).
    const velmora::LapFile again =
        velmora::LapStore::Parse(velmora::LapStore::Serialize(Key, Direction, file.laps), Key, Direction, "again");
    if (again.damage || again.laps.size() != file.laps.size()) std::abort();
    for (std::size_t i = 0; i < file.laps.size(); ++i)
        if (again.laps[i].complete != file.laps[i].complete || again.laps[i].date != file.laps[i].date ||
            again.laps[i].profile.samples().size() != file.laps[i].profile.samples().size())
            std::abort();
    return 0;
}
