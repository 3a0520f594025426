#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace velmora::test {

/// An eye picture the tests' OpenXR runtime kept: RGB, rows from the top.
struct XrPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    const std::uint8_t* At(int x, int y) const { return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
};

/// The tests' own OpenXR runtime (tests/fixtures/xr_runtime), as a test uses it: a script in a fresh folder (see
/// the runtime's source for its keys), the variables that make the system's loader load the runtime with it,
/// and what the runtime kept of the session (its log lines and eye pictures). The folder goes with the object.
class XrTestRuntime {
public:
    explicit XrTestRuntime(const std::string& name, nlohmann::json script = nlohmann::json::object());
    ~XrTestRuntime();
    XrTestRuntime(const XrTestRuntime&) = delete;
    XrTestRuntime& operator=(const XrTestRuntime&) = delete;

    nlohmann::json& script() { return script_; }
    /// Writes the script and points this process's loader at the runtime (for a headset made in the test).
    void Install();
    /// Writes the script and gives the variables for a program started through the shell ("A=... B=... ").
    std::string Environment();

    /// Every line the runtime logged, in order; those of submitted frames; those naming a call.
    std::vector<nlohmann::json> Log() const;
    std::vector<nlohmann::json> Frames() const;
    bool Called(const std::string& call) const;
    /// The picture of eye "left" or "right" captured for the script's capture time `at`. Empty when missing.
    XrPicture Picture(const std::string& eye, double at) const;

    const std::filesystem::path& dir() const { return dir_; }

private:
    void Write();

    std::filesystem::path dir_;
    nlohmann::json script_;
};

}  // namespace velmora::test
