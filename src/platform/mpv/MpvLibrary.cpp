#include "platform/mpv/MpvLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace velmora {

namespace {

struct Loaded {
    MpvLibrary::Functions functions;
    bool ok = false;
    std::string error;
};

std::once_flag loadOnce;
Loaded* loaded = nullptr;
std::atomic<bool> loadedOk{false};

// The sound libraries below libmpv print their own complaints straight to standard error when there is
// no sound device (ALSA's "cannot find card", PipeWire's missing client.conf, JACK's "cannot connect").
// mpv reports the outcome ("audio output initialization failed") through its log, which goes to ours, so
// their own printing only floods the terminal: it is turned off once libmpv has brought them in.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
void QuietJack(const char*) {}

void QuietSoundLibraries() {
    if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD)) {
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&QuietAlsa);
        dlclose(alsa);
    }
    if (void* jack = dlopen("libjack.so.0", RTLD_NOW | RTLD_NOLOAD)) {
        using Handler = void (*)(const char*);
        for (const char* name : {"jack_set_error_function", "jack_set_info_function"})
            if (auto set = reinterpret_cast<void (*)(Handler)>(dlsym(jack, name))) set(&QuietJack);
        dlclose(jack);
    }
}

template <class F>
bool Resolve(void* library, const char* name, F& slot, std::string& error) {
    slot = reinterpret_cast<F>(dlsym(library, name));
    if (!slot) error = std::string("libmpv has no ") + name + " (too old a libmpv)";
    return slot != nullptr;
}

void Load() {
    loaded = new Loaded();  // never freed: the library stays in the process for its whole life
    // PipeWire reads its log level when its client starts: unless the user asked for PipeWire's own
    // messages, only what reaches mpv's log (and so ours) is shown.
    setenv("PIPEWIRE_DEBUG", "0", 0);

    std::vector<std::string> names;
    if (const char* chosen = std::getenv("VELMORA_LIBMPV"); chosen && *chosen)
        names.emplace_back(chosen);
    else
        names = {"libmpv.so.2", "libmpv.so.1", "libmpv.so"};
    void* library = nullptr;
    std::string firstError;
    for (const auto& name : names) {
        library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library) break;
        if (firstError.empty())
            if (const char* why = dlerror()) firstError = why;
    }
    if (!library) {
        loaded->error = "libmpv is not installed or cannot be loaded (" + firstError + ")";
        return;
    }
    auto& f = loaded->functions;
    std::string& e = loaded->error;
    bool ok = Resolve(library, "mpv_client_api_version", f.client_api_version, e) &&
              Resolve(library, "mpv_create", f.create, e) && Resolve(library, "mpv_initialize", f.initialize, e) &&
              Resolve(library, "mpv_terminate_destroy", f.terminate_destroy, e) &&
              Resolve(library, "mpv_set_option_string", f.set_option_string, e) &&
              Resolve(library, "mpv_command", f.command, e) && Resolve(library, "mpv_command_ret", f.command_ret, e) &&
              Resolve(library, "mpv_free_node_contents", f.free_node_contents, e) &&
              Resolve(library, "mpv_set_property", f.set_property, e) &&
              Resolve(library, "mpv_set_property_string", f.set_property_string, e) &&
              Resolve(library, "mpv_get_property", f.get_property, e) &&
              Resolve(library, "mpv_get_property_string", f.get_property_string, e) &&
              Resolve(library, "mpv_free", f.free, e) && Resolve(library, "mpv_wait_event", f.wait_event, e) &&
              Resolve(library, "mpv_error_string", f.error_string, e) &&
              Resolve(library, "mpv_set_wakeup_callback", f.set_wakeup_callback, e) &&
              Resolve(library, "mpv_observe_property", f.observe_property, e) &&
              Resolve(library, "mpv_request_log_messages", f.request_log_messages, e);
    if (!ok) return;
    // The structures of the events this program reads changed with client API 2.0.
    if ((f.client_api_version() >> 16) != MPV_CLIENT_API_VERSION >> 16) {
        e = "libmpv's client API " + std::to_string(f.client_api_version() >> 16) + " is not the expected " +
            std::to_string(MPV_CLIENT_API_VERSION >> 16);
        return;
    }
    QuietSoundLibraries();
    loaded->ok = true;
    loadedOk = true;
}

}  // namespace

const MpvLibrary::Functions* MpvLibrary::Get(std::string& error) {
    std::call_once(loadOnce, Load);
    if (!loaded->ok) {
        error = loaded->error;
        return nullptr;
    }
    return &loaded->functions;
}

bool MpvLibrary::Loaded() { return loadedOk.load(); }

}  // namespace velmora
