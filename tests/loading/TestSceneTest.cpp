#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controls/BackOVR.h"
#include "loading/Frame03.h"
#include "loading/ProgressBar.h"
#include "loading/TestScene.h"
#include "platform/engine/Resources.h"
#include "platform/mpv/AudioOutput.h"
#include "platform/mpv/AudioSource.h"
#include "platform/render/Camera.h"
#include "platform/render/Sprite.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

const std::string LinePrefix = " VelmoraDbg TestScene while (!asyncLoad.isDone) isDone=";

std::vector<std::string> LoaderLines(const test::EngineFixture& f) {
    std::vector<std::string> found;
    for (const auto& line : f.memory->Snapshot())
        if (line.rfind(LinePrefix, 0) == 0) found.push_back(line);
    return found;
}

TEST(TestScene, ActivationIsAllowedFromAProgressOfNineTenthsOn) {
    struct Case {
        float progress;
        bool allowed;
    };
    for (Case c : {Case{0.0f, false}, Case{0.89f, false}, Case{std::nextafter(0.9f, 0.0f), false}, Case{0.9f, true},
                   Case{0.95f, true}, Case{1.0f, true}}) {
        EXPECT_EQ(TestScene::ActivationAllowed(c.progress), c.allowed) << c.progress;
    }
}

TEST(TestScene, DefaultsToTheRideScene) {
    TestScene loader;
    EXPECT_EQ(loader.scenePath, "Scenes/main_sceneWrk");
}

// The engine's AsyncSceneLoad reports what its worker thread has reached, so its progress and done state
// cannot be set to a chosen value at a chosen game time. The watching part of the loading task is written
// over any handle with the same four operations; this one is a timeline the test writes.
class ScriptedLoad {
public:
    explicit ScriptedLoad(const Engine& engine) : engine_(engine) {}
    float progress() const { return progressValue; }
    bool isDone() const { return done; }
    bool failed() const { return failing; }
    void SetAllowSceneActivation(bool allow) {
        if (allow && allowedAt < 0.0) allowedAt = engine_.time().timeAsDouble();
        allowed = allow;
    }

    float progressValue = 0.0f;
    bool done = false;
    bool failing = false;
    bool allowed = false;
    /// Game time at which activation was first allowed, or -1.
    double allowedAt = -1.0;

private:
    const Engine& engine_;
};

// At 8 frames a second every frame starts at a whole multiple of 0.125 s, so due times of 0.5 s polls fall
// exactly on frames. The loader is disabled so that its own start handler does not start a real load.
class WatchFixture {
public:
    WatchFixture() {
        Scene& scene = f.EmptyScene("TestScene");
        loader = &scene.CreateObject("Loader").AddComponent<TestScene>();
        loader->SetEnabled(false);
        f.Frame();
        load = std::make_shared<ScriptedLoad>(*f.engine);
    }
    /// Starts the watching task now (between frames, at the game time of the last frame).
    TaskHandle Start() { return loader->StartTask(loader->WatchLoad(load)); }
    /// Runs frames until the game time reaches `seconds`, calling `each` after every frame.
    void RunUntilTime(double seconds, const std::function<void(double)>& each = {}) {
        while (f.engine->time().timeAsDouble() < seconds - 1e-9) {
            f.Frame();
            if (each) each(f.engine->time().timeAsDouble());
        }
    }
    double now() const { return f.engine->time().timeAsDouble(); }

    test::EngineFixture f{DateTime(2024, 5, 1, 10, 0, 0), 8.0f};
    TestScene* loader;
    std::shared_ptr<ScriptedLoad> load;
};

TEST(TestSceneLoadingTask, ProgressAlreadyAtNineTenthsIsActivatedAtOnceAndReadInTheSameFrame) {
    WatchFixture w;
    w.RunUntilTime(1.0);
    w.load->progressValue = 0.9f;
    w.Start();
    EXPECT_TRUE(w.load->allowed);
    EXPECT_EQ(w.load->allowedAt, 1.0);
    // The done state is read at once too: the first line carries the time of the start.
    const auto lines = LoaderLines(w.f);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], LinePrefix + "False progress=" + Culture::Current().FormatFloat(0.9f) +
                            " time=" + Culture::Current().FormatFloat(1.0f));
}

TEST(TestSceneLoadingTask, BelowTheThresholdWaitsHalfASecondPerLook) {
    struct Case {
        float stuckAt;
        bool allowedAtFirstPoll;
    };
    for (Case c : {Case{0.89f, false}, Case{0.9f, true}}) {
        SCOPED_TRACE(c.stuckAt);
        WatchFixture w;
        w.load->progressValue = 0.1f;
        w.Start();
        // Raised between the first look (at 0) and the second (at 0.5).
        w.RunUntilTime(0.25);
        w.load->progressValue = c.stuckAt;
        w.RunUntilTime(0.375);
        EXPECT_FALSE(w.load->allowed);
        w.RunUntilTime(0.5);
        EXPECT_EQ(w.load->allowed, c.allowedAtFirstPoll);
        if (!c.allowedAtFirstPoll) {
            w.RunUntilTime(3.0);
            EXPECT_FALSE(w.load->allowed);
            EXPECT_TRUE(LoaderLines(w.f).empty());
            w.load->progressValue = 0.9f;
            w.RunUntilTime(3.375);
            EXPECT_FALSE(w.load->allowed);
            w.RunUntilTime(3.5);  // the next look
            EXPECT_TRUE(w.load->allowed);
        } else {
            EXPECT_EQ(w.load->allowedAt, 0.5);
        }
    }
}

TEST(TestSceneLoadingTask, WhileNotDoneOneLineEveryHalfSecondThenTheTaskEnds) {
    WatchFixture w;
    w.load->progressValue = 0.9f;
    TaskHandle task = w.Start();
    w.RunUntilTime(1.625);
    w.load->done = true;
    w.load->progressValue = 1.0f;
    w.RunUntilTime(4.0);
    EXPECT_TRUE(task.Done());
    const auto lines = LoaderLines(w.f);
    ASSERT_EQ(lines.size(), 4u);
    const float times[] = {0.0f, 0.5f, 1.0f, 1.5f};
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], LinePrefix + "False progress=" + Culture::Current().FormatFloat(0.9f) +
                                " time=" + Culture::Current().FormatFloat(times[i]));
}

TEST(TestSceneLoadingTask, AFailedLoadEndsTheTaskWhetherOrNotActivationWasAllowed) {
    for (float progress : {0.3f, 0.9f}) {
        SCOPED_TRACE(progress);
        WatchFixture w;
        w.load->progressValue = progress;
        TaskHandle task = w.Start();
        w.RunUntilTime(0.25);
        w.load->failing = true;
        w.RunUntilTime(0.5);
        EXPECT_TRUE(task.Done());
        // Only the look at 0 with activation allowed wrote a line.
        EXPECT_EQ(LoaderLines(w.f).size(), progress >= 0.9f ? 1u : 0u);
    }
}

