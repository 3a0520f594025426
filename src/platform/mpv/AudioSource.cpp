/*
 * Plays one clip through an mpv handle that Play creates when first needed. Play loads the file
 * and remembers its entry id; OnUpdate then polls mpv and clears the playing state when that entry
 * ends. If the handle reports itself closed it is dropped, and a later Play goes through Ensure
 * again.
 */
#include "platform/mpv/AudioSource.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/mpv/AudioOutput.h"
#include "platform/mpv/LocalMedia.h"

namespace velmora {

bool AudioSource::Ensure() {
    return MpvHandle::EnsureCreated(mpv_, mpvFailed_, [this](const std::string& error) {
        LogLine("audio: cannot start the player: " + error + "; sounds stay silent");
    });
}

void AudioSource::OnCreate() {
    if (playOnCreate) Play();
}

void AudioSource::Play() {
    std::filesystem::path file = LocalMediaPath(clip);
    if (file.empty()) {
        LogLine("audio: cannot play clip \"" + clip + "\": not a file in the resources");
        return;
    }
    // A silent source plays nothing: the clip is over as soon as it starts.
    if (AudioOutput::IsSilent() && !mpv_) return;
    if (!Ensure()) return;
    // mpv's volume is a percentage.
    mpv_->SetDouble("volume", static_cast<double>(std::clamp(volume, 0.0f, 1.0f)) * 100.0);
    std::optional<std::int64_t> id = mpv_->LoadFile(file.string(), "replace");
    if (!id) {
        LogLine("audio: mpv refused clip \"" + clip + "\"");
        return;
    }
    // The id ties later end events to this load. After a restart, the end of the replaced entry
    // carries the old id and must not mark the new one as finished.
    entryId_ = *id;
    playing_ = true;
}

void AudioSource::Stop() {
    if (mpv_) mpv_->Command({"stop"});
    playing_ = false;
    // With the id cleared, an end event for the stopped clip that arrives later no longer matches.
    entryId_ = -1;
}

void AudioSource::OnUpdate() {
    if (!mpv_) return;
    // Costs one flag test unless mpv has signalled events.
    mpv_->Poll([this](const MpvEvent& event) {
        if (event.kind == MpvEvent::Kind::LogMessage) {
            if (Engine* running = scene().engine())
                running->log().Warning("audio: mpv " + event.name + ": " + event.text);
            return;
        }
        if (event.kind != MpvEvent::Kind::EndFile || event.entryId != entryId_) return;
        if (event.endReason == MpvEvent::EndReason::Error)
            LogLine("audio: cannot play clip \"" + clip + "\": " + event.error);
        playing_ = false;
        entryId_ = -1;
    });
    // Checked after Poll has returned, so the handle is not destroyed while it is still running
    // the callback.
    if (mpv_->Closed()) {
        mpv_.reset();
        playing_ = false;
        entryId_ = -1;
    }
}

void AudioSource::OnDestroy() {
    mpv_.reset();
    playing_ = false;
}

void AudioSource::LogLine(const std::string& line) const {
    // Without an engine on the scene the line is dropped.
    if (Engine* running = scene().engine()) running->log().Write(line);
}

}  // namespace velmora
