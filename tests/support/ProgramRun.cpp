/*
 * Runs shell commands for tests and hands back their exit codes and output. The blocking runs read
 * a pipe to its end and then collect the exit status. BackgroundProgram instead forks a child that
 * writes to two temporary files, so a test can poll the output, send signals and finally collect
 * the result. Its methods share the process id, the stored wait status and a flag that the child
 * has been reaped. Programs started here inherit the private state folder set up at static
 * initialisation.
 */
#include "support/ProgramRun.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace velmora::test {

namespace {
// The rides a test runs keep their journals in a folder of this test process, never in the user's state
// folder: a test that ends a ride uncleanly would otherwise leave the user (and every later test's ride) an
// interrupted ride to hear about. A test that wants its own folder sets XDG_STATE_HOME on the command line.
const bool privateStateFolder = [] {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velmora-test-state-" + std::to_string(getpid()));
    setenv("XDG_STATE_HOME", folder.c_str(), 1);
    // The handler has no captures, as atexit takes a plain function pointer, so it builds the path
    // again.
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(
            std::filesystem::temp_directory_path() / ("velmora-test-state-" + std::to_string(getpid())), ignored);
    });
    return true;
}();
}  // namespace

std::vector<std::string> ProgramRun::lines() const {
    std::vector<std::string> result;
    std::istringstream in(out);
    // A final newline adds no empty last line, but blank lines inside stay: "a\n\nb\n" gives "a",
    // "" and "b".
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

namespace {
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}
}  // namespace

std::vector<std::string> SeparateRun::outLines() const { return SplitLines(out); }

SeparateRun RunProgramSeparately(const std::string& program, const std::string& arguments) {
    SeparateRun run;
    std::random_device random;
    const auto errFile =
        std::filesystem::temp_directory_path() / ("velmora-stderr-" + std::to_string(random()) + ".txt");
    std::string command = program + " " + arguments + " 2>" + errFile.string();
    FILE* pipe = popen(command.c_str(), "r");
    // The run keeps its default exit code of -1 and empty outputs.
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) run.out.append(buffer.data(), n);
    int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read only after pclose has waited for the shell.
    std::ifstream in(errFile);
    std::ostringstream text;
    text << in.rdbuf();
    run.err = text.str();
    std::filesystem::remove(errFile);
    return run;
}

namespace {
std::string ReadWhole(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

BackgroundProgram::BackgroundProgram(const std::string& program, const std::string& arguments) {
    std::random_device random;
    const std::string stem = "velmora-background-" + std::to_string(random()) + "-" + std::to_string(random());
    outFile_ = std::filesystem::temp_directory_path() / (stem + ".out");
    errFile_ = std::filesystem::temp_directory_path() / (stem + ".err");
    // exec'd all the way down, so that the process id is the program's own.
    const std::string command =
        "exec env " + program + " " + arguments + " >" + outFile_.string() + " 2>" + errFile_.string();
    // A failed fork leaves -1 here, which the other methods treat as a program that has already
    // ended.
    pid_ = fork();
    if (pid_ == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // _exit keeps the child from running the exit handlers and flushing the stdio buffers
        // copied from the test process. A failed exec thus shows up as exit code 127.
        _exit(127);
    }
}

BackgroundProgram::~BackgroundProgram() {
    // Once reaped, the process id may belong to another process, so it must not be killed or
    // waited for again.
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
    std::error_code ignored;
    std::filesystem::remove(outFile_, ignored);
    std::filesystem::remove(errFile_, ignored);
}

bool BackgroundProgram::Ended() {
    // WNOHANG makes waitpid return 0 while the child runs. The call that sees the end also reaps
    // it, so the status is kept and ended_ stops a second wait.
    if (pid_ > 0 && !ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return ended_ || pid_ <= 0;
}

std::string BackgroundProgram::Out() const { return ReadWhole(outFile_); }

bool BackgroundProgram::WaitFor(const std::function<bool()>& condition, double seconds) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last check catches a condition that came true during the final sleep, and gives a zero
    // timeout its single check.
    return condition();
}

bool BackgroundProgram::WaitForOutput(const std::string& text, double seconds, std::size_t times) {
    return WaitFor(
        [&] {
            const std::string out = Out();
            std::size_t found = 0;
            // Moving on by one character counts overlapping matches too: "aa" is found twice in
            // "aaa".
            for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++found;
            return found >= times;
        },
        seconds);
}

// Ended() comes first because kill also succeeds on a child that has ended but is not yet reaped.
bool BackgroundProgram::Signal(int signal) { return pid_ > 0 && !Ended() && kill(pid_, signal) == 0; }

SeparateRun BackgroundProgram::Finish(double seconds) {
    if (!WaitFor([&] { return Ended(); }, seconds) && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
        ended_ = true;
        // Marks the forced end, so that the exit code below becomes -1.
        status_ = -1;
    }
    SeparateRun run;
    run.exitCode = pid_ > 0 && status_ != -1 && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    run.out = ReadWhole(outFile_);
    run.err = ReadWhole(errFile_);
    return run;
}

SignalledRun RunProgramAndSignal(const std::string& program, const std::string& arguments, int signal,
                                 const std::string& ready, double readySeconds, double endSeconds) {
    BackgroundProgram background(program, arguments);
    // The end of the program also stops the wait, so one that fails at start does not use up
    // readySeconds. The result is not checked: after the timeout the signal is sent even if
    // `ready` never appeared.
    background.WaitFor([&] { return background.Ended() || background.Out().find(ready) != std::string::npos; },
                       readySeconds);
    SignalledRun run;
    const bool signalled = background.Signal(signal);
    static_cast<SeparateRun&>(run) = background.Finish(endSeconds);
    run.signalled = signalled;
    return run;
}

ProgramRun RunProgram(const std::string& program, const std::string& arguments) {
    ProgramRun run;
    std::string command = program + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) run.out.append(buffer.data(), n);
    int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace velmora::test
