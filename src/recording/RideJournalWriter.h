#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "recording/RideJournal.h"

namespace velmora {

/// Keeps a ride journal on disk while the ride goes on. The frame thread hands each sample over in memory
/// (a short lock, no allocation once warm); a worker thread of the writer's own does every write and flush, so
/// no frame waits for the disk. Records are written as they come; the file is flushed to disk (fdatasync)
/// every SyncSeconds of ride time (at most once a second of real time) and whenever Flush is called (at a
/// pause). The file stays locked (flock) for
/// the writer's life, which tells other programs that this ride is running, not interrupted.
class RideJournalWriter {
public:
    /// Ride seconds between flushes to disk.
    static constexpr double SyncSeconds = 5.0;
    /// Flushes that the ride's marks ask for come at most this often in real time (a ride paced by real time
    /// asks every 5 s; one run faster would otherwise flush back to back).
    static constexpr std::chrono::milliseconds MinSyncInterval{1000};
    /// A ride run faster than real time hands the worker its samples in batches of at most this many (and at
    /// every mark).
    static constexpr std::size_t WakeBatch = 64;

    /// Begins a new journal in `folder` (created if missing) as ride-<local start time>-<pid>.journal. The worker
    /// makes the file: under a temporary name with its header, flushed, locked and then renamed, so this call
    /// does no file work. When that fails, error() says why and the samples are dropped.
    static std::unique_ptr<RideJournalWriter> Create(const std::filesystem::path& folder,
                                                     const RideJournalHeader& header);
    /// Continues the interrupted journal `file`, whose whole records end at `validBytes`: takes its lock, cuts
    /// off the torn tail and appends from there. Null, with `error` set, when the file is in use or cannot be
    /// written.
    static std::unique_ptr<RideJournalWriter> Continue(const std::filesystem::path& file, std::size_t validBytes,
                                                       std::string& error);
    /// Writes and flushes what is still queued, stops the worker and closes the file (which stays).
    ~RideJournalWriter();
    RideJournalWriter(const RideJournalWriter&) = delete;
    RideJournalWriter& operator=(const RideJournalWriter&) = delete;

    /// Queues a sample for writing. With WaitForWriter set, a sample that crosses a SyncSeconds mark first waits
    /// until the samples before the previous mark are written: a ride run faster than real time then loses at
    /// most two marks' worth of ride time to a kill.
    void Append(const RideSample& sample);
    /// Asks for everything queued to be written and flushed to disk (without waiting for it).
    void Flush();
    /// Writes and flushes everything, stops the worker, deletes the file when `remove` (a ride that ended
    /// cleanly) and closes it. The first write or flush error, if any, or "" when all went well. Call once.
    std::string Finish(bool remove);
    /// Blocks until everything queued is written and flushed to disk (not for frames: for ends and tests).
    void Sync();
    /// The first problem so far (the file could not be made, written or flushed), or "".
    std::string error();
    /// For rides run faster than real time (headless, nobody watching frames); off by default.
    void SetWaitForWriter(bool wait) { waitForWriter_ = wait; }
    const std::filesystem::path& path() const { return path_; }

private:
    RideJournalWriter(std::filesystem::path path, int fd, std::function<int(std::string&)> open);
    void Work();
    void Stop();

    std::filesystem::path path_;
    int fd_ = -1;
    bool waitForWriter_ = false;
    double nextMark_ = SyncSeconds;
    double nextSync_ = SyncSeconds;
    std::size_t appended_ = 0;
    std::size_t mustBeWritten_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::vector<RideSample> pending_;
    std::size_t writtenCount_ = 0;
    std::size_t syncs_ = 0;
    bool syncRequested_ = false;
    bool flushRequested_ = false;
    bool stopping_ = false;
    std::string error_;
    std::thread worker_;
};

}  // namespace velmora
