#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

#include "ride/LapStore.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

const std::string Key = "0123456789abcdef";

StoredLap MakeLap(const std::string& date, double seconds, double metresPerSecond, bool complete) {
    std::vector<float> samples;
    for (int k = 0; k <= static_cast<int>(seconds); ++k) samples.push_back(static_cast<float>(k * metresPerSecond));
    StoredLap lap;
    lap.date = date;
    lap.complete = complete;
    lap.profile = LapProfile(std::move(samples), seconds, seconds * metresPerSecond);
    return lap;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class LapStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmora-laps-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = fs::path(pattern) / "velmora";
    }
    void TearDown() override { fs::remove_all(folder.parent_path()); }

    fs::path folder;
};

TEST_F(LapStoreTest, LapsComeBackAsWrittenAndTheBestIsTheFastestCompleteLap) {
    LapStore store(folder);
    EXPECT_TRUE(store.Load(Key, "forward").laps.empty()) << "no file yet";
    EXPECT_FALSE(store.Load(Key, "forward").damage);
    const std::vector<StoredLap> laps = {MakeLap("2026-01-01T10:16:32", 392.3337, 13.2, true),
                                         MakeLap("2026-01-01T10:23:03", 391.25, 13.25, true),
                                         // Faster still, but only part of the route: never the best.
                                         MakeLap("2026-01-01T10:24:00", 60.0, 12.0, false)};
    std::string error;
    ASSERT_TRUE(store.Save(Key, "forward", laps, error)) << error;
    EXPECT_TRUE(fs::exists(folder / ("laps-" + Key + "-forward.json")));

    const LapFile file = store.Load(Key, "forward");
    ASSERT_FALSE(file.damage) << *file.damage;
    ASSERT_EQ(file.laps.size(), 3u);
    EXPECT_EQ(file.laps[0].date, "2026-01-01T10:16:32");
    EXPECT_DOUBLE_EQ(file.laps[0].seconds(), 392.333) << "to the millisecond, down";
    EXPECT_NEAR(file.laps[0].distance(), 392.3337 * 13.2, 0.006);
    EXPECT_EQ(file.laps[0].profile.samples().size(), 393u);
    EXPECT_NEAR(file.laps[0].profile.samples()[100], 1320.0, 0.006);
    EXPECT_FALSE(file.laps[2].complete);
    ASSERT_NE(file.Best(), nullptr);
    EXPECT_EQ(file.Best()->date, "2026-01-01T10:23:03");
    // The other direction is another file.
    EXPECT_TRUE(store.Load(Key, "reverse").laps.empty());
}

// The file is written a lap at a time; its text stays the one document a JSON writer makes of the whole (members
// in name order, no spaces, a newline at the end), so files written before and after read and compare alike.
TEST_F(LapStoreTest, TheFileTextIsTheWholeDocumentAsAJsonWriterWritesIt) {
    for (const std::vector<StoredLap>& laps :
         {std::vector<StoredLap>{}, std::vector<StoredLap>{MakeLap("2026-01-01T10:00:00", 3.5, 5.0, true)},
          std::vector<StoredLap>{MakeLap("2026-01-01T10:00:00", 3.5, 5.0, true),
                                 MakeLap("2026-01-02T11:30:00", 12.25, 40.126, false)}}) {
        const std::string text = LapStore::Serialize(Key, "reverse", laps);
        EXPECT_EQ(text, nlohmann::json::parse(text).dump() + "\n");
        const LapFile file = LapStore::Parse(text, Key, "reverse", "laps.json");
        EXPECT_FALSE(file.damage) << *file.damage;
        EXPECT_EQ(file.laps.size(), laps.size());
    }
}

