// The in-level settings panel: texts and arrows from the save record, every change saved at once
// and applied to the listener's pause, the quality level, the control scheme and the effect sounds.
#include "game/cab/settings_ui_handler.h"

#include <chrono>
#include <filesystem>

#include "engine/vehicle/vehicle_settings.h"
#include "game/core/zrk_save_load.h"
#include "tests/game/gameplay/cab_fixture.h"

namespace cab_test {
namespace {

using engine::MobileController;
using game::SettingsUIHandler;

// These tests open the settings panel over a chosen save record, press its arrows and compare four
// results: the shown text, the record in memory, the saved file and the engine setting. Open
// prepares the record and then loads a scene whose handler is wired to four Selectors, one per
// setting. Press drives an arrow as the player would, while a few tests call the handler directly.
// The pointers in a Selector belong to the loaded world, so they can be read only after Open.
struct Selector {
  engine::Button* right;
  engine::Button* left;
  engine::Text* text;
};

class SettingsTest : public CabTest {
 protected:
  // The panel as the level holds it; `before` changes the stored record first.
  void Open(const std::function<void(game::SaveData&)>& before = {}) {
    // The game is initialised first so that there is a record for the callback to change. The
    // scene loads last, because the handler takes its starting state from that record.
    game::InitializeGame();
    if (before) before(save());
    Load([this](engine::World& w) {
      engine::GameObject& panel = Ui(w, "Settings", nullptr);
      auto& s = panel.AddComponent<SettingsUIHandler>();
      auto make = [&](const std::string& name) {
        // The setting's name is the prefix of all three objects: "Sounds" gives SoundsRight_Btn,
        // SoundsLeft_Btn and SoundsState_Text. The initialisers follow the field order of
        // Selector: right, left, text.
        Selector sel{&MakeButton(w, name + "Right_Btn", &panel), &MakeButton(w, name + "Left_Btn", &panel),
                     &MakeText(w, name + "State_Text", &panel)};
        return sel;
      };
      sounds_ = make("Sounds");
      musics_ = make("Musics");
      quality_ = make("Quality");
      controls_ = make("Controls");
      s.SoundsRight_Btn = sounds_.right, s.SoundsLeft_Btn = sounds_.left, s.SoundsState_Text = sounds_.text;
      s.MusicsRight_Btn = musics_.right, s.MusicsLeft_Btn = musics_.left, s.MusicsState_Text = musics_.text;
      s.QualityRight_Btn = quality_.right, s.QualityLeft_Btn = quality_.left, s.QualityState_Text = quality_.text;
      s.ControlsRight_Btn = controls_.right, s.ControlsLeft_Btn = controls_.left;
      s.ControlsState_Text = controls_.text;
      horn_ = &w.CreateGameObject("Horn", &panel).AddComponent<engine::AudioSource>();
      // The horn is the only listed effect source, so its mute flag alone shows whether the sound
      // setting was applied.
      s.EffectSources = {horn_};
    });
  }

  // Reads the scheme from the world's vehicle settings, not from the panel, so it proves the
  // choice reached the vehicle side.
  engine::MobileController Scheme() { return engine::VehicleSettings::Of(world()).mobileController; }
  static bool Usable(const engine::Button* b) { return b->interactable; }

  Selector sounds_{}, musics_{}, quality_{}, controls_{};
  engine::AudioSource* horn_ = nullptr;
};

TEST_F(SettingsTest, AFreshSaveShowsBothSoundsOnMediumQualityAndButtonsAndSetsTheTouchScheme) {
  Open();
  // For sounds and music the stored value false means on: the text is green, and only the right
  // arrow, which turns the setting off, can be pressed.
  for (const Selector& s : {sounds_, musics_}) {
    EXPECT_EQ(s.text->text, "TURN ON");
    EXPECT_EQ(s.text->color, (engine::Color{0, 1, 0, 1}));
    EXPECT_TRUE(Usable(s.right));
    EXPECT_FALSE(Usable(s.left)) << "the arrow of the state already chosen is greyed";
  }
  EXPECT_EQ(quality_.text->text, "MEDIUM");
  EXPECT_TRUE(Usable(quality_.left));
  EXPECT_TRUE(Usable(quality_.right));
  // Quality levels count up from LOW at 0, through MEDIUM at 1, to HIGH at 2.
  EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 1);
  EXPECT_EQ(controls_.text->text, "BUTTONS");
  EXPECT_FALSE(Usable(controls_.left));
  EXPECT_TRUE(Usable(controls_.right));
  // The stored control numbers differ from the package's own order: 0 is TouchScreen, 1 is
  // SteeringWheel and 2 is Gyro.
  EXPECT_EQ(Scheme(), engine::MobileController::TouchScreen);
  EXPECT_FALSE(engine::AudioListener::Paused());
  EXPECT_FALSE(horn_->mute);
  EXPECT_EQ(SaveFile()["Controls"], 0) << "the start writes the file";
}

// Showing the stored settings is no change: a level's start leaves an existing file alone, and
// the first change the player makes is written.
TEST_F(SettingsTest, AStartWithNothingToChangeWritesNothing) {
  game::InitializeGame();
  ASSERT_TRUE(game::ZRK_SaveLoad::SaveProgress());
  const std::string path = game::ZRK_SaveLoad::GetSavePath();
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  // Setting the file's time back an hour makes a write visible even when the file system keeps
  // coarse times: a write during the test would move the stamp to about now.
  std::filesystem::last_write_time(path, old);
  Open();
  EXPECT_EQ(std::filesystem::last_write_time(path), old) << "the start wrote the file";
  ASSERT_TRUE(Press(*controls_.right));
  EXPECT_NE(std::filesystem::last_write_time(path), old) << "the player's change was not written";
  EXPECT_EQ(SaveFile()["Controls"], 1);
}

TEST_F(SettingsTest, ControlsRightTwiceShowTiltStoreTwoAndSetTheGyroScheme) {
  Open();
  ASSERT_TRUE(Press(*controls_.right));
  EXPECT_EQ(controls_.text->text, "STEERING WHEEL");
  EXPECT_EQ(Scheme(), engine::MobileController::SteeringWheel) << "the package's value 2 for the wheel";
  EXPECT_TRUE(Usable(controls_.left));
  ASSERT_TRUE(Press(*controls_.right));
  EXPECT_EQ(controls_.text->text, "TILT");
  EXPECT_EQ(Scheme(), engine::MobileController::Gyro) << "the package's value 1 for tilt";
  EXPECT_FALSE(Usable(controls_.right));
  // A third press is refused because the arrow is greyed, so the stored value stays at 2.
  EXPECT_FALSE(Press(*controls_.right));
  EXPECT_EQ(save().Controls, 2);
  EXPECT_EQ(SaveFile()["Controls"], 2);
}

TEST_F(SettingsTest, QualityStepsUpToHighAndDownToLowWithTheEndArrowGreyed) {
  Open();
  ASSERT_TRUE(Press(*quality_.right));
  EXPECT_EQ(quality_.text->text, "HIGH");
  EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 2);
  EXPECT_FALSE(Usable(quality_.right));
  // Two presses take the level from 2 through 1 to 0, where the left arrow is greyed in turn.
  ASSERT_TRUE(Press(*quality_.left));
  ASSERT_TRUE(Press(*quality_.left));
  EXPECT_EQ(quality_.text->text, "LOW");
  EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 0);
  EXPECT_FALSE(Usable(quality_.left));
  EXPECT_TRUE(Usable(quality_.right));
  EXPECT_EQ(SaveFile()["Quality"], 0);
}

