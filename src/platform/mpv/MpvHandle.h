#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

struct mpv_handle;

namespace velmora {

/// What an mpv event said, copied out of mpv's transient event data.
struct MpvEvent {
    enum class Kind { StartFile, FileLoaded, EndFile, PlaybackRestart, Shutdown, Other };
    /// How a file ended (EndFile only).
    enum class EndReason { None, Eof, Stop, Quit, Error, Redirect };

    Kind kind = Kind::Other;
    /// The playlist entry the event is about (StartFile, EndFile); 0 otherwise.
    std::int64_t entryId = 0;
    EndReason endReason = EndReason::None;
    /// mpv's text for the failure of an EndFile with reason Error; empty otherwise.
    std::string error;
};

/// One mpv player instance (libmpv), set up for audio only: no video, no terminal, no key bindings, no
/// user configuration, no scripts and no youtube-dl; idle when nothing is loaded. The audio output follows
/// AudioOutput. Every call is made from one thread (the engine's); commands return without waiting for
/// playback, and Poll never blocks.
class MpvHandle {
public:
    /// Creates and initialises a player. Returns null and fills `error` when mpv cannot be set up.
    static std::unique_ptr<MpvHandle> Create(std::string& error);
    /// Creates `slot` on first use. A failure is reported once through `report` and not retried, so a player
    /// without mpv stays silent and stopped rather than trying again at every call. True when `slot` is set.
    static bool EnsureCreated(std::unique_ptr<MpvHandle>& slot, bool& failed,
                              const std::function<void(const std::string&)>& report);
    /// Stops playback and destroys the player (waits for mpv's core to finish, which is brief).
    ~MpvHandle();
    MpvHandle(const MpvHandle&) = delete;
    MpvHandle& operator=(const MpvHandle&) = delete;

    /// Runs a command given as its words ("loadfile", path, "replace"); false when mpv refuses it.
    bool Command(std::initializer_list<std::string> words);
    /// Runs `loadfile url mode` ("replace" or "append") and returns the new playlist entry's id; none when
    /// mpv refuses the command.
    std::optional<std::int64_t> LoadFile(const std::string& url, const std::string& mode);

    /// Sets a property from its text form (as on mpv's command line); false when mpv refuses it.
    bool SetProperty(const std::string& name, const std::string& value);
    bool SetFlag(const std::string& name, bool value);
    bool SetDouble(const std::string& name, double value);
    /// Reads a yes/no property; none when it is not available now.
    std::optional<bool> GetFlag(const std::string& name) const;
    /// Reads a property as text; none when it is not available now (e.g. media-title with nothing loaded).
    std::optional<std::string> GetString(const std::string& name) const;

    /// Hands every event waiting in mpv's queue to `handler`, then returns; never waits for new ones.
    /// Stops after a Shutdown event; the handle is closed from then on.
    void Poll(const std::function<void(const MpvEvent&)>& handler);
    /// mpv's core has shut down (not by this program's request); destroy the handle and make a new one.
    bool Closed() const { return closed_; }

private:
    struct Key {
        explicit Key() = default;
    };

public:
    /// Used by Create only (the key is private); call Create.
    MpvHandle(Key, mpv_handle* handle) : handle_(handle) {}

private:
    mpv_handle* handle_;
    bool closed_ = false;
};

}  // namespace velmora