// The file keeps times to the millisecond and distances to the centimetre. A lap shorter than that (the line
// crossed twice in a moment) must still be written as a lap the reader takes, or the next read would find the
// whole file damaged and set every lap in it aside.
TEST_F(LapStoreTest, LapsShorterThanTheFilesRoundingAreWrittenAsLapsTheReaderTakes) {
    const struct {
        double seconds, metresPerSecond;
    } cases[] = {{0.0004, 10.0}, {0.5, 0.004}, {0.0002, 0.0001}, {2.0, 0.002}};
    for (const auto& c : cases) {
        const std::vector<StoredLap> laps = {MakeLap("2026-01-01T10:00:00", c.seconds, c.metresPerSecond, false)};
        const LapFile file = LapStore::Parse(LapStore::Serialize(Key, "forward", laps), Key, "forward", "laps.json");
        EXPECT_FALSE(file.damage) << c.seconds << " s, " << c.metresPerSecond << " m/s: " << *file.damage;
        EXPECT_EQ(file.laps.size(), 1u);
    }
}

// Each case breaks one thing in a good file; the file is then damaged, with a message naming it and the place.
TEST_F(LapStoreTest, ADamagedFileIsReportedWithTheFileAndFieldAndNotUsed) {
    const nlohmann::json good =
        nlohmann::json::parse(LapStore::Serialize(Key, "forward", {MakeLap("2026-01-01T10:00:00", 3.5, 5.0, true)}));
    using Edit = std::function<void(nlohmann::json&)>;
    const struct {
        const char* name;
        Edit edit;
        const char* says;
    } cases[] = {
        {"not an object", [](nlohmann::json& f) { f = nlohmann::json::array(); }, "not a JSON object"},
        {"other format", [](nlohmann::json& f) { f["format"] = "gpx"; }, "field \"format\""},
        {"newer version", [](nlohmann::json& f) { f["version"] = 2; }, "field \"version\""},
        {"other route", [](nlohmann::json& f) { f["route"] = "ffffffffffffffff"; }, "field \"route\""},
        {"other direction", [](nlohmann::json& f) { f["direction"] = "reverse"; }, "field \"direction\""},
        {"laps not a list", [](nlohmann::json& f) { f["laps"] = 3; }, "field \"laps\""},
        {"lap not an object", [](nlohmann::json& f) { f["laps"][0] = "fast"; }, "lap 0: not an object"},
        {"no date", [](nlohmann::json& f) { f["laps"][0].erase("date"); }, "lap 0: no field \"date\""},
        {"bad date", [](nlohmann::json& f) { f["laps"][0]["date"] = "yesterday"; }, "lap 0: field \"date\""},
        {"negative time", [](nlohmann::json& f) { f["laps"][0]["seconds"] = -5; }, "field \"seconds\" is out of range"},
        {"time as text", [](nlohmann::json& f) { f["laps"][0]["seconds"] = "3.5"; },
         "field \"seconds\" is not a number"},
        {"no distance", [](nlohmann::json& f) { f["laps"][0]["distance"] = 0; }, "field \"distance\" is out of range"},
        {"complete as text", [](nlohmann::json& f) { f["laps"][0]["complete"] = "yes"; }, "field \"complete\""},
        {"too few samples", [](nlohmann::json& f) { f["laps"][0]["profile"].erase(3); }, "has 3 samples"},
        {"going back", [](nlohmann::json& f) { f["laps"][0]["profile"][2] = 1.0; }, "sample 2"},
        {"not starting at 0", [](nlohmann::json& f) { f["laps"][0]["profile"][0] = 0.5; }, "sample 0"},
        {"past the lap", [](nlohmann::json& f) { f["laps"][0]["profile"][3] = 18.0; }, "sample 3"},
        {"sample as text", [](nlohmann::json& f) { f["laps"][0]["profile"][1] = "5"; }, "sample 1"},
    };
    LapStore store(folder);
    fs::create_directories(folder);
    const fs::path path = store.FileFor(Key, "forward");
    for (const auto& c : cases) {
        nlohmann::json file = good;
        c.edit(file);
        WriteFile(path, file.dump());
        const LapFile loaded = store.Load(Key, "forward");
        ASSERT_TRUE(loaded.damage) << c.name;
        EXPECT_EQ(loaded.damage->rfind(path.string() + ": ", 0), 0u) << *loaded.damage;
        EXPECT_NE(loaded.damage->find(c.says), std::string::npos) << c.name << ": " << *loaded.damage;
        EXPECT_TRUE(loaded.laps.empty()) << c.name;
        EXPECT_EQ(ReadFile(path), file.dump()) << "reading never writes";
    }
    for (const char* text : {"", "{\"format\": \"velmora laps\"", "\x01\x02"}) {
        WriteFile(path, text);
        const LapFile loaded = store.Load(Key, "forward");
        ASSERT_TRUE(loaded.damage) << text;
        EXPECT_NE(loaded.damage->find("not JSON"), std::string::npos) << *loaded.damage;
    }
    fs::remove(path);
    fs::create_directories(path);
    EXPECT_TRUE(store.Load(Key, "forward").damage) << "a folder in the file's place";
}

