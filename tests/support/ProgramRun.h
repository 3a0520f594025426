#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velmora::test {

/// The result of running a program: its exit code and what it wrote (standard error folded in).
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    /// The output split into lines.
    std::vector<std::string> lines() const;
};

/// Runs `program arguments` through the shell and waits for it.
ProgramRun RunProgram(const std::string& program, const std::string& arguments);

/// What a program wrote on each of its two output channels, and its exit code.
struct SeparateRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    /// Standard output split into lines.
    std::vector<std::string> outLines() const;
};

/// Runs `program arguments` through the shell with standard output and standard error kept apart.
SeparateRun RunProgramSeparately(const std::string& program, const std::string& arguments);

/// A program running beside the test, its two outputs going to files: started by the constructor, killed by the
/// destructor if it is still running.
class BackgroundProgram {
public:
    BackgroundProgram(const std::string& program, const std::string& arguments);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    /// The program's process id (-1 when it could not be started).
    pid_t pid() const { return pid_; }
    /// The program has ended.
    bool Ended();
    /// Standard output so far.
    std::string Out() const;
    /// Waits until `condition` holds, at most `seconds`; returns whether it holds.
    static bool WaitFor(const std::function<bool()>& condition, double seconds);
    /// Waits until standard output holds `text` at least `times` times.
    bool WaitForOutput(const std::string& text, double seconds, std::size_t times = 1);
    /// Sends a signal; false when the program is not running.
    bool Signal(int signal);
    /// Waits for the end (at most `seconds`, then kills it: exit code -1) and gives both outputs.
    SeparateRun Finish(double seconds);

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
    std::filesystem::path outFile_;
    std::filesystem::path errFile_;
};

/// Starts `program arguments` through the shell (exec'd, so the signal reaches the program itself), waits until
/// its standard output holds `ready` (at most `readySeconds`), sends it `signal` and waits for it to end (at
/// most `endSeconds`; then it is killed and the exit code is -1). `signalled` says whether the signal was sent.
struct SignalledRun : SeparateRun {
    bool signalled = false;
};
SignalledRun RunProgramAndSignal(const std::string& program, const std::string& arguments, int signal,
                                 const std::string& ready, double readySeconds = 30.0, double endSeconds = 10.0);

}  // namespace velmora::test
