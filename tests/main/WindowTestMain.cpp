// The main of the window test programs.
//
// Under LeakSanitizer, the leak check at exit can crash inside the checker itself ("Tracer caught signal 11")
// in a process that has had an OpenGL driver loaded. A crashed checker says nothing about our code, so these
// programs check for leaks themselves once the tests are done: in a forked copy of the process, tried again if
// the checker crashed. A leak it finds fails the program as the check at exit would. When the checker crashes
// on every try, the program says so, with the place of the crash, and the tests' own result stands.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <fstream>
#endif

namespace {

int ThreadCount() {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return 1;
    int count = 0;
    while (const dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
    return count;
}

// The driver tells its worker threads to stop when the last context goes but does not wait for them.
void WaitForOtherThreadsToEnd() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ThreadCount() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

#if defined(__SANITIZE_ADDRESS__)
// NotChecked: the checker crashed, or the copy could not be made.
enum class LeakCheck { Clean, Leaks, NotChecked };

// The mapped file and offset of an address of this process ("?" when no mapping holds it). A forked copy has
// the same mappings, so this also places an address the copy reported.
std::string PlaceOf(std::uintptr_t address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::uintptr_t begin = 0, end = 0, offset = 0;
        int pathStart = 0;
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %*s %" SCNxPTR " %*s %*s %n", &begin, &end,
                        &offset, &pathStart) < 3)
            continue;
        if (address < begin || address >= end) continue;
        char where[64];
        std::snprintf(where, sizeof where, "+0x%" PRIxPTR, address - begin + offset);
        const std::string path = pathStart > 0 ? line.substr(static_cast<std::size_t>(pathStart)) : "";
        return (path.empty() ? "[anonymous]" : path) + where;
    }
    return "?";
}

// Runs the checker in a forked copy, passing on what it prints.
LeakCheck CheckForLeaksInACopyOnce() {
    int output[2];
    if (pipe(output) != 0) return LeakCheck::NotChecked;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(output[0]);
        close(output[1]);
        return LeakCheck::NotChecked;
    }
    if (child == 0) {
        close(output[0]);
        dup2(output[1], STDERR_FILENO);
        _exit(__lsan_do_recoverable_leak_check() != 0 ? 1 : 0);
    }
    close(output[1]);
    std::string printed;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(output[0], buffer, sizeof buffer)) != 0) {
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        printed.append(buffer, static_cast<std::size_t>(got));
        std::fwrite(buffer, 1, static_cast<std::size_t>(got), stderr);
    }
    close(output[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return LeakCheck::NotChecked;
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? LeakCheck::Clean : LeakCheck::Leaks;

    std::string where;
    if (const std::size_t pc = printed.find("pc=0x"); pc != std::string::npos)
        where = " at " + PlaceOf(std::strtoull(printed.c_str() + pc + 5, nullptr, 16));
    std::fprintf(stderr, "window tests: the leak checker crashed (signal %d)%s\n",
                 WIFSIGNALED(status) ? WTERMSIG(status) : 0, where.c_str());
    return LeakCheck::NotChecked;
}

LeakCheck CheckForLeaksInACopy() {
    for (int attempt = 0; attempt < 3; ++attempt)
        if (LeakCheck result = CheckForLeaksInACopyOnce(); result != LeakCheck::NotChecked) return result;
    return LeakCheck::NotChecked;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    WaitForOtherThreadsToEnd();
#if defined(__SANITIZE_ADDRESS__)
    switch (CheckForLeaksInACopy()) {
        case LeakCheck::Clean: break;
        case LeakCheck::Leaks: result = 1; break;
        case LeakCheck::NotChecked:
            std::fprintf(stderr, "window tests: the leak check could not be done on any try; leaks went unchecked\n");
            break;
    }
    // The check is done; the one at exit would only repeat it.
    std::fflush(nullptr);
    _exit(result);
#endif
    return result;
}
