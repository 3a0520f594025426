#include "platform/mpv/MusicPlayer.h"

#include <algorithm>
#include <filesystem>

#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/mpv/AudioOutput.h"
#include "platform/mpv/LocalMedia.h"
#include "platform/mpv/TrackTitle.h"

namespace velmora {

namespace {

std::string FileNameOf(const std::string& resourceName) {
    return std::filesystem::path(resourceName).filename().string();
}

}  // namespace

namespace {
constexpr const char* IdleProperty = "idle-active";
constexpr const char* TitleProperty = "metadata/by-key/title";
constexpr const char* FileNameProperty = "filename";
constexpr const char* PositionProperty = "playlist-pos";
}  // namespace

bool MusicPlayer::Ensure() {
    if (mpv_) return true;
    if (AudioOutput::IsSilent()) return false;
    if (!MpvHandle::EnsureCreated(mpv_, mpvFailed_, [this](const std::string& error) {
            LogLine("music: cannot start the player: " + error + "; the music stays silent");
        }))
        return false;
    // What the state queries and the panel read, kept up to date by mpv's change events.
    mpv_->ObserveFlag(IdleProperty);
    mpv_->ObserveString(TitleProperty);
    mpv_->ObserveString(FileNameProperty);
    mpv_->ObserveString(PositionProperty);
    ApplyVolume();
    return true;
}

void MusicPlayer::SetVolume(float value) {
    volume = std::clamp(value, 0.0f, 1.0f);
    ApplyVolume();
}

void MusicPlayer::ApplyVolume() {
    // mpv's volume is a percentage; the program's music volume scales the scene's.
    const float loudness = std::clamp(volume, 0.0f, 1.0f) * AudioOutput::MusicVolume();
    if (mpv_) mpv_->SetDouble("volume", static_cast<double>(loudness) * 100.0);
}

void MusicPlayer::Play() {
    if (state_ == State::Playing) return;
    const bool silent = AudioOutput::IsSilent() && !mpv_;
    if (!silent && !Ensure()) return;
    if (state_ == State::Paused) {
        if (mpv_) mpv_->SetFlag("pause", false);
        state_ = State::Playing;
        return;
    }

    std::vector<std::filesystem::path> files;
    std::vector<std::string> names;
    for (const auto& name : tracks) {
        std::filesystem::path file = LocalMediaPath(name);
        if (file.empty()) {
            LogLine("music: skipping track \"" + name + "\": not a file in the resources");
            continue;
        }
        files.push_back(std::move(file));
        names.push_back(name);
    }
    if (files.empty()) {
        LogLine("music: nothing to play");
        return;
    }
    if (silent) {
        // Nothing is played: the list's first track is the current one, named by its title tag.
        silentTitle_ = TrackTitle(files.front());
        started_ = true;
        loadedNames_ = std::move(names);
        state_ = State::Playing;
        return;
    }

    mpv_->SetProperty("loop-playlist", loop ? "inf" : "no");
    mpv_->SetFlag("pause", false);
    std::optional<std::int64_t> first = mpv_->LoadFile(files.front().string(), "replace");
    if (!first) {
        LogLine("music: mpv refused \"" + names.front() + "\"");
        return;
    }
    for (std::size_t i = 1; i < files.size(); ++i) mpv_->LoadFile(files[i].string(), "append");
    firstEntryId_ = *first;
    started_ = false;
    loadedNames_ = std::move(names);
    state_ = State::Playing;
}

void MusicPlayer::TogglePause() {
    if (state_ == State::Stopped) return;
    bool pause = state_ == State::Playing;
    if (mpv_) mpv_->SetFlag("pause", pause);
    state_ = pause ? State::Paused : State::Playing;
}

void MusicPlayer::Stop() {
    if (mpv_) mpv_->Command({"stop"});
    state_ = State::Stopped;
    started_ = false;
}

bool MusicPlayer::IsPlaying() const {
    if (state_ != State::Playing) return false;
    if (!mpv_) return started_;  // a silent player plays what it was asked to
    // Loaded and not idle: mpv leaves idle once the first track is opened.
    std::optional<bool> idle = mpv_->ObservedFlag(IdleProperty);
    return idle.has_value() && !*idle;
}

bool MusicPlayer::IsPaused() const { return state_ == State::Paused; }

std::string MusicPlayer::CurrentRecordName() const {
    if (state_ == State::Stopped) return {};
    if (!mpv_) {
        if (!silentTitle_.empty()) return silentTitle_;
        return loadedNames_.empty() ? std::string() : FileNameOf(loadedNames_.front());
    }
    if (auto title = mpv_->ObservedString(TitleProperty); title && !title->empty()) return *title;
    if (auto file = mpv_->ObservedString(FileNameProperty); file && !file->empty()) return *file;
    // Still opening the track: name it from the list we loaded.
    if (auto position = mpv_->ObservedString(PositionProperty)) {
        try {
            std::size_t index = std::stoul(*position);
            if (index < loadedNames_.size()) return FileNameOf(loadedNames_[index]);
        } catch (const std::exception&) {
            // "-1" or no number: fall through to the first track.
        }
    }
    return loadedNames_.empty() ? std::string() : FileNameOf(loadedNames_.front());
}

void MusicPlayer::OnUpdate() {
    if (!mpv_) return;
    // Costs one flag test unless mpv has signalled events.
    mpv_->Poll([this](const MpvEvent& event) { HandleEvent(event); });
    if (mpv_->Closed()) mpv_.reset();
}

void MusicPlayer::HandleEvent(const MpvEvent& event) {
    switch (event.kind) {
        case MpvEvent::Kind::StartFile:
            if (event.entryId >= firstEntryId_) started_ = true;
            break;
        case MpvEvent::Kind::EndFile:
            if (event.entryId >= firstEntryId_ && event.audioOutputFailed && !silentOutput_ &&
                state_ != State::Stopped) {
                // No sound device: the list plays on through mpv's null output, so the ride keeps its music
                // and its panel, unheard.
                silentOutput_ = true;
                LogLine("music: no audio device could be opened; the music plays on silently");
                mpv_->SetProperty("ao", "null");
                const bool paused = state_ == State::Paused;
                state_ = State::Stopped;
                Play();
                if (paused) TogglePause();
                break;
            }
            if (event.entryId >= firstEntryId_ && event.endReason == MpvEvent::EndReason::Error) {
                std::size_t index = static_cast<std::size_t>(event.entryId - firstEntryId_);
                std::string name = index < loadedNames_.size() ? loadedNames_[index] : std::string("a track");
                LogLine("music: cannot play \"" + name + "\": " + event.error);
            }
            break;
        case MpvEvent::Kind::PropertyChange:
            // The list has played out (no loop) or every track failed: mpv is idle again after one of ours
            // started.
            if (event.name == IdleProperty && state_ != State::Stopped && started_ &&
                mpv_->ObservedFlag(IdleProperty).value_or(false)) {
                state_ = State::Stopped;
                started_ = false;
                LogLine("music: playlist ended");
            }
            break;
        case MpvEvent::Kind::LogMessage:
            if (Engine* running = scene().engine())
                running->log().Warning("music: mpv " + event.name + ": " + event.text);
            break;
        case MpvEvent::Kind::Shutdown:
            // Not asked for by this player; a later Play makes a new one.
            state_ = State::Stopped;
            started_ = false;
            LogLine("music: the player shut down");
            break;
        default:
            break;
    }
}

void MusicPlayer::OnDestroy() {
    mpv_.reset();
    state_ = State::Stopped;
}

void MusicPlayer::LogLine(const std::string& line) const {
    if (Engine* running = scene().engine()) running->log().Write(line);
}

}  // namespace velmora
