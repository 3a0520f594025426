/*
 * Checks that dropping the trigger flag leaves it false, and that ChangeSound and CheckTrigger
 * alter neither the flag nor the caller's players and playing states. The flag is static, so each
 * test sets it before use.
 */
#include <gtest/gtest.h>

#include "controls/CheckOVRTrigger.h"

namespace velmora {
namespace {

struct MusicPlayerStandIn {};
struct RadioPlayerStandIn {};

class CheckOVRTriggerTest : public testing::Test {
protected:
    // Puts the static flag back to false, so a test that ends with it set does not affect the next
    // one.
    ~CheckOVRTriggerTest() override { CheckOVRTrigger::SetPrimaryIndexTriggerFlagForTests(false); }
};

TEST_F(CheckOVRTriggerTest, DropTriggerFlagClearsTheFlagAndKeepsItCleared) {
    CheckOVRTrigger::SetPrimaryIndexTriggerFlagForTests(true);
    CheckOVRTrigger::DropTriggerFlag("Radio");
    EXPECT_FALSE(CheckOVRTrigger::primaryIndexTriggerFlagForTests());
    // Dropping a flag that is already false must not toggle it back.
    CheckOVRTrigger::DropTriggerFlag("");
    EXPECT_FALSE(CheckOVRTrigger::primaryIndexTriggerFlagForTests());
}

TEST_F(CheckOVRTriggerTest, ChangeSoundAndCheckTriggerChangeNothing) {
    CheckOVRTrigger::SetPrimaryIndexTriggerFlagForTests(true);
    MusicPlayerStandIn music;
    MusicPlayerStandIn* djPlayer = &music;
    RadioPlayerStandIn* radioPlayer = nullptr;
    bool radioIsPlaying = true;
    bool djIsPlaying = false;
    bool muteIsPlaying = false;
    CheckOVRTrigger::ChangeSound(djPlayer, radioPlayer, radioIsPlaying, djIsPlaying, muteIsPlaying, "main_sceneWrk");
    CheckOVRTrigger::CheckTrigger("main_sceneWrk");
    CheckOVRTrigger::CheckTrigger("");
    EXPECT_EQ(djPlayer, &music);
    EXPECT_EQ(radioPlayer, nullptr);
    EXPECT_TRUE(radioIsPlaying);
    EXPECT_FALSE(djIsPlaying);
    EXPECT_FALSE(muteIsPlaying);
    EXPECT_TRUE(CheckOVRTrigger::primaryIndexTriggerFlagForTests());
}

}  // namespace
}  // namespace velmora
