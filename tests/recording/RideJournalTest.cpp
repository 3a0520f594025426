/*
 * Tests the journal that keeps a ride on disk while it is being ridden, from its bytes up to its
 * files. The format tests build journals in memory from a start block and fixed-size sample
 * records, then cut or damage them to separate a torn end, which is dropped, from damage
 * elsewhere, which is refused. The file tests take a journal through its life: a writer creates it
 * and appends, the store finds it once the writer is gone, a second writer continues it, and
 * finishing or discarding ends it. The last test covers the choice of default folder through
 * environment variables.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "recording/RideFixture.h"
#include "recording/RideJournal.h"
#include "recording/RideJournalStore.h"
#include "recording/RideJournalWriter.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Starts at the same local time and offset as SmallRide, so header and samples agree. The values
// are fixed, and tests may call this again to get an equal header to compare with.
RideJournalHeader Header() {
    RideJournalHeader header;
    header.startWallTicks = DateTime(2026, 5, 1, 9, 30, 0).Ticks();
    header.utcOffsetSeconds = 7200;
    header.direction = false;
    header.scene = "Scenes/main_sceneWrk";
    header.sets = {"Bike.BicycleSplineController.speedIndex=6", "GameManager.GameManager.startTime=7.5"};
    return header;
}

// Builds in memory the start block followed by one record a sample, with nothing between them, so
// a record's place can be worked out from its index.
std::string Journal(const RideRecord& ride) {
    std::string bytes = RideJournalFormat::EncodeStart(Header());
    for (const RideSample& sample : ride.samples) {
        char record[RideJournalFormat::SampleRecordSize];
        RideJournalFormat::EncodeSample(sample, record);
        bytes.append(record, sizeof record);
    }
    return bytes;
}

// Compares floating-point fields exactly, because the journal must give back the very values it
// was given, without rounding.
bool SameSample(const RideSample& a, const RideSample& b) {
    return a.rideSeconds == b.rideSeconds && a.wallTicks == b.wallTicks && a.latitude == b.latitude &&
           a.longitude == b.longitude && a.elevation == b.elevation && a.distance == b.distance && a.speed == b.speed &&
           a.power == b.power && a.laps == b.laps && a.level == b.level && a.sinceLapTicks == b.sinceLapTicks &&
           a.afterBreak == b.afterBreak;
}

// A sample record whose body says what the test wants, with a correct checksum.
std::string Reframed(const RideSample& sample, const std::function<void(char* body)>& edit) {
    // A record is a four-byte length, a four-byte CRC-32 of the body, then the body. The CRC is
    // computed after the edit, so the decoder gets past the checksum and has to judge the values
    // themselves.
    char record[RideJournalFormat::SampleRecordSize];
    RideJournalFormat::EncodeSample(sample, record);
    char* body = record + 8;
    const std::uint32_t size = RideJournalFormat::SampleRecordSize - 8;
    edit(body);
    const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body), size));
    std::memcpy(record + 4, &crc, 4);
    return std::string(record, sizeof record);
}

TEST(RideJournalFormat, ReadsBackWhatWasWritten) {
    RideRecord ride = test::SmallRide(12, 5, 8);
    // SmallRide doesn't set this field, so without a value here a journal that lost it would still
    // pass. The pause at 5 and the lap at 8 do the same for afterBreak and laps.
    ride.samples[7].sinceLapTicks = 123456789;
    RideJournalContents contents = RideJournalFormat::Decode(Journal(ride));
    EXPECT_EQ(contents.header.startWallTicks, Header().startWallTicks);
    EXPECT_EQ(contents.header.utcOffsetSeconds, 7200);
    EXPECT_FALSE(contents.header.direction);
    EXPECT_EQ(contents.header.scene, "Scenes/main_sceneWrk");
    EXPECT_EQ(contents.header.sets, Header().sets);
    ASSERT_EQ(contents.samples.size(), ride.samples.size());
    for (std::size_t k = 0; k < ride.samples.size(); ++k) EXPECT_TRUE(SameSample(contents.samples[k], ride.samples[k]));
    EXPECT_EQ(contents.tornBytes, 0u);
}

TEST(RideJournalFormat, ATornLastRecordIsLeftOutWhereverItWasCut) {
    const RideRecord ride = test::SmallRide(6, 0, 0);
    const std::string whole = Journal(ride);
    const std::size_t lastStart = whole.size() - RideJournalFormat::SampleRecordSize;
    // Tries each length a cut can leave, from one byte to one short of a whole record. The five
    // records before it have to survive, with validBytes at their end and tornBytes equal to the
    // cut.
    for (std::size_t cut = 1; cut < RideJournalFormat::SampleRecordSize; ++cut) {
        RideJournalContents contents = RideJournalFormat::Decode(whole.substr(0, lastStart + cut));
        EXPECT_EQ(contents.samples.size(), 5u) << cut;
        EXPECT_EQ(contents.validBytes, lastStart) << cut;
        EXPECT_EQ(contents.tornBytes, cut) << cut;
    }
    // Whole but with a bad checksum at the very end, or followed by the zeros a power cut can leave.
    std::string flipped = whole;
    // Damages the last byte of the last body, so the record is complete in length but fails its
    // checksum. With nothing or only zeros after it, that counts as a torn end and costs one
    // sample; zeros after a good record cost none.
    flipped.back() ^= 0x40;
    EXPECT_EQ(RideJournalFormat::Decode(flipped).samples.size(), 5u);
    EXPECT_EQ(RideJournalFormat::Decode(flipped + std::string(4096, '\0')).samples.size(), 5u);
    EXPECT_EQ(RideJournalFormat::Decode(whole + std::string(4096, '\0')).samples.size(), 6u);
}

TEST(RideJournalFormat, DamageAnywhereElseRefusesTheJournalSayingWhere) {
    const RideRecord ride = test::SmallRide(6, 0, 0);
    const std::string whole = Journal(ride);
    const std::string start = RideJournalFormat::EncodeStart(Header());
    // Cuts out the whole record of sample k, frame included, so that records can be put together
    // in another order.
    auto sampleAt = [&](std::size_t k) {
        return whole.substr(start.size() + k * RideJournalFormat::SampleRecordSize,
                            RideJournalFormat::SampleRecordSize);
    };
    std::string flippedMiddle = whole;
    // Byte 20 of the third record lies in its body, behind the eight bytes of frame. Good records
    // follow it, so this can't pass for a torn end.
    flippedMiddle[start.size() + 2 * RideJournalFormat::SampleRecordSize + 20] ^= 0x01;
    std::string hugeLength = whole;
    // Overwrites the second record's length with 0x7f7f7f7f, over two thousand million bytes,
    // which must be refused and not taken for a record cut short.
    std::memset(hugeLength.data() + start.size() + RideJournalFormat::SampleRecordSize, 0x7f, 4);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::string bytes;
        const char* says;
    };
    const Case cases[] = {
        {"empty", "", "not a ride journal"},
        {"another file", "<?xml version=\"1.0\"?>", "not a ride journal"},
        {"magic only", std::string(RideJournalFormat::Magic), "no header"},
        {"sample first", std::string(RideJournalFormat::Magic) + sampleAt(0), "not a header"},
        {"flipped byte mid-file", flippedMiddle, "checksum"},
        {"impossible length", hugeLength, "impossible length"},
        {"NaN distance", start + Reframed(ride.samples[0], [&](char* body) { std::memcpy(body + 41, &nan, 8); }),
         "distance"},
        {"latitude 91",
         start + Reframed(ride.samples[0],
                          [](char* body) {
                              // The type is at body offset 0, latitude at 17 and distance at 41.
                              // These edits depend on that layout and have to move with it.
                              const double lat = 91.0;
                              std::memcpy(body + 17, &lat, 8);
                          }),
         "latitude"},
        {"unknown type", start + Reframed(ride.samples[0], [](char* body) { body[0] = 9; }), "unknown type"},
        {"distance goes back", start + sampleAt(3) + sampleAt(2), "goes back"},
    };
    for (const Case& c : cases) {
        try {
            // Only a RideJournalError is caught, so an exception of another type also fails the
            // test.
            RideJournalFormat::Decode(c.bytes);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const RideJournalError& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << c.what << ": " << error.what();
        }
    }
}

class RideJournalFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("velmora-journal-" + std::to_string(getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears the path but doesn't create it: making the folder is left to the writer, and one
        // test needs to put a plain file there instead.
        fs::remove_all(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(RideJournalFiles, ARunningRideIsNotInterruptedAnEndedOneIsGoneAndADroppedWriterLeavesItsRide) {
    const RideRecord ride = test::SmallRide(20, 0, 0);
    RideJournalStore store(folder_);
    std::string error;
    auto writer = RideJournalWriter::Create(folder_, Header());
    EXPECT_EQ(writer->path().parent_path(), folder_);
    EXPECT_EQ(writer->path().extension(), ".journal");
    for (int k = 0; k < 10; ++k) writer->Append(ride.samples[k]);
    writer->Sync();
    EXPECT_EQ(writer->error(), "");
    // Read while the writer is still open, so the ten samples must have reached the file by the
    // end of Sync.
    EXPECT_EQ(RideJournalStore::Load(writer->path()).samples.size(), 10u) << "written and on disk";
    // A journal with a live writer is not offered for recovery, or a running ride could be picked
    // up a second time.
    EXPECT_TRUE(store.FindInterrupted().empty());
    // Discard gives back a reason when it refuses and nothing when it has removed the file, so
    // true means refused here.
    EXPECT_TRUE(RideJournalStore::Discard(writer->path()));  // refused: it is running
    EXPECT_TRUE(fs::exists(writer->path()));

    const fs::path file = writer->path();
    // Dropping the writer without Finish leaves the file in place and frees it, after which the
    // store lists it as interrupted.
    writer.reset();  // as a crash would leave it, less the torn tail
    ASSERT_EQ(store.FindInterrupted(), std::vector<fs::path>{file});
    RideJournalContents contents = RideJournalStore::Load(file);
    EXPECT_EQ(contents.samples.size(), 10u);

    // Continuing cuts a torn tail (the start of a record) off and appends after the last whole record.
    {
        char record[RideJournalFormat::SampleRecordSize];
        RideJournalFormat::EncodeSample(ride.samples[10], record);
        std::ofstream torn(file, std::ios::app | std::ios::binary);
        torn.write(record, 30);
    }
    EXPECT_EQ(RideJournalStore::Load(file).tornBytes, 30u);
    // Passing validBytes makes the writer cut the 30 stray bytes off before it appends. Left in
    // place, they would sit in the middle of the file, where damage gets the whole journal
    // refused.
    auto continued = RideJournalWriter::Continue(file, RideJournalStore::Load(file).validBytes, error);
    ASSERT_TRUE(continued) << error;
    std::string second;
    // The refusal has to come before any cutting: a length of 0 would empty the file, yet all 20
    // samples are read back below.
    EXPECT_FALSE(RideJournalWriter::Continue(file, 0, second));  // one writer at a time
    EXPECT_NE(second.find("running"), std::string::npos) << second;
    for (int k = 10; k < 20; ++k) continued->Append(ride.samples[k]);
    continued->Flush();
    // Finish(false) closes the journal and keeps the file, while Finish(true), further down,
    // removes it. Both give back an empty text on success.
    EXPECT_EQ(continued->Finish(false), "");
    contents = RideJournalStore::Load(file);
    ASSERT_EQ(contents.samples.size(), 20u);
    EXPECT_EQ(contents.tornBytes, 0u);
    for (std::size_t k = 0; k < 20; ++k) EXPECT_TRUE(SameSample(contents.samples[k], ride.samples[k]));

    EXPECT_FALSE(RideJournalStore::Discard(file));
    EXPECT_FALSE(fs::exists(file));

    auto clean = RideJournalWriter::Create(folder_, Header());
    clean->Append(ride.samples[0]);
    EXPECT_EQ(clean->Finish(true), "");
    EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(RideJournalFiles, AJournalThatCannotBeMadeSaysWhyAndTheRideGoesOn) {
    {
        std::ofstream blocker(folder_.string());  // a file where the folder should be
        blocker << "x";
    }
    // Create hands back a writer even when it fails. Append and Sync can still be called on it,
    // and the reason waits in error(), so the ride needs no special case.
    auto writer = RideJournalWriter::Create(folder_, Header());
    writer->Append(test::SmallRide(3, 0, 0).samples[1]);
    writer->Sync();
    EXPECT_NE(writer->error().find("cannot create"), std::string::npos) << writer->error();
    // Finish reports the failure too, and though asked to remove the journal it must leave the
    // file that blocks the folder.
    EXPECT_NE(writer->Finish(true), "");
    EXPECT_TRUE(fs::is_regular_file(folder_)) << "nothing of someone else's removed";
    fs::remove(folder_);
}

TEST_F(RideJournalFiles, SomethingElseInTheFolderIsNoRideAndABadJournalIsRefusedByName) {
    // A folder is passed over despite its extension, and so is a file with another extension.
    fs::create_directories(folder_ / "ride-dir.journal");
    {
        std::ofstream other(folder_ / "notes.txt");
        other << "x";
        std::ofstream bad(folder_ / "ride-bad.journal");
        bad << "garbage";
    }
    RideJournalStore store(folder_);
    // Finding goes by the file, not by what is in it, so the bad journal is listed and only Load
    // refuses it, naming it in the message.
    ASSERT_EQ(store.FindInterrupted(), std::vector<fs::path>{folder_ / "ride-bad.journal"});
    try {
        RideJournalStore::Load(folder_ / "ride-bad.journal");
        ADD_FAILURE() << "accepted";
    } catch (const RideJournalError& error) {
        EXPECT_NE(std::string(error.what()).find("ride-bad.journal"), std::string::npos) << error.what();
    }
    // A folder and a missing file give the same exception type as bad content, so a caller needs
    // only one handler.
    EXPECT_THROW(RideJournalStore::Load(folder_ / "ride-dir.journal"), RideJournalError);
    EXPECT_THROW(RideJournalStore::Load(folder_ / "missing.journal"), RideJournalError);
}

TEST(RideJournalStoreFolder, FollowsXdgStateHomeWhenAbsoluteElseHome) {
    const char* savedState = std::getenv("XDG_STATE_HOME");
    // Copied before the first setenv, which may overwrite or free the text that getenv pointed to.
    // Afterwards the pointer serves only to tell an unset variable from an empty one.
    const std::string state = savedState ? savedState : "";
    setenv("XDG_STATE_HOME", "/tmp/state-here", 1);
    EXPECT_EQ(RideJournalStore::DefaultFolder(), fs::path("/tmp/state-here/velmora"));
    // A relative path is ignored as if the variable were unset, and the folder falls back to
    // .local/state under HOME.
    setenv("XDG_STATE_HOME", "relative/state", 1);
    setenv("HOME", "/home/rider", 1);
    EXPECT_EQ(RideJournalStore::DefaultFolder(), fs::path("/home/rider/.local/state/velmora"));
    if (savedState)
        setenv("XDG_STATE_HOME", state.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

}  // namespace
}  // namespace velmora
