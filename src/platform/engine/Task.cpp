/*
 * Coroutines that wait for a time, a frame or a condition are kept in lists and resumed by
 * RunPass. Start runs a task's first step; at a co_await the awaiter finds the scheduler through
 * the promise and registers the handle in pending_, which the next pass joins to waiting_. From
 * Start on the scheduler owns the coroutine frame: Resume destroys it at its end, RunPass when the
 * owner has gone, and Clear while it waits.
 */
#include "platform/engine/Task.h"

#include "platform/engine/Time.h"

namespace velmora {

namespace {
// Rounding slack when comparing game times that were summed from frame times.
constexpr double DueSlack = 1e-7;
}  // namespace

void WaitForSeconds::await_suspend(Task::Handle handle) const {
    handle.promise().scheduler->WaitSeconds(handle, seconds);
}

void NextFrame::await_suspend(Task::Handle handle) const { handle.promise().scheduler->WaitFrame(handle); }

void WaitUntil::await_suspend(Task::Handle handle) const {
    handle.promise().scheduler->WaitCondition(handle, predicate);
}

void TaskHandleAwaiter::await_suspend(Task::Handle handle) const {
    TaskHandle copy = awaited;
    handle.promise().scheduler->WaitCondition(handle, [copy] { return copy.Done(); });
}

// Returning false resumes the parent without waiting for a pass. An exception in the child goes to
// onError_ and is not rethrown here, so the parent carries on as after a normal end.
bool ChildTaskAwaiter::await_suspend(Task::Handle handle) {
    TaskScheduler* scheduler = handle.promise().scheduler;
    started = scheduler->Start(std::move(child), handle.promise().owner);
    if (started.Done()) return false;  // finished in its first step: carry on at once
    TaskHandle copy = started;
    scheduler->WaitCondition(handle, [copy] { return copy.Done(); });
    return true;
}

TaskScheduler::TaskScheduler(const Time& time, std::function<void(const std::string&)> onError)
    : time_(time), onError_(std::move(onError)) {}

TaskScheduler::~TaskScheduler() { Clear(); }

// An empty weak_ptr counts as expired too: a task started with one runs its first step and, if it
// then waits, is destroyed at the next pass.
bool TaskScheduler::OwnerAlive(Task::Handle handle) { return !handle.promise().owner.expired(); }

TaskHandle TaskScheduler::Start(Task task, std::weak_ptr<void> owner) {
    Task::Handle handle = task.Release();
    if (!handle) return {};
    // Scheduler and owner must be set before the first step, whose co_await may already use them;
    // the result is made before it too, because Resume may destroy the promise.
    handle.promise().scheduler = this;
    handle.promise().owner = std::move(owner);
    TaskHandle result{handle.promise().state};
    Resume(handle);
    return result;
}

void TaskScheduler::Resume(Task::Handle handle) {
    handle.resume();
    if (handle.done()) {
        // The state is copied out because the promise that holds it goes with the frame.
        auto state = handle.promise().state;
        handle.destroy();
        if (state->error && onError_) {
            try {
                std::rethrow_exception(state->error);
            } catch (const std::exception& error) {
                onError_(std::string("task ended by an error: ") + error.what());
            } catch (...) {
                onError_("task ended by an unknown error");
            }
        }
    }
}

void TaskScheduler::Register(Entry entry) {
    entry.registeredFrame = time_.frameCount();
    pending_.push_back(std::move(entry));
}

void TaskScheduler::WaitSeconds(Task::Handle handle, double seconds) {
    Register({handle, WaitKind::Seconds, time_.timeAsDouble() + seconds, 0, {}});
}

void TaskScheduler::WaitFrame(Task::Handle handle) { Register({handle, WaitKind::Frame, 0.0, 0, {}}); }

void TaskScheduler::WaitCondition(Task::Handle handle, std::function<bool()> predicate) {
    Register({handle, WaitKind::Condition, 0.0, 0, std::move(predicate)});
}

void TaskScheduler::RunPass() {
    // Everything registered before this pass takes part; what resumed tasks register waits for the next.
    for (auto& entry : pending_) waiting_.push_back(std::move(entry));
    pending_.clear();
    std::vector<Entry> current;
    // After both swaps `current` holds the waits, and waiting_ has the empty list with its old
    // room, ready for entries not yet due.
    current.swap(passing_);
    current.swap(waiting_);
    const std::uint64_t frame = time_.frameCount();
    const double now = time_.timeAsDouble();
    for (auto& entry : current) {
        if (!OwnerAlive(entry.handle)) {
            entry.handle.destroy();
            continue;
        }
        bool due = false;
        // A wait begun in this frame is never due in the same frame's pass.
        if (entry.registeredFrame < frame) {
            switch (entry.kind) {
                case WaitKind::Frame:
                    due = true;
                    break;
                case WaitKind::Seconds:
                    // With a due time of 10.5, a clock at 10.49999995 already counts, since
                    // rounding alone may have kept it short.
                    due = now + DueSlack >= entry.dueTime;
                    break;
                case WaitKind::Condition:
                    due = entry.predicate();
                    break;
            }
        }
        if (due)
            Resume(entry.handle);
        else
            waiting_.push_back(std::move(entry));
    }
    // The emptied list's room is used again by the next pass (unless a pass ran inside this one).
    current.clear();
    if (passing_.capacity() < current.capacity()) passing_.swap(current);
}

// A task destroyed here never reaches its final suspend, so handles to it go on reporting not
// done.
void TaskScheduler::Clear() {
    for (auto& entry : waiting_) entry.handle.destroy();
    for (auto& entry : pending_) entry.handle.destroy();
    waiting_.clear();
    pending_.clear();
}

}  // namespace velmora
