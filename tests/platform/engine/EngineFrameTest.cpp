/*
 * Steps the engine frame by frame and checks when component handlers, tasks and delayed calls run.
 * The components write to one shared journal, which the test class points at a fresh list before
 * each test. A test loads a small scene or builds one in code, advances game time in frames of
 * 0.02 s, and compares the journal with the expected order or counts. Entries that belong to an
 * earlier phase are cleared before the next one is checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

// The engine creates the components, so they cannot be handed the list of the running test and
// reach it through this pointer. It is null outside a test, and the handlers do not check for
// that.
std::vector<std::string>* journal = nullptr;

// Writes every handler call to the journal, tagged with its object's name.
class Recorder : public Component {
public:
    std::string label() const { return gameObject().name(); }
    void OnCreate() override { journal->push_back("create " + label()); }
    void OnStart() override { journal->push_back("start " + label()); }
    void OnUpdate() override { journal->push_back("update " + label()); }
    void OnLateUpdate() override { journal->push_back("late " + label()); }
    void OnFixedUpdate() override { journal->push_back("fixed " + label()); }
    void OnPause(bool paused) override { journal->push_back(std::string(paused ? "pause " : "resume ") + label()); }
    void Ping() { journal->push_back("ping " + label()); }
};
// Inherits all the handlers; being a type of its own lets the registry give it a different order.
class EarlyRecorder : public Recorder {};

class TaskRunner : public Component {
public:
    void OnStart() override { handle = StartTask(Run()); }
    // Suspends twice, first for a frame and then for half a second of game time. The three journal
    // lines show how far it has come.
    Task Run() {
        journal->push_back("task first step");
        co_await NextFrame{};
        journal->push_back("task after frame");
        co_await WaitForSeconds{0.5f};
        journal->push_back("task after wait");
    }
    TaskHandle handle;
};

const ComponentRegistry& TestRegistry() {
    // Built on the first call and kept until the program ends, so the address the fixture is given
    // stays valid.
    static const ComponentRegistry registry = [] {
        ComponentRegistry r;
        // Invoke finds a method by its text, so Ping has to be registered under a name as well as
        // declared.
        r.Register<Recorder>("Recorder").Method("Ping", &Recorder::Ping);
        r.Register<EarlyRecorder>("EarlyRecorder", -10);
        r.Register<TaskRunner>("TaskRunner");
        return r;
    }();
    return registry;
}

class EngineFrame : public ::testing::Test {
protected:
    void SetUp() override { journal = &entries; }
    void TearDown() override { journal = nullptr; }
    std::vector<std::string> entries;
    // Declared after the list, so the fixture is destroyed before it. TearDown has already cleared
    // the journal pointer by then, so a handler added here for destruction must not write to the
    // journal.
    test::EngineFixture f{DateTime(2024, 5, 1, 10, 0, 0), 50.0f, &TestRegistry()};
};

TEST_F(EngineFrame, CreatesAllBeforeStartingAnyInTypeOrderThenRunsThePhasesInOrder) {
    f.LoadJson(R"({"objects": [
        {"name": "A", "components": [{"type": "Recorder"}]},
        {"name": "B", "components": [{"type": "EarlyRecorder"}]}]})");
    f.Frame();
    // The early type is created first whatever the scene order; every creation precedes every start; the
    // first frame at game time 0 runs one fixed step.
    std::vector<std::string> expected = {"create B", "create A", "start A",  "start B", "fixed A",
                                         "fixed B",  "update A", "update B", "late A",  "late B"};
    EXPECT_EQ(entries, expected);
}

TEST_F(EngineFrame, FixedStepsFollowGameTimeNotFrames) {
    f.LoadJson(R"({"objects": [{"name": "A", "components": [{"type": "Recorder"}]}]})");
    f.RunFor(1.0);  // 50 frames of 0.02 s after the first
    long fixed = std::count(entries.begin(), entries.end(), "fixed A");
    long updates = std::count(entries.begin(), entries.end(), "update A");
    EXPECT_EQ(updates, 51);
    EXPECT_EQ(fixed, 51);
}

TEST_F(EngineFrame, DisabledComponentsAreCreatedButNeverStartedOrUpdated) {
    // The two objects differ: A is active with a disabled component, which is created but not
    // started, while Off is inactive, so its component is not even created.
    f.LoadJson(R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "enabled": false}]},
                               {"name": "Off", "active": false, "components": [{"type": "Recorder"}]}]})");
    f.Frames(3);
    EXPECT_EQ(entries, std::vector<std::string>{"create A"});

    // Enabled or activated later: started, or created and started, at the next frame.
    entries.clear();
    f.scene().Find("A")->GetComponent<Recorder>()->SetEnabled(true);
    f.Frame();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], "start A");
    entries.clear();
    f.scene().Find("Off")->SetActive(true);
    f.Frame();
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0], "create Off");
    EXPECT_EQ(entries[1], "start Off");
}

TEST_F(EngineFrame, PauseReachesComponentsAndGameTimeGoesOn) {
    f.LoadJson(R"({"objects": [{"name": "A", "components": [{"type": "Recorder"}]}]})");
    f.Frame();
    entries.clear();
    double before = f.engine->time().timeAsDouble();
    f.engine->SetPaused(true);
    f.engine->PassTime(600.0);
    f.engine->SetPaused(false);
    // Checked before another frame runs, so SetPaused itself has to call the handlers.
    EXPECT_EQ(entries, (std::vector<std::string>{"pause A", "resume A"}));
    f.Frame();
    // The 600 s passed while paused plus one frame of 0.02 s. Catching up on fixed steps for that
    // time would mean about 30,000 of them.
    EXPECT_NEAR(f.engine->time().timeAsDouble() - before, 600.02, 1e-6);
    // No fixed-step catch-up for the paused time.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "fixed A"), 1);
}

TEST_F(EngineFrame, TaskFirstStepRunsAtOnceThenWaitsAFrameAndGameSeconds) {
    Scene& scene = f.EmptyScene();
    auto& runner = scene.CreateObject("T").AddComponent<TaskRunner>();
    f.Frame();  // start: first step runs within the start handler
    EXPECT_EQ(entries, std::vector<std::string>{"task first step"});
    f.Frame();  // next frame's task pass
    EXPECT_EQ(entries.back(), "task after frame");
    // The wait began at game time 0.02: due at 0.52, 25 frames later.
    f.Frames(24);
    EXPECT_EQ(entries.back(), "task after frame");
    EXPECT_FALSE(runner.handle.Done());
    f.Frame();
    EXPECT_EQ(entries.back(), "task after wait");
    EXPECT_TRUE(runner.handle.Done());
}

TEST_F(EngineFrame, TaskOfADestroyedComponentIsNeverResumed) {
    Scene& scene = f.EmptyScene();
    auto& object = scene.CreateObject("T");
    object.AddComponent<TaskRunner>();
    f.Frame();
    scene.Destroy(object);  // at the end of the next frame, whose task pass still resumes it once
    // The task resumes at 0.02 s and would be due again at 0.52 s. Forty frames reach 0.80 s, so
    // the missing third line means that it was dropped, not that it is still waiting.
    f.Frames(40);
    EXPECT_EQ(entries, (std::vector<std::string>{"task first step", "task after frame"}));
    EXPECT_EQ(f.engine->tasks().Count(), 0u);
}

TEST_F(EngineFrame, DelayedCallByNameRunsOnceAfterItsDelayAndUnknownNamesOnlyLog) {
    f.LoadJson(R"({"objects": [{"name": "A", "components": [{"type": "Recorder"}]}]})");
    f.Frame();
    auto* recorder = f.scene().Find("A")->GetComponent<Recorder>();
    recorder->Invoke("Ping", 0.1f);
    recorder->Invoke("NoSuchMethod", 0.1f);
    // The unknown name is reported by the Invoke call itself, before the delay has passed.
    EXPECT_TRUE(f.LogContains("has no method named \"NoSuchMethod\""));
    // The call is due at 0.1 s. Four frames reach 0.08 s and two more reach 0.12 s, so the test
    // does not depend on how the frame at exactly 0.10 s is rounded.
    f.Frames(4);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "ping A"), 0);
    f.Frames(2);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "ping A"), 1);
    // Another 0.4 s, enough for three or more further calls if the delay were repeated.
    f.Frames(20);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "ping A"), 1);
}

}  // namespace
}  // namespace velmora
