#pragma once

#include <mpv/client.h>

#include <string>

namespace velmora {

/// libmpv, loaded into the process the first time a player needs it (dlopen), so that a program that plays
/// nothing never pays for mpv and its libraries, and a machine without libmpv still runs, silently. The
/// library is never unloaded. The file is libmpv.so.2 (else .so.1, else .so), or the name or path in
/// VELMORA_LIBMPV when that is set.
class MpvLibrary {
public:
    /// The functions of libmpv that the players call, resolved once.
    struct Functions {
        decltype(&mpv_client_api_version) client_api_version = nullptr;
        decltype(&mpv_create) create = nullptr;
        decltype(&mpv_initialize) initialize = nullptr;
        decltype(&mpv_terminate_destroy) terminate_destroy = nullptr;
        decltype(&mpv_set_option_string) set_option_string = nullptr;
        decltype(&mpv_command) command = nullptr;
        decltype(&mpv_command_ret) command_ret = nullptr;
        decltype(&mpv_free_node_contents) free_node_contents = nullptr;
        decltype(&mpv_set_property) set_property = nullptr;
        decltype(&mpv_set_property_string) set_property_string = nullptr;
        decltype(&mpv_get_property) get_property = nullptr;
        decltype(&mpv_get_property_string) get_property_string = nullptr;
        decltype(&mpv_free) free = nullptr;
        decltype(&mpv_wait_event) wait_event = nullptr;
        decltype(&mpv_error_string) error_string = nullptr;
        decltype(&mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
        decltype(&mpv_observe_property) observe_property = nullptr;
        decltype(&mpv_request_log_messages) request_log_messages = nullptr;
    };

    MpvLibrary() = delete;

    /// The loaded library's functions; loads it on the first call (thread-safe). Null when libmpv cannot
    /// be loaded or lacks a function; `error` then says why, in words for the user.
    static const Functions* Get(std::string& error);
    /// libmpv is in the process (a player has asked for it and the load worked).
    static bool Loaded();
};

}  // namespace velmora
