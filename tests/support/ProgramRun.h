#pragma once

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

/// Starts `program arguments` through the shell (exec'd, so the signal reaches the program itself), waits until
/// its standard output holds `ready` (at most `readySeconds`), sends it `signal` and waits for it to end (at
/// most `endSeconds`; then it is killed and the exit code is -1). `signalled` says whether the signal was sent.
struct SignalledRun : SeparateRun {
    bool signalled = false;
};
SignalledRun RunProgramAndSignal(const std::string& program, const std::string& arguments, int signal,
                                 const std::string& ready, double readySeconds = 30.0, double endSeconds = 10.0);

}  // namespace velmora::test
