#include "platform/mpv/MpvHandle.h"

#include <mpv/client.h>

#include <clocale>
#include <cstring>
#include <vector>

#include "platform/mpv/AudioOutput.h"

namespace velmora {

namespace {

MpvEvent::EndReason ToEndReason(mpv_end_file_reason reason) {
    switch (reason) {
        case MPV_END_FILE_REASON_EOF:
            return MpvEvent::EndReason::Eof;
        case MPV_END_FILE_REASON_STOP:
            return MpvEvent::EndReason::Stop;
        case MPV_END_FILE_REASON_QUIT:
            return MpvEvent::EndReason::Quit;
        case MPV_END_FILE_REASON_ERROR:
            return MpvEvent::EndReason::Error;
        case MPV_END_FILE_REASON_REDIRECT:
            return MpvEvent::EndReason::Redirect;
    }
    return MpvEvent::EndReason::None;
}

}  // namespace

std::unique_ptr<MpvHandle> MpvHandle::Create(std::string& error) {
    // libmpv refuses to start unless numbers are read and written in the C form; the program formats its
    // own numbers through its cultures, so nothing else depends on the C library's numeric locale.
    const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
    if (!numeric || std::strcmp(numeric, "C") != 0) std::setlocale(LC_NUMERIC, "C");

    mpv_handle* raw = mpv_create();
    if (!raw) {
        error = "mpv_create failed";
        return nullptr;
    }
    auto handle = std::make_unique<MpvHandle>(Key{}, raw);

    // Options that must be in place before initialisation: audio only, nothing read from the user's mpv
    // setup, no scripts, no downloader helpers, and an idle core when the playlist is empty.
    std::vector<std::pair<const char*, std::string>> options = {
        {"vid", "no"},
        {"video", "no"},
        {"terminal", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"ytdl", "no"},
        {"load-scripts", "no"},
        {"config", "no"},
        {"idle", "yes"},
        {"osc", "no"},
    };
    std::string driver = AudioOutput::DriverName();
    if (!driver.empty()) options.emplace_back("ao", driver);
    for (const auto& [name, value] : options) {
        int status = mpv_set_option_string(raw, name, value.c_str());
        // Options a build of mpv does not know (osc without Lua) are harmless; everything else must hold.
        if (status < 0 && status != MPV_ERROR_OPTION_NOT_FOUND) {
            error = std::string("mpv option ") + name + "=" + value + ": " + mpv_error_string(status);
            return nullptr;
        }
    }
    if (int status = mpv_initialize(raw); status < 0) {
        error = std::string("mpv_initialize: ") + mpv_error_string(status);
        return nullptr;
    }
    return handle;
}

MpvHandle::~MpvHandle() {
    if (handle_) mpv_terminate_destroy(handle_);
}

bool MpvHandle::Command(std::initializer_list<std::string> words) {
    std::vector<const char*> args;
    args.reserve(words.size() + 1);
    for (const auto& word : words) args.push_back(word.c_str());
    args.push_back(nullptr);
    return mpv_command(handle_, args.data()) >= 0;
}

std::optional<std::int64_t> MpvHandle::LoadFile(const std::string& url, const std::string& mode) {
    const char* args[] = {"loadfile", url.c_str(), mode.c_str(), nullptr};
    mpv_node result;
    if (mpv_command_ret(handle_, args, &result) < 0) return std::nullopt;
    std::optional<std::int64_t> id;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            if (std::strcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
                result.u.list->values[i].format == MPV_FORMAT_INT64)
                id = result.u.list->values[i].u.int64;
        }
    }
    mpv_free_node_contents(&result);
    // Every mpv with this client API returns the id; 0 (never a real id) keeps callers going if one does not.
    return id.value_or(0);
}

bool MpvHandle::SetProperty(const std::string& name, const std::string& value) {
    return mpv_set_property_string(handle_, name.c_str(), value.c_str()) >= 0;
}

bool MpvHandle::SetFlag(const std::string& name, bool value) {
    int flag = value ? 1 : 0;
    return mpv_set_property(handle_, name.c_str(), MPV_FORMAT_FLAG, &flag) >= 0;
}

bool MpvHandle::SetDouble(const std::string& name, double value) {
    return mpv_set_property(handle_, name.c_str(), MPV_FORMAT_DOUBLE, &value) >= 0;
}

std::optional<bool> MpvHandle::GetFlag(const std::string& name) const {
    int flag = 0;
    if (mpv_get_property(handle_, name.c_str(), MPV_FORMAT_FLAG, &flag) < 0) return std::nullopt;
    return flag != 0;
}

std::optional<std::string> MpvHandle::GetString(const std::string& name) const {
    char* text = mpv_get_property_string(handle_, name.c_str());
    if (!text) return std::nullopt;
    std::string value(text);
    mpv_free(text);
    return value;
}

void MpvHandle::Poll(const std::function<void(const MpvEvent&)>& handler) {
    while (!closed_) {
        mpv_event* event = mpv_wait_event(handle_, 0);
        if (!event || event->event_id == MPV_EVENT_NONE) return;
        MpvEvent copy;
        switch (event->event_id) {
            case MPV_EVENT_START_FILE:
                copy.kind = MpvEvent::Kind::StartFile;
                if (event->data) copy.entryId = static_cast<mpv_event_start_file*>(event->data)->playlist_entry_id;
                break;
            case MPV_EVENT_FILE_LOADED:
                copy.kind = MpvEvent::Kind::FileLoaded;
                break;
            case MPV_EVENT_END_FILE: {
                copy.kind = MpvEvent::Kind::EndFile;
                if (const auto* end = static_cast<mpv_event_end_file*>(event->data)) {
                    copy.entryId = end->playlist_entry_id;
                    copy.endReason = ToEndReason(end->reason);
                    if (end->reason == MPV_END_FILE_REASON_ERROR) copy.error = mpv_error_string(end->error);
                }
                break;
            }
            case MPV_EVENT_PLAYBACK_RESTART:
                copy.kind = MpvEvent::Kind::PlaybackRestart;
                break;
            case MPV_EVENT_SHUTDOWN:
                // mpv repeats this event for ever; one is enough.
                copy.kind = MpvEvent::Kind::Shutdown;
                closed_ = true;
                break;
            default:
                copy.kind = MpvEvent::Kind::Other;
                break;
        }
        handler(copy);
    }
}

bool MpvHandle::EnsureCreated(std::unique_ptr<MpvHandle>& slot, bool& failed,
                              const std::function<void(const std::string&)>& report) {
    if (slot) return true;
    if (failed) return false;
    std::string error;
    slot = Create(error);
    if (!slot) {
        failed = true;
        report(error);
        return false;
    }
    return true;
}

}  // namespace velmora
