#include "platform/mpv/MpvHandle.h"

#include <mpv/client.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/mpv/AudioOutput.h"
#include "platform/mpv/MpvLibrary.h"
#include "platform/text/ValidUtf8.h"

namespace velmora {

namespace {

// Set once the library is loaded: every handle exists only after a successful load.
const MpvLibrary::Functions* mpv = nullptr;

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

// The mpv log lines handed on so far in the process (the first few hundred; later new ones are dropped, so
// the memory stays bounded).
bool FirstTimeLogged(const std::string& line) {
    static std::mutex mutex;
    static std::unordered_set<std::string> seen;
    constexpr std::size_t MaxRemembered = 256;
    std::lock_guard lock(mutex);
    return seen.size() < MaxRemembered && seen.insert(line).second;
}

// Called by mpv on one of its own threads whenever its event queue gains something; only a flag is set.
void OnWakeup(void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true, std::memory_order_release); }

}  // namespace

MpvHandle::MpvHandle(Key, mpv_handle* handle) : handle_(handle) {}

std::unique_ptr<MpvHandle> MpvHandle::Create(std::string& error) {
    const MpvLibrary::Functions* library = MpvLibrary::Get(error);
    if (!library) return nullptr;
    mpv = library;
    // libmpv refuses to start unless numbers are read and written in the C form; the program formats its
    // own numbers through its cultures, so nothing else depends on the C library's numeric locale.
    const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
    if (!numeric || std::strcmp(numeric, "C") != 0) std::setlocale(LC_NUMERIC, "C");

    mpv_handle* raw = mpv->create();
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
    if (AudioOutput::Muted()) options.emplace_back("mute", "yes");
    for (const auto& [name, value] : options) {
        int status = mpv->set_option_string(raw, name, value.c_str());
        // Options a build of mpv does not know (osc without Lua) are harmless; everything else must hold.
        if (status < 0 && status != MPV_ERROR_OPTION_NOT_FOUND) {
            error = std::string("mpv option ") + name + "=" + value + ": " + mpv->error_string(status);
            return nullptr;
        }
    }
    if (int status = mpv->initialize(raw); status < 0) {
        error = std::string("mpv_initialize: ") + mpv->error_string(status);
        return nullptr;
    }
    // mpv's own messages go to the program's log, not the terminal: warnings and worse.
    mpv->request_log_messages(raw, "warn");
    mpv->set_wakeup_callback(raw, &OnWakeup, &handle->wakeup_);
    return handle;
}

MpvHandle::~MpvHandle() {
    if (!handle_) return;
    mpv->set_wakeup_callback(handle_, nullptr, nullptr);
    mpv->terminate_destroy(handle_);
}

bool MpvHandle::Command(std::initializer_list<std::string> words) {
    std::vector<const char*> args;
    args.reserve(words.size() + 1);
    for (const auto& word : words) args.push_back(word.c_str());
    args.push_back(nullptr);
    return mpv->command(handle_, args.data()) >= 0;
}

std::optional<std::int64_t> MpvHandle::LoadFile(const std::string& url, const std::string& mode) {
    const char* args[] = {"loadfile", url.c_str(), mode.c_str(), nullptr};
    mpv_node result;
    if (mpv->command_ret(handle_, args, &result) < 0) return std::nullopt;
    std::optional<std::int64_t> id;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            if (std::strcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
                result.u.list->values[i].format == MPV_FORMAT_INT64)
                id = result.u.list->values[i].u.int64;
        }
    }
    mpv->free_node_contents(&result);
    // Every mpv with this client API returns the id; 0 (never a real id) keeps callers going if one does not.
    return id.value_or(0);
}

bool MpvHandle::SetProperty(const std::string& name, const std::string& value) {
    return mpv->set_property_string(handle_, name.c_str(), value.c_str()) >= 0;
}

bool MpvHandle::SetFlag(const std::string& name, bool value) {
    int flag = value ? 1 : 0;
    return mpv->set_property(handle_, name.c_str(), MPV_FORMAT_FLAG, &flag) >= 0;
}

bool MpvHandle::SetDouble(const std::string& name, double value) {
    return mpv->set_property(handle_, name.c_str(), MPV_FORMAT_DOUBLE, &value) >= 0;
}