TEST_F(LapStoreTest, SavingOverADamagedFileKeepsItAsideAndClearForgetsTheRoutes) {
    LapStore store(folder);
    fs::create_directories(folder);
    WriteFile(store.FileFor(Key, "forward"), "{ half a file");
    std::string error;
    ASSERT_TRUE(store.Save(Key, "forward", {MakeLap("2026-01-01T10:00:00", 3.5, 5.0, true)}, error)) << error;
    EXPECT_EQ(ReadFile(store.FileFor(Key, "forward").string() + ".damaged"), "{ half a file");
    EXPECT_EQ(store.Load(Key, "forward").laps.size(), 1u);
    ASSERT_TRUE(store.Save("fedcba9876543210", "reverse", {MakeLap("2026-01-01T11:00:00", 2.0, 4.0, true)}, error));
    WriteFile(folder / "notes.txt", "not a lap file");
    WriteFile(folder / "laps-xyz-forward.json", "{}");

    const auto routes = store.Routes();
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[0].key, Key);
    EXPECT_EQ(routes[0].direction, "forward");
    EXPECT_EQ(routes[1].direction, "reverse");

    EXPECT_EQ(store.Clear(Key, error), 2) << "the file and its damaged copy";
    EXPECT_EQ(store.Routes().size(), 1u);
    EXPECT_EQ(store.Clear("", error), 1);
    EXPECT_TRUE(store.Routes().empty());
    EXPECT_TRUE(fs::exists(folder / "notes.txt")) << "only lap files are removed";
}

TEST_F(LapStoreTest, RidesAppendingAtTheSameTimeKeepEachOthersLaps) {
    // Two rides of the route, each adding its laps as they finish, at the same time.
    constexpr int LapsEach = 25;
    auto ride = [&](int which) {
        LapStore store(folder);
        for (int i = 0; i < LapsEach; ++i) {
            std::string error;
            EXPECT_TRUE(store.Append(Key, "forward",
                                     MakeLap("2026-01-01T10:00:0" + std::to_string(which), 3.5, 5.0, true), error))
                << error;
        }
    };
    std::thread first(ride, 1), second(ride, 2);
    first.join();
    second.join();
    const LapFile file = LapStore(folder).Load(Key, "forward");
    ASSERT_FALSE(file.damage) << *file.damage;
    EXPECT_EQ(file.laps.size(), 2u * LapsEach);
}