// A scene file of its own in a fresh temporary folder, for the real background load.
class SceneFile {
public:
    explicit SceneFile(const std::string& stem, const std::string& json) {
        folder_ = std::filesystem::temp_directory_path() /
                  ("velmora-loading-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(folder_);
        path_ = folder_ / (stem + ".json");
        std::ofstream(path_) << json;
    }
    ~SceneFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
};

const char* RideStandIn = R"({"objects": [{"name": "Ride Marker", "position": [1, 2, 3]}]})";

// Frames of 1/72 s of game time, each also giving the loading thread a little real time, until `done`.
bool FramesUntil(test::EngineFixture& f, const std::function<bool()>& done, double realSeconds = 20.0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (std::chrono::steady_clock::now() < deadline && !f.engine->quitRequested()) {
        f.Frame();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

class RealLoadTest : public testing::Test {
protected:
    void SetUp() override { AudioOutput::SetHeadless(true); }
};

TEST_F(RealLoadTest, TheLoadedSceneReplacesTheStartUpScene) {
    SceneFile ride("ride_stand_in", RideStandIn);
    test::EngineFixture f;
    Scene& scene = f.EmptyScene("TestScene");
    auto& loader = scene.CreateObject("Loader").AddComponent<TestScene>();
    loader.scenePath = ride.path();
    f.Frame();
    std::shared_ptr<AsyncSceneLoad> load = loader.asyncLoad();
    ASSERT_NE(load, nullptr);
    ASSERT_TRUE(FramesUntil(f, [&] { return f.engine->scenes().activeSceneName() == "ride_stand_in"; }));
    EXPECT_TRUE(load->isDone());
    EXPECT_EQ(load->progress(), 1.0f);
    EXPECT_NE(f.scene().Find("Ride Marker"), nullptr);
    EXPECT_FALSE(f.engine->quitRequested());
}

TEST_F(RealLoadTest, AMissingSceneEndsTheProgramWithTheLoadError) {
    test::EngineFixture f;
    Scene& scene = f.EmptyScene("TestScene");
    auto& loader = scene.CreateObject("Loader").AddComponent<TestScene>();
    loader.scenePath = "Scenes/no_such_scene_here";
    f.Frames(3);
    EXPECT_TRUE(f.engine->quitRequested());
    EXPECT_EQ(f.engine->exitCode(), 1);
    EXPECT_NE(f.engine->quitReason().find("no_such_scene_here"), std::string::npos);
    EXPECT_EQ(f.engine->tasks().Count(), 0u);
    EXPECT_TRUE(LoaderLines(f).empty());
}

TEST_F(RealLoadTest, TheStartUpSceneFilePlaysTheChimeGrowsItsBarsAndHandsOverToTheLoadedScene) {
    SceneFile ride("ride_stand_in", RideStandIn);
    test::EngineFixture f;
    f.engine->scenes().SetOverrides("TestScene", {SceneOverride{"Loader", "TestScene", "scenePath", ride.path()}});
    f.engine->scenes().LoadScene("Scenes/TestScene");
    f.Frame();
    Scene& startUp = f.scene();
    EXPECT_EQ(startUp.name(), "TestScene");

    GameObject* loaderObject = startUp.Find("Loader");
    ASSERT_NE(loaderObject, nullptr);
    auto* loader = loaderObject->GetComponent<TestScene>();
    ASSERT_NE(loader, nullptr);
    ASSERT_NE(loader->audioSource(), nullptr);
    EXPECT_EQ(loader->audioSource()->clip, "audio/startup.ogg");
    EXPECT_TRUE(loader->audioSource()->IsPlaying());
    EXPECT_TRUE(std::filesystem::is_regular_file(ResourcePath(loader->audioSource()->clip)));

    ASSERT_NE(loader->dirLight, nullptr);
    ASSERT_NE(loader->mainCamera, nullptr);
    EXPECT_EQ(Camera::Main(startUp), loader->mainCamera->GetComponent<Camera>());
    for (GameObject* picture : {loader->bikesprite, loader->textSprite}) {
        ASSERT_NE(picture, nullptr);
        auto* sprite = picture->GetComponent<Sprite>();
        ASSERT_NE(sprite, nullptr) << picture->name();
        EXPECT_TRUE(std::filesystem::is_regular_file(ResourcePath(sprite->texture))) << sprite->texture;
    }
    ASSERT_EQ(startUp.FindComponents<ProgressBar>().size(), 1u);
    ASSERT_EQ(startUp.FindComponents<Frame03>().size(), 1u);
    EXPECT_NE(&startUp.FindComponents<ProgressBar>()[0]->gameObject(),
              &startUp.FindComponents<Frame03>()[0]->gameObject());
    EXPECT_EQ(startUp.FindComponents<BackOVR>().size(), 1u);

    ASSERT_TRUE(FramesUntil(f, [&] { return f.engine->scenes().activeSceneName() == "ride_stand_in"; }));
    EXPECT_FALSE(f.engine->quitRequested());
}

TEST_F(RealLoadTest, TheStartUpSceneLoadsTheBuiltInRideScene) {
    test::EngineFixture f;
    f.engine->scenes().LoadScene("Scenes/TestScene");
    f.Frame();
    ASSERT_TRUE(FramesUntil(
        f, [&] { return f.engine->scenes().activeSceneName() == "main_sceneWrk"; }, 60.0))
        << f.engine->quitReason();
    EXPECT_FALSE(f.engine->quitRequested()) << f.engine->quitReason();
}

}  // namespace
}  // namespace velmora
