// The announcement microphone: its panel, and one recorded announcement at a time for its length.
#include "game/cab/mic_ui_handler.h"

#include "tests/game/gameplay/cab_fixture.h"

namespace cab_test {
namespace {

using game::MicUIHandler;

// The order matters: clip i belongs to button i, and the tests look up the expected path by the
// number of the button they press.
const char* const kClips[] = {"sounds/announce_next_stop.wav", "sounds/announce_move_back.wav",
                              "sounds/announce_welcome.wav"};

// The microphone needs no bus or manager, so the level holds just its panel, three announcement
// buttons and one audio source that they share.
class MicTest : public CabTest {
 protected:
  void SetUp() override {
    CabTest::SetUp();
    Load([this](engine::World& w) {
      engine::GameObject& root = Ui(w, "Mic", nullptr);
      mic_ = &root.AddComponent<MicUIHandler>();
      mic_->Mic_Btn = micBtn_ = &MakeButton(w, "Mic_Btn", &root);
      engine::GameObject& panel = Ui(w, "AnoucmentSoundsPanel", &root);
      // The close and announcement buttons are children of this hidden panel, so the tests open it
      // with the microphone button first.
      panel.SetActive(false);
      mic_->AnoucmentSoundsPanel = &panel;
      mic_->Close_Btn = close_ = &MakeButton(w, "Close_Btn", &panel);
      for (int i = 0; i < 3; ++i) {
        buttons_[i] = &MakeButton(w, "Anoucment_" + std::to_string(i), &panel);
        mic_->AnoucmentSounds_Btns.push_back(buttons_[i]);
        mic_->AnoucmentAudioClips.push_back({kClips[i]});
      }
      source_ = &w.CreateGameObject("MicSource", &root).AddComponent<engine::AudioSource>();
      mic_->MicAudioSource = source_;
    });
  }

  engine::Color MicTint() { return micBtn_->GetComponent<engine::Image>()->color; }

  MicUIHandler* mic_ = nullptr;
  engine::Button* micBtn_ = nullptr;
  engine::Button* close_ = nullptr;
  engine::Button* buttons_[3] = {};
  engine::AudioSource* source_ = nullptr;
};

TEST_F(MicTest, TheMicButtonOpensThePanelInYellowAndCloseHidesItInWhite) {
  ASSERT_TRUE(Press(*micBtn_));
  EXPECT_TRUE(mic_->AnoucmentSoundsPanel->activeSelf());
  // This yellow is 255, 235, 4 in bytes: 235 / 255 gives 0.92156863 and 4 / 255 gives 0.015686275.
  EXPECT_EQ(MicTint(), (engine::Color{1, 0.92156863f, 0.015686275f, 1}));
  ASSERT_TRUE(Press(*close_));
  EXPECT_FALSE(mic_->AnoucmentSoundsPanel->activeSelf());
  EXPECT_EQ(MicTint(), (engine::Color{1, 1, 1, 1}));
}

TEST_F(MicTest, PressesDuringAnAnnouncementPlayNothingUntilItsClipHasEnded) {
  ASSERT_TRUE(Press(*micBtn_));
  // The waits below are worked out from this length, so it has to match the sound file; the check
  // on ClipLength catches a replaced recording.
  const double length = 4.73;  // the spoken "Next stop" clip
  ASSERT_TRUE(Press(*buttons_[0]));
  EXPECT_TRUE(mic_->isCompleteAnoucment);
  EXPECT_EQ(source_->clip.path, kClips[0]);
  EXPECT_TRUE(source_->isPlaying());
  EXPECT_NEAR(source_->ClipLength(), length, 0.01);
  Frames(6);
  ASSERT_TRUE(Press(*buttons_[1]));
  ASSERT_TRUE(Press(*buttons_[2]));
  EXPECT_EQ(source_->clip.path, kClips[0]) << "the later presses are ignored";
  // The six frames already run count towards the clip, so they must take less than the 0.2 s held
  // back here. The next 0.3 s then carries the time past the end.
  RunFor(length - 0.2);
  EXPECT_TRUE(mic_->isCompleteAnoucment);
  EXPECT_FALSE(log_.Contains("Anoucment Complete"));
  RunFor(0.3);
  EXPECT_FALSE(mic_->isCompleteAnoucment);
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "Anoucment Complete"));
  // A single message shows that the two ignored presses were dropped and not queued for later.
  EXPECT_EQ(log_.CountContaining("Anoucment Complete"), 1);
  ASSERT_TRUE(Press(*buttons_[2]));
  EXPECT_EQ(source_->clip.path, kClips[2]) << "once it ended, the next press plays";
}

TEST_F(MicTest, ClosingTheMicWhileItSpeaksDoesNotLeaveItBusyForGood) {
  ASSERT_TRUE(Press(*micBtn_));
  ASSERT_TRUE(Press(*buttons_[1]));
  // Hiding the object cuts the announcement short before its end is reached. The busy flag has to
  // be cleared all the same, or every later press would be ignored.
  mic_->gameObject().SetActive(false);  // the dashboard hidden at a stop
  mic_->gameObject().SetActive(true);
  EXPECT_FALSE(mic_->isCompleteAnoucment);
  ASSERT_TRUE(Press(*buttons_[0]));
  EXPECT_EQ(source_->clip.path, kClips[0]);
}

TEST_F(MicTest, AButtonWithoutAClipIsAnAuthoringErrorAndKeepsTheMicFree) {
  // Two clips are left for three buttons, so button 2 points past the end of the list. The press
  // must report that without setting the busy flag, as no clip would ever end to clear it.
  mic_->AnoucmentAudioClips.pop_back();
  ASSERT_TRUE(Press(*micBtn_));
  ASSERT_TRUE(Press(*buttons_[2]));
  EXPECT_FALSE(mic_->isCompleteAnoucment);
  EXPECT_TRUE(log_.Contains("no announcement clip for button 2"));
}

}  // namespace
}  // namespace cab_test