// Adding laps to a file this store knows puts each lap in before the list's end: the same text as the whole
// file written anew. A file that changed since (another ride's lap, a hand edit, damage) is read through, and
// nothing is lost.
TEST_F(LapStoreTest, AddedLapsGiveTheWholeFilesTextAndAChangedFileIsReadThrough) {
    LapStore store(folder);
    std::vector<StoredLap> laps;
    std::string error;
    const fs::path path = store.FileFor(Key, "forward");
    for (int i = 0; i < 6; ++i) {
        laps.push_back(MakeLap("2026-01-01T10:0" + std::to_string(i) + ":00", 3.5 + i, 5.0 + 0.25 * i, i % 2 == 0));
        ASSERT_TRUE(store.Append(Key, "forward", laps.back(), error)) << error;
        ASSERT_EQ(ReadFile(path), LapStore::Serialize(Key, "forward", laps)) << "after lap " << i;
    }
    // A file with no laps yet, as another program wrote it, then known from reading it.
    const fs::path reverse = store.FileFor(Key, "reverse");
    WriteFile(reverse, LapStore::Serialize(Key, "reverse", {}));
    ASSERT_TRUE(store.Load(Key, "reverse").laps.empty());
    ASSERT_TRUE(store.Append(Key, "reverse", laps[0], error)) << error;
    EXPECT_EQ(ReadFile(reverse), LapStore::Serialize(Key, "reverse", {laps[0]}));

    // The laps of a known file are kept as they stand (here a profile figure finer than this program writes),
    // not read and written anew.
    const fs::path fine = store.FileFor(Key + "0", "forward");
    std::string fineText = LapStore::Serialize(Key + "0", "forward", {laps[0]});
    const std::size_t figure = fineText.find(",5.0,");
    ASSERT_NE(figure, std::string::npos);
    fineText.replace(figure, 5, ",5.001,");
    WriteFile(fine, fineText);
    ASSERT_FALSE(store.Load(Key + "0", "forward").damage);
    ASSERT_TRUE(store.Append(Key + "0", "forward", laps[1], error)) << error;
    const std::string fineAfter = ReadFile(fine);
    const std::size_t listEnd = fineText.rfind(']');
    EXPECT_EQ(fineAfter.substr(0, listEnd), fineText.substr(0, listEnd));
    EXPECT_EQ(store.Load(Key + "0", "forward").laps.size(), 2u);

    // Another ride's lap in between: kept, and ours after it.
    ASSERT_TRUE(LapStore(folder).Append(Key, "forward", laps[1], error)) << error;
    ASSERT_TRUE(store.Append(Key, "forward", laps[2], error)) << error;
    LapFile file = store.Load(Key, "forward");
    ASSERT_FALSE(file.damage);
    EXPECT_EQ(file.laps.size(), 8u);

    // Damage after the store last saw the file: not added to, but kept aside with its laps.
    std::string text = ReadFile(path);
    text.replace(text.find("\"complete\":true"), 15, "\"complete\":7   ");
    WriteFile(path, text);
    ASSERT_TRUE(store.Append(Key, "forward", laps[3], error)) << error;
    EXPECT_EQ(ReadFile(path.string() + ".damaged"), text);
    file = store.Load(Key, "forward");
    ASSERT_FALSE(file.damage);
    ASSERT_EQ(file.laps.size(), 1u);
    EXPECT_EQ(file.laps[0].date, laps[3].date);
}

TEST_F(LapStoreTest, AFailedSaveLeavesTheOldFile) {
    LapStore store(folder);
    std::string error;
    ASSERT_TRUE(store.Save(Key, "forward", {MakeLap("2026-01-01T10:00:00", 3.5, 5.0, true)}, error));
    const std::string before = ReadFile(store.FileFor(Key, "forward"));
    // The temporary file cannot be made: a folder is in its place.
    fs::create_directories(store.FileFor(Key, "forward").string() + ".tmp-" + std::to_string(::getpid()) + "/x");
    EXPECT_FALSE(store.Save(Key, "forward", {MakeLap("2026-01-01T10:05:00", 2.0, 5.0, true)}, error));
    EXPECT_NE(error.find(".tmp-"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(store.FileFor(Key, "forward")), before);

    LapStore nowhere(folder / "laps-" / "x");
    WriteFile(folder / "laps-", "a file where the folder would be");
    EXPECT_FALSE(nowhere.Save(Key, "forward", {MakeLap("2026-01-01T10:00:00", 3.5, 5.0, true)}, error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

}  // namespace
}  // namespace velmora
