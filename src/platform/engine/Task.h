#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

class TaskScheduler;
class Time;

/// Shared completion state of a started task.
struct TaskState {
    bool done = false;
    std::exception_ptr error;
};

/// What a caller keeps of a started task: whether it has finished. Cheap to copy.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<TaskState> state) : state_(std::move(state)) {}
    /// True once the task ran to its end (or was never started).
    bool Done() const { return !state_ || state_->done; }
    bool Valid() const { return state_ != nullptr; }

private:
    std::shared_ptr<TaskState> state_;
};

/// A C++20 coroutine the engine resumes between frames. Created suspended; `StartTask` runs its first
/// step at once. Inside, `co_await` one of: WaitForSeconds{s}, NextFrame{}, WaitUntil{pred}, another Task
/// (started as a child and waited for) or a TaskHandle (waited for).
class [[nodiscard]] Task {
public:
    struct promise_type {
        std::shared_ptr<TaskState> state = std::make_shared<TaskState>();
        TaskScheduler* scheduler = nullptr;
        std::weak_ptr<void> owner;

        Task get_return_object() { return Task{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept {
            state->done = true;
            return {};
        }
        void return_void() {}
        void unhandled_exception() { state->error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle handle) : handle_(handle) {}
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (handle_) handle_.destroy();
    }

    /// Hands the coroutine over (to the scheduler).
    Handle Release() { return std::exchange(handle_, {}); }
    bool Valid() const { return static_cast<bool>(handle_); }

private:
    Handle handle_;
};

/// Waits this many seconds of game time (resumes at the first frame at or after the due time).
struct WaitForSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle handle) const;
    void await_resume() const noexcept {}
};

/// Waits until the next frame's task pass.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle handle) const;
    void await_resume() const noexcept {}
};

/// Waits until the predicate holds; checked once a frame at the task pass, first in the next frame.
struct WaitUntil {
    std::function<bool()> predicate;
    bool await_ready() const { return predicate(); }
    void await_suspend(Task::Handle handle) const;
    void await_resume() const noexcept {}
};

/// co_await on a started task's handle: waits until it has finished.
struct TaskHandleAwaiter {
    TaskHandle awaited;
    bool await_ready() const noexcept { return awaited.Done(); }
    void await_suspend(Task::Handle handle) const;
    void await_resume() const noexcept {}
};
inline TaskHandleAwaiter operator co_await(TaskHandle handle) { return {std::move(handle)}; }

/// co_await on a Task: starts it as a child with the same owner, runs its first step at once, and waits
/// until it has finished (no wait when the first step already finishes it).
struct ChildTaskAwaiter {
    Task child;
    TaskHandle started;
    bool await_ready() const noexcept { return !child.Valid(); }
    bool await_suspend(Task::Handle handle);
    void await_resume() const noexcept {}
};
inline ChildTaskAwaiter operator co_await(Task&& task) { return {std::move(task), {}}; }

/// Resumes tasks between frames, on the engine's thread. Tasks registered while a pass runs wait for the
/// next pass, so a pass never walks a list that is changing. A task whose owner is gone is destroyed
/// without being resumed.
class TaskScheduler {
public:
    /// `onError` receives the message of an exception that escaped a task (the task then ends).
    TaskScheduler(const Time& time, std::function<void(const std::string&)> onError);
    ~TaskScheduler();
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;

    /// Starts a task: its first step runs now. `owner` is the lifetime token of the component that owns it.
    TaskHandle Start(Task task, std::weak_ptr<void> owner);
    /// One pass: resumes tasks waiting for a frame, whose timed wait is due, or whose condition holds.
    void RunPass();
    /// Destroys every task.
    void Clear();
    std::size_t Count() const { return waiting_.size() + pending_.size(); }

    // Used by the awaiters.
    void WaitSeconds(Task::Handle handle, double seconds);
    void WaitFrame(Task::Handle handle);
    void WaitCondition(Task::Handle handle, std::function<bool()> predicate);

private:
    enum class WaitKind { Frame, Seconds, Condition };
    struct Entry {
        Task::Handle handle;
        WaitKind kind;
        double dueTime = 0.0;
        std::uint64_t registeredFrame = 0;
        std::function<bool()> predicate;
    };
    void Register(Entry entry);
    /// Resumes a coroutine once; destroys it when it has finished.
    void Resume(Task::Handle handle);
    static bool OwnerAlive(Task::Handle handle);

    const Time& time_;
    std::function<void(const std::string&)> onError_;
    std::vector<Entry> waiting_;
    std::vector<Entry> pending_;
    /// The entries a pass goes through; kept between passes so that a frame allocates nothing.
    std::vector<Entry> passing_;
};

}  // namespace velmora
