/*
 * Keeps one mpv stream open for as long as the player is wanted, and opens it again when it drops.
 * Each start goes through Connect, either at once from TogglePlayStop or from OnUpdate when the
 * time in startAt_ comes; ScheduleReconnect and RestartAfter only set that time. OnUpdate must run
 * each frame, since it hands mpv's events to HandleEvent, which sets connected_, picks up the
 * station name and asks for retries. entryId_ ties load and end events to the newest stream, so a
 * late end of an older one starts no retry.
 */
#include "platform/mpv/RadioPlayer.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/mpv/AudioOutput.h"

namespace velmora {

namespace {

// Only `text` is lowered, so `prefix` must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

/// http(s) with a host part, and no spaces or control characters that mpv or a server might read apart.
bool IsAllowedStreamUrl(std::string_view url) {
    std::size_t schemeEnd = 0;
    if (StartsWithNoCase(url, "http://"))
        schemeEnd = 7;
    else if (StartsWithNoCase(url, "https://"))
        schemeEnd = 8;
    else
        return false;
    if (url.size() == schemeEnd || url[schemeEnd] == '/') return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
}

}  // namespace

namespace {
constexpr const char* IdleProperty = "idle-active";
constexpr const char* StationProperty = "metadata/by-key/icy-name";
}  // namespace

bool RadioPlayer::Ensure() {
    if (mpv_) return true;
    if (!MpvHandle::EnsureCreated(mpv_, mpvFailed_, [this](const std::string& error) {
            LogLine("radio: cannot start the player: " + error + "; the radio stays silent");
        }))
        return false;
    // The stream's state and name, kept up to date by mpv's change events.
    mpv_->ObserveFlag(IdleProperty);
    mpv_->ObserveString(StationProperty);
    // mpv counts volume in percent: a music volume of 0.5 becomes 50.
    mpv_->SetDouble("volume", static_cast<double>(AudioOutput::MusicVolume()) * 100.0);
    return true;
}

void RadioPlayer::TogglePlayStop() {
    if (wantPlaying_) {
        Stop();
        return;
    }
    wantPlaying_ = true;
    backoff_ = 1.0f;
    Connect();
}

// Clearing entryId_ makes the end event of the stopped stream stale, so it cannot schedule a
// reconnect on top of the start set here. A negative delay is raised to 0, which means the next
// OnUpdate.
void RadioPlayer::RestartAfter(float delaySeconds) {
    if (mpv_) mpv_->Command({"stop"});
    connected_ = false;
    entryId_ = -1;
    wantPlaying_ = true;
    backoff_ = 1.0f;
    startAt_ = Now() + std::max(0.0f, delaySeconds);
}

void RadioPlayer::Stop() {
    wantPlaying_ = false;
    startAt_ = -1.0;
    backoff_ = 1.0f;
    connected_ = false;
    entryId_ = -1;
    icyName_.clear();
    if (mpv_) mpv_->Command({"stop"});
}

bool RadioPlayer::IsPlaying() const {
    if (!connected_ || !mpv_) return false;
    std::optional<bool> idle = mpv_->ObservedFlag(IdleProperty);
    return idle.has_value() && !*idle;
}

std::string RadioPlayer::CurrentStationName() const { return icyName_.empty() ? stationName : icyName_; }

// Takes the pending start off first, or OnUpdate would call this again every frame; a refused load
// sets a new time through ScheduleReconnect. A refused address or a player that cannot be made
// ends the wish to play instead, without a retry.
void RadioPlayer::Connect() {
    startAt_ = -1.0;
    if (!IsAllowedStreamUrl(streamUrl)) {
        LogLine("radio: refusing stream \"" + streamUrl + "\": only http:// and https:// addresses are played");
        wantPlaying_ = false;
        return;
    }
    // A silent player stays active (as asked) without opening the stream.
    if (AudioOutput::IsSilent() && !mpv_) return;
    if (!Ensure()) {
        wantPlaying_ = false;
        return;
    }
    std::optional<std::int64_t> id = mpv_->LoadFile(streamUrl, "replace");
    if (!id) {
        ScheduleReconnect("mpv refused the stream");
        return;
    }
    entryId_ = *id;
    connected_ = false;
}

// Waits the present back-off, then doubles it for the next failure: 1, 2, 4, 8, 16, and 32 cut to
// 30.
void RadioPlayer::ScheduleReconnect(const std::string& why) {
    int seconds = static_cast<int>(backoff_);
    LogLine("radio: " + why + ", reconnecting in " + std::to_string(seconds) + " s");
    startAt_ = Now() + backoff_;
    backoff_ = std::min(backoff_ * 2.0f, MaxReconnectDelay);
}

void RadioPlayer::OnUpdate() {
    if (mpv_) {
        // Costs one flag test unless mpv has signalled events.
        mpv_->Poll([this](const MpvEvent& event) { HandleEvent(event); });
        // The handle is dropped only after Poll has returned, because Poll runs on it. The
        // startAt_ test leaves a start that is already pending alone, so one failure does not
        // double the back-off twice.
        if (mpv_->Closed()) {
            mpv_.reset();
            connected_ = false;
            entryId_ = -1;
            if (wantPlaying_ && startAt_ < 0.0) ScheduleReconnect("player shut down");
        }
    }
    if (wantPlaying_ && startAt_ >= 0.0 && Now() >= startAt_) Connect();
}

void RadioPlayer::HandleEvent(const MpvEvent& event) {
    if (event.kind == MpvEvent::Kind::LogMessage) {
        if (Engine* running = scene().engine()) running->log().Warning("radio: mpv " + event.name + ": " + event.text);
        return;
    }
    // The name may arrive or change while the stream plays.
    if (event.kind == MpvEvent::Kind::PropertyChange) {
        if (event.name == StationProperty && connected_) ReadStationName();
        return;
    }
    if (event.entryId != 0 && event.entryId != entryId_) return;  // an older stream of ours
    switch (event.kind) {
        case MpvEvent::Kind::FileLoaded:
            // An event with id 0 passes the test above; without a current entry it must not mark
            // the player connected.
            if (entryId_ < 0) break;
            connected_ = true;
            connectedAt_ = Now();
            ReadStationName();
            break;
        case MpvEvent::Kind::PlaybackRestart:
            if (connected_) ReadStationName();
            break;
        case MpvEvent::Kind::EndFile: {
            // Stricter than the test above: an end with id 0 is not taken for the current
            // stream's.
            if (event.entryId != entryId_) break;
            // Kept before the reset, since the back-off rule below asks whether this stream had
            // loaded.
            bool wasUp = connected_;
            connected_ = false;
            entryId_ = -1;
            if (!wantPlaying_) break;
            if (event.endReason != MpvEvent::EndReason::Eof && event.endReason != MpvEvent::EndReason::Error) break;
            // A stream that played for a while dropped: start the back-off from the beginning.
            if (wasUp && Now() - connectedAt_ >= StableSeconds) backoff_ = 1.0f;
            if (event.endReason == MpvEvent::EndReason::Error)
                ScheduleReconnect("cannot play the stream (" + event.error + ")");
            else
                ScheduleReconnect("stream ended");
            break;
        }
        default:
            break;
    }
}

void RadioPlayer::ReadStationName() {
    if (!mpv_) return;
    // An empty or absent tag leaves the last name in place.
    if (auto name = mpv_->ObservedString(StationProperty); name && !name->empty()) icyName_ = *name;
}

void RadioPlayer::OnDestroy() {
    mpv_.reset();
    wantPlaying_ = false;
}

double RadioPlayer::Now() const {
    Engine* running = scene().engine();
    return running ? running->time().timeAsDouble() : 0.0;
}

void RadioPlayer::LogLine(const std::string& line) const {
    if (Engine* running = scene().engine()) running->log().Write(line);
}

}  // namespace velmora
