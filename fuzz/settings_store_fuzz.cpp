// libFuzzer target: arbitrary bytes as settings.json into the settings store, a real file in a folder of its own.
// Whatever the file holds, reading never fails hard, a save either replaces it with a file that reads back with the
// new code and every other member kept, or (for a file it could not read) leaves it exactly as it was.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/settings/SettingsStore.h"
#include "platform/text/SafeJson.h"

namespace {

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-settings-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path file = Folder() / "settings.json";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    auto quiet = [](std::string_view) {};
    velmora::SettingsStore store(Folder(), quiet);
    store.SetString("CountryCode", "DE");
    const bool saved = store.Save();

    std::string problem;
    const auto before = velmora::ParseOutsideJson(bytes, problem);
    if (!saved) {
        // Only a file that could not be read is kept, byte for byte.
        if (Read(file) != bytes) std::abort();
    } else {
        velmora::SettingsStore again(Folder(), quiet);
        if (again.GetString("CountryCode") != "DE") std::abort();
        const auto after = velmora::ParseOutsideJson(Read(file), problem);
        if (!after || !after->is_object()) std::abort();
        // Every member the old file had (other than the code) is still there, unchanged.
        if (before && before->is_object())
            for (const auto& [key, value] : before->items())
                if (key != "CountryCode" && (!after->contains(key) || (*after)[key] != value)) std::abort();
    }
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return 0;
}
