/*
 * Prepares a folder for one run of the tests' OpenXR runtime and reads back what that run left
 * there. The script reaches the disk only through Install or Environment, so changes made through
 * script() must come before them. The log and picture readers open the files anew on each call.
 */
#include "support/XrTestRuntime.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velmora::test {

namespace fs = std::filesystem;

XrTestRuntime::XrTestRuntime(const std::string& name, nlohmann::json script) : script_(std::move(script)) {
    dir_ = fs::temp_directory_path() / ("velmora-xr-" + name + "-" + std::to_string(getpid()));
    // Clears what an earlier object with the same name in this process, or an older process with
    // the same id, left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    script_["output"] = (dir_ / "out").string();
}

XrTestRuntime::~XrTestRuntime() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

void XrTestRuntime::Write() {
    // Results of an earlier run must not be taken for those of the next one.
    fs::remove_all(dir_ / "out");
    std::ofstream(dir_ / "script.json") << script_.dump(2);
}

void XrTestRuntime::Install() {
    Write();
    setenv("XR_RUNTIME_JSON", VELMORA_TEST_XR_MANIFEST, 1);
    setenv("VELMORA_TEST_XR_SCRIPT", (dir_ / "script.json").c_str(), 1);
}

std::string XrTestRuntime::Environment() {
    Write();
    // The trailing space lets the program's path follow directly.
    return std::string("XR_RUNTIME_JSON=") + VELMORA_TEST_XR_MANIFEST +
           " VELMORA_TEST_XR_SCRIPT=" + (dir_ / "script.json").string() + " ";
}

std::vector<nlohmann::json> XrTestRuntime::Log() const {
    std::vector<nlohmann::json> lines;
    std::ifstream in(dir_ / "out" / "log.jsonl");
    // A missing log gives an empty list, while a line that is not valid JSON makes parse throw.
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

std::vector<nlohmann::json> XrTestRuntime::Frames() const {
    std::vector<nlohmann::json> frames;
    for (auto& line : Log())
        if (line.contains("frame")) frames.push_back(line);
    return frames;
}

bool XrTestRuntime::Called(const std::string& call) const {
    for (const auto& line : Log())
        if (line.value("call", std::string()) == call) return true;
    return false;
}

XrPicture XrTestRuntime::Picture(const std::string& eye, double at) const {
    char name[64];
    // The time has three decimals: eye "left" at 1.5 is read from "left-1.500.ppm".
    std::snprintf(name, sizeof name, "%s-%.3f.ppm", eye.c_str(), at);
    XrPicture picture;
    std::ifstream in(dir_ / "out" / name, std::ios::binary);
    std::string magic;
    int maximum = 0;
    if (!(in >> magic >> picture.width >> picture.height >> maximum) || magic != "P6") return {};
    // Skips the single whitespace byte after the header; otherwise every colour value would be
    // shifted by one byte.
    in.get();
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
    if (!in) return {};
    return picture;
}

}  // namespace velmora::test