TEST_F(SettingsTest, StoredValuesOutOfRangeAreClampedAtStartAndStepsNeverLeaveTheRange) {
  Open([](game::SaveData& s) {
    // Both values lie outside the range 0 to 2, one on each side: 7 must come back as 2 and -3 as
    // 0, in the record as well as on the panel.
    s.Quality = 7;
    s.Controls = -3;
  });
  EXPECT_EQ(save().Quality, 2);
  EXPECT_EQ(save().Controls, 0);
  EXPECT_EQ(quality_.text->text, "HIGH");
  EXPECT_EQ(controls_.text->text, "BUTTONS");
  EXPECT_EQ(SaveFile()["Quality"], 2);
  auto* settings = world().FindObjectOfType<SettingsUIHandler>();
  // A step past the end, as a key or a script could ask for it with the arrow greyed.
  settings->QualityStateHandler(true);
  // False steps down, so this asks for -1 from 0, as the call above asks for 3 from 2.
  settings->ControlsStateHandler(false);
  EXPECT_EQ(save().Quality, 2);
  EXPECT_EQ(save().Controls, 0);
  EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 2);
  EXPECT_EQ(Scheme(), engine::MobileController::TouchScreen);
}

TEST_F(SettingsTest, MusicOffPausesAllAudioAndStaysOffWhenTheLevelResumes) {
  Open();
  // The right arrow stores Musics as true, which means off and pauses the listener.
  ASSERT_TRUE(Press(*musics_.right));
  EXPECT_EQ(musics_.text->text, "TURN OFF");
  EXPECT_EQ(musics_.text->color, (engine::Color{1, 0, 0, 1}));
  EXPECT_TRUE(engine::AudioListener::Paused());
  EXPECT_EQ(SaveFile()["Musics"], true);
  // Pause and resume: the pause clears the listener, the resume puts back what is stored.
  engine::AudioListener::SetPause(true);
  game::ApplyStoredMusic();
  EXPECT_TRUE(engine::AudioListener::Paused());
  ASSERT_TRUE(Press(*musics_.left));
  EXPECT_FALSE(engine::AudioListener::Paused());
  // The same pause and resume with music on: the stored value is now false, so ApplyStoredMusic
  // has to lift the pause this time.
  engine::AudioListener::SetPause(true);
  game::ApplyStoredMusic();
  EXPECT_FALSE(engine::AudioListener::Paused());
}

TEST_F(SettingsTest, TheStoredMusicPauseHoldsFromTheStartOfTheLevel) {
  // True is the stored form of music off, so the level must start paused without a press.
  Open([](game::SaveData& s) { s.Musics = true; });
  EXPECT_TRUE(engine::AudioListener::Paused());
  EXPECT_EQ(musics_.text->text, "TURN OFF");
  EXPECT_FALSE(Usable(musics_.right));
  EXPECT_TRUE(Usable(musics_.left));
}

TEST_F(SettingsTest, SoundEffectsOffMutesTheEffectSourcesOnlyAndIsStored) {
  Open();
  ASSERT_TRUE(Press(*sounds_.right));
  EXPECT_EQ(sounds_.text->text, "TURN OFF");
  // Effects are silenced source by source through mute, while music uses the listener's pause, so
  // the two settings don't disturb each other.
  EXPECT_TRUE(horn_->mute);
  EXPECT_FALSE(engine::AudioListener::Paused()) << "music and the rest of the audio play on";
  EXPECT_EQ(SaveFile()["Sounds"], true);
  ASSERT_TRUE(Press(*sounds_.left));
  EXPECT_FALSE(horn_->mute);
  EXPECT_EQ(SaveFile()["Sounds"], false);
}

}  // namespace
}  // namespace cab_test