std::optional<bool> MpvHandle::GetFlag(const std::string& name) const {
    int flag = 0;
    if (mpv->get_property(handle_, name.c_str(), MPV_FORMAT_FLAG, &flag) < 0) return std::nullopt;
    return flag != 0;
}

std::optional<std::string> MpvHandle::GetString(const std::string& name) const {
    char* text = mpv->get_property_string(handle_, name.c_str());
    if (!text) return std::nullopt;
    // Tags and station names come from the files and streams as they are (Latin-1 in old ones).
    std::string value = ToValidUtf8(text);
    mpv->free(text);
    return value;
}

MpvHandle::Observed* MpvHandle::FindObserved(const std::string& name) {
    for (auto& entry : observed_)
        if (entry.name == name) return &entry;
    return nullptr;
}

const MpvHandle::Observed* MpvHandle::FindObserved(const std::string& name) const {
    for (const auto& entry : observed_)
        if (entry.name == name) return &entry;
    return nullptr;
}

void MpvHandle::Observe(const std::string& name, bool isFlag) {
    if (FindObserved(name)) return;
    observed_.push_back({name, isFlag, std::nullopt, std::nullopt});
    // The reply number is the entry's place in the list, so a change finds its entry without a name lookup.
    mpv->observe_property(handle_, observed_.size(), name.c_str(), isFlag ? MPV_FORMAT_FLAG : MPV_FORMAT_STRING);
}

void MpvHandle::ObserveFlag(const std::string& name) { Observe(name, true); }

void MpvHandle::ObserveString(const std::string& name) { Observe(name, false); }

std::optional<bool> MpvHandle::ObservedFlag(const std::string& name) const {
    const Observed* entry = FindObserved(name);
    return entry ? entry->flag : std::nullopt;
}

std::optional<std::string> MpvHandle::ObservedString(const std::string& name) const {
    const Observed* entry = FindObserved(name);
    return entry ? entry->text : std::nullopt;
}

void MpvHandle::Poll(const std::function<void(const MpvEvent&)>& handler) {
    // Cleared before the queue is drained: events that arrive meanwhile set it again for the next frame.
    if (closed_ || !wakeup_.exchange(false, std::memory_order_acquire)) return;
    while (!closed_) {
        mpv_event* event = mpv->wait_event(handle_, 0);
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
                    if (end->reason == MPV_END_FILE_REASON_ERROR) {
                        copy.error = mpv->error_string(end->error);
                        copy.audioOutputFailed = end->error == MPV_ERROR_AO_INIT_FAILED;
                    }
                }
                break;
            }
            case MPV_EVENT_PLAYBACK_RESTART:
                copy.kind = MpvEvent::Kind::PlaybackRestart;
                break;
            case MPV_EVENT_PROPERTY_CHANGE: {
                copy.kind = MpvEvent::Kind::PropertyChange;
                const auto* property = static_cast<mpv_event_property*>(event->data);
                const std::uint64_t index = event->reply_userdata;
                if (!property || index == 0 || index > observed_.size()) break;
                Observed& entry = observed_[index - 1];
                copy.name = entry.name;
                entry.flag.reset();
                entry.text.reset();
                if (property->format == MPV_FORMAT_FLAG && property->data)
                    entry.flag = *static_cast<int*>(property->data) != 0;
                else if (property->format == MPV_FORMAT_STRING && property->data)
                    if (const char* text = *static_cast<char**>(property->data)) entry.text = ToValidUtf8(text);
                break;
            }
            case MPV_EVENT_LOG_MESSAGE: {
                copy.kind = MpvEvent::Kind::LogMessage;
                if (const auto* message = static_cast<mpv_event_log_message*>(event->data)) {
                    copy.name = message->prefix ? message->prefix : "";
                    copy.level = message->level ? message->level : "";
                    copy.text = message->text ? ToValidUtf8(message->text) : "";
                    while (!copy.text.empty() && (copy.text.back() == '\n' || copy.text.back() == '\r'))
                        copy.text.pop_back();
                }
                if (!FirstTimeLogged(copy.name + ": " + copy.text)) continue;
                break;
            }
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
