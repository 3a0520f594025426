#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct mpv_handle;

namespace velmora {

/// What an mpv event said, copied out of mpv's transient event data.
struct MpvEvent {
    enum class Kind { StartFile, FileLoaded, EndFile, PlaybackRestart, PropertyChange, LogMessage, Shutdown, Other };
    /// How a file ended (EndFile only).
    enum class EndReason { None, Eof, Stop, Quit, Error, Redirect };

    Kind kind = Kind::Other;
    /// The playlist entry the event is about (StartFile, EndFile); 0 otherwise.
    std::int64_t entryId = 0;
    EndReason endReason = EndReason::None;
    /// mpv's text for the failure of an EndFile with reason Error; empty otherwise.
    std::string error;
    /// EndFile with reason Error because no audio output could be opened (no sound device).
    bool audioOutputFailed = false;
    /// PropertyChange: the observed property's name. LogMessage: the part of mpv that wrote it.
    std::string name;
    /// LogMessage: the line, without its line break, and mpv's level ("fatal", "error", "warn").
    std::string text;
    std::string level;
};

/// One mpv player instance (libmpv, loaded on first use through MpvLibrary), set up for audio only: no
/// video, no terminal, no key bindings, no user configuration, no scripts and no youtube-dl; idle when
/// nothing is loaded. The audio output follows AudioOutput. Every call is made from one thread (the
/// engine's); commands return without waiting for playback.
///
/// Frames cost nothing while mpv has nothing to say: mpv wakes the handle through its wakeup callback, and
/// Poll only drains the event queue after such a wake-up. Properties the players read often are observed:
/// mpv sends their changes as events, and the handle keeps the last value (ObservedFlag, ObservedString).
/// mpv's own log (warnings and worse) arrives as LogMessage events.
class MpvHandle {
public:
    /// Creates and initialises a player. Returns null and fills `error` when mpv cannot be set up (also when
    /// libmpv is missing).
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
    /// Reads a yes/no property from mpv now (a call into mpv's core); none when it is not available now.
    std::optional<bool> GetFlag(const std::string& name) const;
    /// Reads a property as text from mpv now; none when it is not available (e.g. media-title with nothing
    /// loaded).
    std::optional<std::string> GetString(const std::string& name) const;

    /// Asks mpv to send the changes of a yes/no property (and its value now); see ObservedFlag.
    void ObserveFlag(const std::string& name);
    /// Asks mpv to send the changes of a property in its text form; see ObservedString.
    void ObserveString(const std::string& name);
    /// The last value mpv sent for an observed property: none before the first one arrives, while the
    /// property is unavailable, and for a property not observed. No call into mpv.
    std::optional<bool> ObservedFlag(const std::string& name) const;
    std::optional<std::string> ObservedString(const std::string& name) const;

    /// After mpv has signalled new events: hands every event waiting in mpv's queue to `handler` (property
    /// changes after the handle has taken the new value), then returns; never waits for new ones, and
    /// makes no call into mpv when nothing was signalled. Stops after a Shutdown event; the handle is
    /// closed from then on.
    void Poll(const std::function<void(const MpvEvent&)>& handler);
    /// mpv has signalled events that Poll has not read yet.
    bool EventsWaiting() const { return wakeup_.load(); }
    /// mpv's core has shut down (not by this program's request); destroy the handle and make a new one.
    bool Closed() const { return closed_; }

private:
    struct Key {
        explicit Key() = default;
    };
    struct Observed {
        std::string name;
        bool isFlag = false;
        std::optional<bool> flag;
        std::optional<std::string> text;
    };
    Observed* FindObserved(const std::string& name);
    const Observed* FindObserved(const std::string& name) const;
    void Observe(const std::string& name, bool isFlag);

public:
    /// Used by Create only (the key is private); call Create.
    MpvHandle(Key, mpv_handle* handle);

private:
    mpv_handle* handle_;
    bool closed_ = false;
    /// Set by mpv's wakeup callback (on one of mpv's threads), cleared by Poll; the callback is removed
    /// before the handle goes.
    std::atomic<bool> wakeup_{true};
    std::vector<Observed> observed_;
};

}  // namespace velmora
