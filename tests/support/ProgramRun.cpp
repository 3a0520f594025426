#include "support/ProgramRun.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace velmora::test {

std::vector<std::string> ProgramRun::lines() const {
    std::vector<std::string> result;
    std::istringstream in(out);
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
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) run.out.append(buffer.data(), n);
    int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

SignalledRun RunProgramAndSignal(const std::string& program, const std::string& arguments, int signal,
                                 const std::string& ready, double readySeconds, double endSeconds) {
    SignalledRun run;
    std::random_device random;
    const std::string stem = "velmora-signalled-" + std::to_string(random());
    const auto outFile = std::filesystem::temp_directory_path() / (stem + ".out");
    const auto errFile = std::filesystem::temp_directory_path() / (stem + ".err");
    const std::string command =
        "exec env " + program + " " + arguments + " >" + outFile.string() + " 2>" + errFile.string();
    const pid_t child = fork();
    if (child < 0) return run;
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    using Clock = std::chrono::steady_clock;
    auto waitFor = [&](double seconds, auto done) {
        const auto end =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (Clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return done();
    };
    int status = 0;
    bool ended = false;
    auto reap = [&] {
        if (!ended && waitpid(child, &status, WNOHANG) == child) ended = true;
        return ended;
    };
    waitFor(readySeconds, [&] { return reap() || ReadWhole(outFile).find(ready) != std::string::npos; });
    if (!ended) {
        run.signalled = kill(child, signal) == 0;
        if (!waitFor(endSeconds, reap)) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            status = -1;
        }
    }
    run.exitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadWhole(outFile);
    run.err = ReadWhole(errFile);
    std::filesystem::remove(outFile);
    std::filesystem::remove(errFile);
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
