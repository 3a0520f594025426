#include "recording/RideJournalWriter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>

#include "platform/settings/AtomicFile.h"
#include "platform/time/DateTime.h"

namespace velmora {

namespace {

// "path" in double quotes, built by appending (GCC 12 warns wrongly about "literal" + a temporary string).
std::string Quoted(const std::filesystem::path& path) {
    std::string text(1, '"');
    text.append(path.string()).push_back('"');
    return text;
}

std::string Stamp(std::int64_t ticks) {
    std::string iso = DateTime(ticks).ToIsoString();  // YYYY-MM-DDTHH:MM:SS
    std::string stamp;
    for (char c : iso)
        if (c != '-' && c != ':') stamp.push_back(c == 'T' ? '-' : c);
    return stamp;
}

}  // namespace

RideJournalWriter::RideJournalWriter(std::filesystem::path path, int fd, std::function<int(std::string&)> open)
    : path_(std::move(path)), fd_(fd) {
    pending_.reserve(64);
    worker_ = std::thread([this, open = std::move(open)] {
        if (open) {
            std::string problem;
            const int fd = open(problem);
            std::lock_guard lock(mutex_);
            fd_ = fd;
            if (fd < 0) error_ = problem;
        }
        Work();
    });
}

namespace {

// Makes a new journal file under `path` with its header; the descriptor, or -1 with `error` set.
int MakeJournalFile(const std::filesystem::path& path, const RideJournalHeader& header, std::string& error) {
    const std::filesystem::path folder = path.parent_path();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // A program killed while it began its journal leaves the temporary behind: remove those nobody holds.
    for (auto it = std::filesystem::directory_iterator(folder, ignored);
         !ignored && it != std::filesystem::directory_iterator(); it.increment(ignored)) {
        const std::string entry = it->path().filename().string();
        if (entry.rfind(".ride-", 0) != 0 || entry.size() < 12 || entry.substr(entry.size() - 12) != ".journal.new")
            continue;
        const int stale = ::open(it->path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (stale < 0) continue;
        if (::flock(stale, LOCK_EX | LOCK_NB) == 0) ::unlink(it->path().c_str());
        ::close(stale);
    }
    std::string hidden(1, '.');
    hidden.append(path.filename().string()).append(".new");
    const std::filesystem::path temporary = folder / hidden;
    auto fail = [&](const std::string& what, int fd) {
        error = what + " " + Quoted(temporary) + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        return -1;
    };
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return fail("cannot create", -1);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail("cannot lock", fd);
    const std::string start = RideJournalFormat::EncodeStart(header);
    if (!WriteAll(fd, start)) return fail("cannot write", fd);
    if (::fdatasync(fd) != 0) return fail("cannot flush", fd);
    // Under its final name only with its header on disk and its lock held: a journal found in the folder is
    // always either running (locked) or interrupted, never half begun.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) return fail("cannot rename", fd);
    return fd;
}

}  // namespace

std::unique_ptr<RideJournalWriter> RideJournalWriter::Create(const std::filesystem::path& folder,
                                                             const RideJournalHeader& header) {
    const std::filesystem::path path =
        folder / ("ride-" + Stamp(header.startWallTicks) + "-" + std::to_string(getpid()) + ".journal");
    return std::unique_ptr<RideJournalWriter>(new RideJournalWriter(
        path, -1, [path, header](std::string& error) { return MakeJournalFile(path, header, error); }));
}

std::unique_ptr<RideJournalWriter> RideJournalWriter::Continue(const std::filesystem::path& file,
                                                               std::size_t validBytes, std::string& error) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    auto fail = [&](const std::string& what) -> std::unique_ptr<RideJournalWriter> {
        error = what + " " + Quoted(file) + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return nullptr;
    };
    if (fd < 0) return fail("cannot open");
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            ::close(fd);
            error = "the ride of " + Quoted(file) + " is running in another velmora";
            return nullptr;
        }
        return fail("cannot lock");
    }
    if (::ftruncate(fd, static_cast<off_t>(validBytes)) != 0) return fail("cannot cut the torn end off");
    if (::lseek(fd, 0, SEEK_END) < 0) return fail("cannot seek in");
    if (::fdatasync(fd) != 0) return fail("cannot flush");
    return std::unique_ptr<RideJournalWriter>(new RideJournalWriter(file, fd, {}));
}

RideJournalWriter::~RideJournalWriter() {
    Stop();
    if (fd_ >= 0) ::close(fd_);
}

