/*
 * Turns small JSON scenes into objects and checks the fields and references they get, the messages
 * of refused scenes, and the hand-over of scenes built in the background. Most tests go through a
 * helper that parses the text itself and passes it on with optional overrides; the others write
 * temporary files, so that reading and parsing are the loader's work too. A bad scene is expected
 * to throw SceneError, a badly written override std::invalid_argument. The tests share one
 * registry and a static gate that can hold a background build, which has to be set before the load
 * starts and cleared after the build ends.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/SceneLoader.h"
#include "platform/text/SafeJson.h"
#include "platform/text/ValidUtf8.h"
#include "support/EngineFixture.h"

namespace velmora {
namespace {

// Has a member for each kind of value the tests write in a scene. The initial values of count,
// speed, flag, label and mode differ from those the field test sets, so a field the loader skipped
// shows up.
class Configured : public Component {
public:
    int count = 3;
    float speed = 1.5f;
    bool flag = false;
    std::string label = "none";
    Vector3 offset;
    std::vector<float> table;
    // In a scene both pointers are written as the name of an object. For peer the loader then
    // takes that object's Configured, and refuses the scene when it has none.
    GameObject* other = nullptr;
    Configured* peer = nullptr;
    enum Mode { Slow = 0, Fast = 1 } mode = Slow;
    float positive = 1.0f;
};

class Elsewhere : public Component {};

// Its load waits until the test opens the gate: a scene that is still building in the background.
class Gated : public Component {
public:
    // Static because the loader creates the component and the test has no other way to reach it.
    // OnLoad reads it on the building thread without a lock, so it may change only while no build
    // is running. An empty future lets the load go straight on; waiting on one would be undefined,
    // hence the check.
    static inline std::shared_future<void> gate;
    void OnLoad() override {
        if (gate.valid()) gate.wait();
    }
};

const ComponentRegistry& TestRegistry() {
    // Built on the first call and kept until the program ends, so references to it stay valid in a
    // background build as well.
    static const ComponentRegistry registry = [] {
        ComponentRegistry r;
        // The names given here are the keys of the scene file and also appear in the messages. The
        // texts of the enum are listed in the order the BadEnum case expects them: Slow, Fast.
        // Only positive has limits of its own, which exclude 0 itself; speed falls under a default
        // range, whose lower end the refused -2e6 shows to be -1000000.
        r.Register<Configured>("Configured")
            .Field("count", &Configured::count)
            .Field("speed", &Configured::speed)
            .Field("flag", &Configured::flag)
            .Field("label", &Configured::label)
            .Field("offset", &Configured::offset)
            .Field("table", &Configured::table)
            .Field("other", &Configured::other)
            .Field("peer", &Configured::peer)
            .EnumField("mode", &Configured::mode, {{"Slow", Configured::Slow}, {"Fast", Configured::Fast}})
            .Field("positive", &Configured::positive, FieldLimits::Above(0.0));
        r.Register<Elsewhere>("Elsewhere");
        r.Register<Gated>("Gated");
        return r;
    }();
    return registry;
}

// The text is parsed before BuildScene is called, so malformed JSON would throw the library's own
// exception and not SceneError; tests of malformed text have to use LoadSceneFile. The path is not
// a file the tests create, but the text they look for in messages.
std::unique_ptr<Scene> Build(const std::string& text, const std::vector<SceneOverride>& overrides = {}) {
    return BuildScene(nlohmann::json::parse(text), "t", "scenes/t.json", TestRegistry(), overrides);
}

TEST(SceneLoader, SetsFieldsObjectsAndReferences) {
    auto scene = Build(R"({"objects": [
        {"name": "Root", "position": [1, 2, 3], "tag": "Player", "layer": "IgnoreRaycast"},
        {"name": "Child", "parent": "Root", "position": [0, 0, 1], "rotation": [0, 90, 0], "scale": [2, 2, 2],
         "components": [{"type": "Configured", "count": 7, "speed": 2, "flag": true, "label": "x",
                         "offset": [1, 0, 0], "table": [1, 2.5], "other": "Root", "peer": "Child", "mode": "Fast"}]}
    ]})");
    GameObject* child = scene->Find("Child");
    ASSERT_NE(child, nullptr);
    auto* c = child->GetComponent<Configured>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->count, 7);
    EXPECT_FLOAT_EQ(c->speed, 2.0f);
    EXPECT_TRUE(c->flag);
    EXPECT_EQ(c->label, "x");
    EXPECT_EQ(c->offset, Vector3(1, 0, 0));
    EXPECT_EQ(c->table, (std::vector<float>{1.0f, 2.5f}));
    EXPECT_EQ(c->other, scene->Find("Root"));
    // A component may refer to itself: peer names the object that holds it.
    EXPECT_EQ(c->peer, c);
    EXPECT_EQ(c->mode, Configured::Fast);
    // The world position: Root at (1, 2, 3), with no rotation or scale, plus the child's own (0,
    // 0, 1).
    EXPECT_EQ(child->transform().position(), Vector3(1, 2, 4));
    EXPECT_EQ(scene->Find("Root")->tag(), "Player");
    EXPECT_EQ(scene->Find("Root")->layer(), Layers::IgnoreRaycast);
    // Turning by 90 degrees about the y axis takes forward from (0, 0, 1) to (1, 0, 0).
    EXPECT_EQ(child->transform().forward(), Vector3(1, 0, 0));
}

TEST(SceneLoader, OverridesReplaceValuesBeforeTheBuild) {
    // The part before the equals sign is object, component and field. The part after it is read as
    // JSON where it can be, so 42 becomes a number, and is otherwise kept as text, as with hello
    // world.
    auto set = SceneOverride::Parse("A.Configured.count=42");
    auto text = SceneOverride::Parse("A.Configured.label=hello world");
    // The component lists neither field, so an override has to add a missing key as well as
    // replace one.
    auto scene = Build(R"({"objects": [{"name": "A", "components": [{"type": "Configured"}]}]})", {set, text});
    auto* c = scene->Find("A")->GetComponent<Configured>();
    EXPECT_EQ(c->count, 42);
    EXPECT_EQ(c->label, "hello world");
    // The first text has no dots to split the target at, the second no equals sign.
    EXPECT_THROW(SceneOverride::Parse("nodots=1"), std::invalid_argument);
    EXPECT_THROW(SceneOverride::Parse("A.B.C"), std::invalid_argument);
}

struct RefusedCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* json;
    // A part of the expected message, not all of it, so the wording around it may change.
    const char* mentions;
};

class SceneLoaderRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(SceneLoaderRefuses, WithOneMessageNamingFileObjectAndField) {
    const auto& c = GetParam();
    try {
        Build(c.json);
        // FAIL returns from the test and does not throw, so the handler below cannot swallow it.
        // An exception of another type is not caught here and fails the test as well.
        FAIL() << "scene accepted";
    } catch (const SceneError& error) {
        std::string message = error.what();
        EXPECT_NE(message.find("scenes/t.json"), std::string::npos) << message;
        EXPECT_NE(message.find(c.mentions), std::string::npos) << message;
        // Names and keys from the scene may hold line breaks, so the message has to escape them to
        // stay on one line.
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

// The number cases sit just past what a type can hold. 1e39 is above the largest float, about
// 3.4e38, and would become infinite. 9223372036854775808 is 2^63, one more than the largest signed
// 64-bit integer, and 18446744073709551615 is 2^64 - 1, which would wrap to -1. In
// KeyWithALineBreak the raw string leaves the escapes to the JSON parser, so the loader sees a
// real tab and a real line break and has to write them as escapes again.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneLoaderRefuses,
    ::testing::Values(
        RefusedCase{"UnknownType", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
                    "object \"A\", component \"Nope\": unknown component type"},
        RefusedCase{"UnknownField",
                    R"({"objects": [{"name": "A", "components": [{"type": "Configured", "cont": 1}]}]})",
                    "field \"cont\": unknown field"},
        RefusedCase{"WrongType",
                    R"({"objects": [{"name": "A", "components": [{"type": "Configured", "count": "x"}]}]})",
                    "field \"count\": expected an integer"},
        RefusedCase{"FloatForInt",
                    R"({"objects": [{"name": "A", "components": [{"type": "Configured", "count": 1.5}]}]})",
                    "field \"count\""},
        RefusedCase{"UnknownObject",
                    R"({"objects": [{"name": "A", "components": [{"type": "Configured", "other": "Ghost"}]}]})",
                    "field \"other\": no object named \"Ghost\""},
        RefusedCase{
            "ReferenceWithoutComponent",
            R"({"objects": [{"name": "B"}, {"name": "A", "components": [{"type": "Configured", "peer": "B"}]}]})",
            "object \"B\" has no Configured"},
        RefusedCase{"OutOfLimits",
                    R"({"objects": [{"name": "A", "components": [{"type": "Configured", "positive": 0}]}]})",
                    "field \"positive\": value 0 must be above 0"},
        RefusedCase{"BadEnum",
                    R"({"objects": [{"name": "A", "components": [{"type": "Configured", "mode": "Warp"}]}]})",
                    "expected one of Slow, Fast"},
        RefusedCase{"UnknownParent", R"({"objects": [{"name": "A", "parent": "Nobody"}]})", "no object named"},
        RefusedCase{"ParentCycle", R"({"objects": [{"name": "A", "parent": "B"}, {"name": "B", "parent": "A"}]})",
                    "cycle"},
        RefusedCase{"UnknownObjectKey", R"({"objects": [{"name": "A", "colour": 1}]})", "unknown key \"colour\""},
        RefusedCase{"NoObjects", R"({"things": []})", "unknown key"},
        // Found by fuzzing: a key with a line break made the message two lines.
        RefusedCase{"KeyWithALineBreak", R"({"objects": [{"name": "A\tB", "par\nt": 1}]})",
                    "object \"A\\tB\": unknown key \"par\\nt\""},
        RefusedCase{"BadVector", R"({"objects": [{"name": "A", "position": [1, 2]}]})", "expected [x, y, z]"},
        // Numbers beyond a field's range, and beyond what its type holds, are refused rather than made infinite
        // or wrapped.
        RefusedCase{"FloatBeyondSinglePrecision",
                    R"({"objects": [{"name": "A", "components": [{"type": "Configured", "speed": 1e39}]}]})",
                    "field \"speed\": number 1e+39 is too large"},
        RefusedCase{"FloatBeyondTheDefaultRange",
                    R"({"objects": [{"name": "A", "components": [{"type": "Configured", "speed": -2e6}]}]})",
                    "field \"speed\": value -2000000 must be at least -1000000"},
        RefusedCase{
            "IntegerOfTwoToTheSixtyThree",
            R"({"objects": [{"name": "A", "components": [{"type": "Configured", "count": 9223372036854775808}]}]})",
            "field \"count\": integer 9223372036854775808 is out of range"},
        RefusedCase{
            "LargestUnsignedInteger",
            R"({"objects": [{"name": "A", "components": [{"type": "Configured", "count": 18446744073709551615}]}]})",
            "field \"count\": integer"},
        RefusedCase{"VectorCoordinateBeyondFloat",
                    R"({"objects": [{"name": "A", "components": [{"type": "Configured", "offset": [0, 1e39, 0]}]}]})",
                    "field \"offset\": number 1e+39 is too large"},
        RefusedCase{"ListEntryBeyondFloat",
                    R"({"objects": [{"name": "A", "components": [{"type": "Configured", "table": [1, -1e300]}]}]})",
                    "field \"table\": entry 1: number -1e+300 is too large"},
        RefusedCase{"PositionFarAway", R"({"objects": [{"name": "A", "position": [0, 0, 2000000]}]})",
                    "object \"A\", field \"position\": value 2000000 must be at most 100000"},
        RefusedCase{"RotationBeyondFloat", R"({"objects": [{"name": "A", "rotation": [1e39, 0, 0]}]})",
                    "field \"rotation\": number 1e+39 is too large"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SceneLoader, RefusesMalformedAndMissingFilesAndOverridesOfMissingObjects) {
    auto dir = std::filesystem::temp_directory_path() / "velmora-scene-loader-test";
    std::filesystem::create_directories(dir);
    auto file = dir / "broken.json";
    // The unnamed stream is destroyed at the end of the statement, which writes out and closes the
    // file before it is loaded. The same holds for the other files written this way.
    std::ofstream(file) << R"({"objects": [ {"name": "A" )";
    EXPECT_THROW(LoadSceneFile(file, TestRegistry()), SceneError);
    EXPECT_THROW(LoadSceneFile(dir / "missing.json", TestRegistry()), SceneError);
    try {
        // An override whose object is not in the scene is an error and is not skipped, so a
        // mistyped name gets noticed.
        Build(R"({"objects": [{"name": "A"}]})", {SceneOverride::Parse("Z.Configured.count=1")});
        FAIL();
    } catch (const SceneError& error) {
        EXPECT_NE(std::string(error.what()).find("object \"Z\""), std::string::npos);
    }
    std::filesystem::remove_all(dir);
}

// A depth of 3 gives [[[]]], which is valid JSON, so that only its depth can be the reason to
// refuse it.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Values nested very deep would make copying, printing or freeing them recurse until the stack runs out: a scene
// file or a --set value nested past the limit is refused, and a message never prints more than its start.
TEST(SceneLoader, RefusesDeepNestingAndShowsOnlyTheStartOfALargeValue) {
    auto dir = std::filesystem::temp_directory_path() / "velmora-scene-nesting-test";
    std::filesystem::create_directories(dir);
    auto file = dir / "deep.json";
    std::ofstream(file) << R"({"objects": [{"name": "A", "components": [{"type": "Configured", "label": )"
                        << Nested(60000) << "}]}]}";
    try {
        LoadSceneFile(file, TestRegistry());
        FAIL() << "scene accepted";
    } catch (const SceneError& error) {
        // The field label takes a text, yet the message is about depth: the nesting has to be
        // refused before the value reaches the field.
        EXPECT_NE(std::string(error.what()).find("nested more than 64 levels deep"), std::string::npos) << error.what();
    }
    std::filesystem::remove_all(dir);

    EXPECT_THROW(SceneOverride::Parse("A.Configured.label=" + Nested(60000)), std::invalid_argument);
    // Exactly MaxJsonDepth levels still pass. Parse knows nothing of field types, so it accepts
    // nested lists here although table holds plain numbers.
    EXPECT_NO_THROW(SceneOverride::Parse("A.Configured.table=" + Nested(MaxJsonDepth)));

    // Within the limit, but wide: the message carries the start of the value only.
    nlohmann::json wide = nlohmann::json::array();
    // Each entry is a text of 16 characters, not a nested list, so the whole value would print as
    // more than 1.6 million characters.
    for (int i = 0; i < 100000; ++i) wide.push_back(Nested(8));
    try {
        // The override is put together directly because its value is JSON already. An array does
        // not fit label, so the refusal has a huge value to show.
        Build(R"({"objects": [{"name": "A", "components": [{"type": "Configured"}]}]})",
              {SceneOverride{"A", "Configured", "label", wide}});
        FAIL() << "scene accepted";
    } catch (const SceneError& error) {
        EXPECT_LT(std::string(error.what()).size(), 200u) << error.what();
    }
}

// Bytes that are not UTF-8 from the command line become U+FFFD where they enter, and a cut message never ends
// inside a character, so that every message can be written as JSON.
TEST(SceneLoader, TextsThatAreNotUtf8BecomeValidWhereTheyEnter) {
    SceneOverride text = SceneOverride::Parse("A.Configured.label=caf\xE9 \xC3");
    // Each stray byte becomes one U+FFFD, which is EF BF BD in UTF-8: E9 has no continuation bytes
    // after it, and C3 is the last byte of the text.
    EXPECT_EQ(text.value, "caf\xEF\xBF\xBD \xEF\xBF\xBD");
    try {
        // No object has this name, so the message has to quote it, and would carry the raw bytes
        // if Parse had kept them.
        Build(R"({"objects": [{"name": "A"}]})", {SceneOverride::Parse("\xFF\xFE.Configured.count=1")});
        FAIL() << "scene accepted";
    } catch (const SceneError& error) {
        EXPECT_TRUE(IsValidUtf8(error.what())) << error.what();
    }
    // A long text of two-byte characters, shown cut in the message: the cut falls between characters.
    std::string accents = "x";
    for (int i = 0; i < 100; ++i) accents += "\xC3\xA9";
    try {
        // The quotes inside the value make it a JSON text, which count refuses because it expects
        // an integer.
        Build(R"({"objects": [{"name": "A", "components": [{"type": "Configured"}]}]})",
              {SceneOverride::Parse("A.Configured.count=\"" + accents + "\"")});
        FAIL() << "scene accepted";
    } catch (const SceneError& error) {
        EXPECT_TRUE(IsValidUtf8(error.what())) << error.what();
        EXPECT_NE(std::string(error.what()).find("..."), std::string::npos) << error.what();
    }
    // A scene file whose string is not UTF-8: refused by the parser, with a message that is UTF-8.
    auto dir = std::filesystem::temp_directory_path() / "velmora-scene-utf8-test";
    std::filesystem::create_directories(dir);
    auto file = dir / "latin1.json";
    // In UTF-8 the byte E9 begins a three-byte character, but a quote follows it, so the string is
    // invalid.
    std::ofstream(file) << "{\"objects\": [{\"name\": \"Caf\xE9\"}]}";
    try {
        LoadSceneFile(file, TestRegistry());
        FAIL() << "scene accepted";
    } catch (const SceneError& error) {
        EXPECT_TRUE(IsValidUtf8(error.what())) << error.what();
    }
    std::filesystem::remove_all(dir);
}

// Found by fuzzing: an override looked objects and components up by a name that need not be a text, and the
// JSON library threw past the loader. Such a scene is refused like any other.
TEST(SceneLoader, OverridesOfASceneWithNamesThatAreNotTextsAreRefused) {
    // In the first scene the object the override wants comes after the one with the bad name, so a
    // search in order meets the bad name first. In the second the object is found, and the search
    // among its components meets a number as type.
    for (const char* scene : {R"({"objects": [{"name": [0, 0, 0]}, {"name": "A"}]})",
                              R"({"objects": [{"name": "A", "components": [{"type": 7}]}]})"}) {
        try {
            Build(scene, {SceneOverride::Parse("A.Configured.count=1")});
            FAIL() << "scene accepted: " << scene;
        } catch (const SceneError& error) {
            EXPECT_NE(std::string(error.what()).find("scenes/t.json"), std::string::npos) << error.what();
        }
    }
}

// A scene file `name`.json of one object with one component of `type`, in a folder of the test's own.
std::filesystem::path OneObjectSceneFile(const std::filesystem::path& dir, const std::string& name,
                                         const std::string& type) {
    std::filesystem::create_directories(dir);
    auto file = dir / (name + ".json");
    // The type is put into the JSON as it stands, so it must not contain quotes or backslashes.
    std::ofstream(file) << R"({"objects": [{"name": "N", "components": [{"type": ")" << type << R"("}]}]})";
    return file;
}

TEST(SceneLoader, AsyncLoadHoldsAtNinetyPercentUntilActivationIsAllowed) {
    auto dir = std::filesystem::temp_directory_path() / "velmora-async-test";
    auto file = OneObjectSceneFile(dir, "next", "Elsewhere");
    test::EngineFixture f(DateTime(2024, 1, 1), 72.0f, &TestRegistry());
    f.EmptyScene("first");
    f.Frame();
    auto load = f.engine->scenes().LoadSceneAsync(file.string());
    // Set before any frame runs, so the loaded scene cannot take over before the test has looked
    // at it.
    load->SetAllowSceneActivation(false);
    // The build goes on outside the frames, so this waits in real time, for about two seconds at
    // the least before giving up.
    for (int i = 0; i < 2000 && load->progress() < 0.9f; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Further frames must leave the finished load at 0.9 and the first scene active.
    f.Frames(3);
    EXPECT_FLOAT_EQ(load->progress(), 0.9f);
    EXPECT_FALSE(load->isDone());
    EXPECT_EQ(f.engine->scenes().activeSceneName(), "first");
    load->SetAllowSceneActivation(true);
    f.Frame();
    EXPECT_TRUE(load->isDone());
    // The scene takes its name from the file, without folder or extension.
    EXPECT_EQ(f.engine->scenes().activeSceneName(), "next");
    ASSERT_NE(f.scene().Find("N"), nullptr);

    // A scene that cannot be found marks its load as failed and also makes the engine ask to quit
    // with exit code 1.
    auto missing = f.engine->scenes().LoadSceneAsync("Scenes/definitely_missing");
    f.Frame();
    EXPECT_TRUE(missing->failed());
    EXPECT_TRUE(f.engine->quitRequested());
    EXPECT_EQ(f.engine->exitCode(), 1);
    std::filesystem::remove_all(dir);
}

// A frame held back while a scene builds in the background goes as soon as the build ends, not at its frame
// time (here ten seconds).
TEST(SceneLoader, AFrameHeldForABackgroundBuildGoesWhenTheBuildEnds) {
    auto dir = std::filesystem::temp_directory_path() / "velmora-async-gate-test";
    auto file = OneObjectSceneFile(dir, "gated", "Gated");
    // At 0.1 frames a second a frame lasts ten seconds, long enough to tell a frame released early
    // from one that waited out its time.
    test::EngineFixture f(DateTime(2024, 1, 1), 0.1f, &TestRegistry());
    f.EmptyScene("first");
    f.Frame();
    std::promise<void> open;
    // The gate must be in place before the load starts, or OnLoad could find it empty and finish
    // at once.
    Gated::gate = open.get_future().share();
    auto load = f.engine->scenes().LoadSceneAsync(file.string());
    load->SetAllowSceneActivation(false);
    // The gate is still closed, so the wait runs out after 20 ms and returns false.
    EXPECT_FALSE(f.engine->scenes().WaitWhileBuilding(std::chrono::milliseconds(20)));
    EXPECT_TRUE(f.engine->scenes().buildingInBackground());
    f.Frame();  // game time now keeps pace with real time: the next frame is ten seconds ahead

    // Another thread has to open the gate, because this one is about to be held inside Frame.
    std::thread opener([&open] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        open.set_value();
    });
    const auto before = std::chrono::steady_clock::now();
    f.Frame();
    const auto waited = std::chrono::steady_clock::now() - before;
    // The thread uses the promise by reference, so it must end before the promise goes out of
    // scope.
    opener.join();
    // Five seconds lies well above the 50 ms until the gate opens and well below the ten of a full
    // frame, so a slow machine does not fail the test.
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_FALSE(f.engine->scenes().buildingInBackground());
    // With no build running the answer is true even when no time is allowed for waiting.
    EXPECT_TRUE(f.engine->scenes().WaitWhileBuilding(std::chrono::seconds(0)));
    EXPECT_FLOAT_EQ(load->progress(), 0.9f);
    // The gate outlives the test, so it is emptied for later loads, and only after the checks have
    // shown that the build has ended.
    Gated::gate = {};
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmora
