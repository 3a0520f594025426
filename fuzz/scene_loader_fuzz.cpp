// libFuzzer target: scene files and `--set` overrides into the scene loader with every registered component type.
// The input is the scene text, optionally followed by a NUL byte and override lines (OBJECT.COMPONENT.FIELD=VALUE,
// one a line). A scene is either built or refused with one SceneError; any other way out is a fault.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/SceneLoader.h"
#include "platform/text/ValidUtf8.h"
#include "system/AllComponents.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view scene = input.substr(0, split);
    std::vector<velmora::SceneOverride> overrides;
    if (split != std::string_view::npos) {
        std::string_view rest = input.substr(split + 1);
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            try {
                overrides.push_back(velmora::SceneOverride::Parse(line));
            } catch (const std::invalid_argument& refused) {
                // The command line refuses it with this message, which is printed and must be UTF-8.
                if (!velmora::IsValidUtf8(refused.what())) std::abort();
            }
        }
    }
    try {
        auto built = velmora::LoadSceneText(scene, "fuzzed", "scenes/fuzzed.json", velmora::AllComponents(), overrides);
        if (!built) std::abort();
    } catch (const velmora::SceneError& refused) {
        const std::string_view message = refused.what();
        if (!velmora::IsValidUtf8(message) || message.find('\n') != std::string_view::npos) std::abort();
        if (message.rfind("scenes/fuzzed.json:", 0) != 0) std::abort();
    }
    return 0;
}