void RideJournalWriter::Append(const RideSample& sample) {
    std::unique_lock lock(mutex_);
    // A ride paced by real time wakes the worker for every sample (once a second). One run faster than real
    // time wakes it only at the marks: a wake-up costs a system call and a switch on both threads, which at
    // thousands of samples a second would be a good part of the ride's time.
    bool wake = !waitForWriter_ || pending_.size() + 1 >= WakeBatch;
    if (sample.rideSeconds >= nextMark_) {
        wake = true;
        if (waitForWriter_) written_.wait(lock, [this] { return writtenCount_ >= mustBeWritten_ || stopping_; });
        mustBeWritten_ = appended_;
        while (nextMark_ <= sample.rideSeconds) nextMark_ += SyncSeconds;
    }
    if (sample.rideSeconds >= nextSync_) {
        syncRequested_ = true;
        while (nextSync_ <= sample.rideSeconds) nextSync_ += SyncSeconds;
    }
    pending_.push_back(sample);
    ++appended_;
    lock.unlock();
    if (wake) wake_.notify_one();
}

void RideJournalWriter::Flush() {
    {
        std::lock_guard lock(mutex_);
        flushRequested_ = true;
    }
    wake_.notify_one();
}

void RideJournalWriter::Work() {
    std::vector<RideSample> writing;
    writing.reserve(64);
    std::vector<char> bytes;
    auto lastSync = std::chrono::steady_clock::now();
    for (;;) {
        bool sync = false;
        bool stop = false;
        {
            std::unique_lock lock(mutex_);
            // A sync that the ride's marks asked for waits until a second has passed since the last one, so
            // that a ride run much faster than real time does not keep the disk busy with flushes.
            auto due = [&] {
                return flushRequested_ || stopping_ ||
                       (syncRequested_ && std::chrono::steady_clock::now() - lastSync >= MinSyncInterval);
            };
            auto ready = [&] { return !pending_.empty() || stopping_ || due(); };
            if (syncRequested_ && !flushRequested_)
                wake_.wait_until(lock, lastSync + MinSyncInterval, ready);
            else
                wake_.wait(lock, ready);
            writing.swap(pending_);
            sync = due();
            if (sync) syncRequested_ = flushRequested_ = false;
            stop = stopping_;
        }
        bytes.resize(writing.size() * RideJournalFormat::SampleRecordSize);
        for (std::size_t k = 0; k < writing.size(); ++k)
            RideJournalFormat::EncodeSample(writing[k], bytes.data() + k * RideJournalFormat::SampleRecordSize);
        std::string problem;
        // Without a file (it could not be made) the samples are dropped; the error says why.
        if (fd_ >= 0 && !bytes.empty() && !WriteAll(fd_, std::string_view(bytes.data(), bytes.size())))
            problem = "cannot write " + Quoted(path_) + ": " + std::strerror(errno);
        // Written is what a kill cannot take any more: counted before the (slower) flush to disk.
        {
            std::lock_guard lock(mutex_);
            writtenCount_ += writing.size();
            if (error_.empty()) error_ = problem;
        }
        written_.notify_all();
        writing.clear();
        if (sync) {
            const bool failed = fd_ >= 0 && ::fdatasync(fd_) != 0;
            {
                std::lock_guard lock(mutex_);
                if (failed && error_.empty()) error_ = "cannot flush " + Quoted(path_) + ": " + std::strerror(errno);
                ++syncs_;
            }
            written_.notify_all();
            lastSync = std::chrono::steady_clock::now();
        }
        if (stop) {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) return;
        }
    }
}

void RideJournalWriter::Stop() {
    if (!worker_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

std::string RideJournalWriter::error() {
    std::lock_guard lock(mutex_);
    return error_;
}

void RideJournalWriter::Sync() {
    std::unique_lock lock(mutex_);
    const std::size_t target = appended_;
    const std::size_t syncs = syncs_;
    flushRequested_ = true;
    wake_.notify_one();
    written_.wait(lock, [&] { return (writtenCount_ >= target && syncs_ > syncs) || stopping_; });
}

std::string RideJournalWriter::Finish(bool remove) {
    Stop();
    std::string error;
    {
        std::lock_guard lock(mutex_);
        error = error_;
    }
    if (remove && fd_ >= 0 && ::unlink(path_.c_str()) != 0 && error.empty())
        error = "cannot remove " + Quoted(path_) + ": " + std::strerror(errno);
    // Closing lets the lock go: a journal kept now counts as interrupted.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return error;
}

}  // namespace velmora
