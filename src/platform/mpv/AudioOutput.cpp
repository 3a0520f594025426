/*
 * Keeps the audio settings in process-wide atomics, so they can be read and written from different
 * threads without a lock. An explicit SetHeadless choice wins over the environment, which is
 * otherwise read again at each IsHeadless call.
 */
#include "platform/mpv/AudioOutput.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace velmora {

namespace {

// 0 = not chosen (decided from the environment), 1 = headless, 2 = system output.
std::atomic<int> chosen{0};
std::atomic<bool> muted{false};
std::atomic<bool> silent{false};
std::atomic<float> musicVolume{1.0f};

std::string_view Environment(const char* name) {
    // getenv returns null for an unset variable, which cannot become a string_view; unset and
    // empty therefore look the same to callers.
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

}  // namespace

void AudioOutput::SetHeadless(bool headless) { chosen = headless ? 1 : 2; }

bool AudioOutput::IsHeadless() {
    int choice = chosen.load();
    if (choice != 0) return choice == 1;
    std::string_view configured = Environment("VELMORA_AUDIO");
    if (configured == "null") return true;
    if (!configured.empty()) return false;
    return Environment("DISPLAY").empty() && Environment("WAYLAND_DISPLAY").empty();
}

std::string AudioOutput::DriverName() {
    if (IsHeadless()) return "null";
    std::string_view configured = Environment("VELMORA_AUDIO");
    return std::string(configured);
}

void AudioOutput::SetSilent(bool value) { silent = value; }

bool AudioOutput::IsSilent() { return silent.load(); }

void AudioOutput::SetMuted(bool value) { muted = value; }

bool AudioOutput::Muted() { return muted.load(); }

void AudioOutput::SetMusicVolume(float volume) {
    // NaN would pass through clamp unchanged, so it is replaced by 1 first.
    musicVolume = std::clamp(std::isnan(volume) ? 1.0f : volume, 0.0f, 1.0f);
}

float AudioOutput::MusicVolume() { return musicVolume.load(); }

}  // namespace velmora
