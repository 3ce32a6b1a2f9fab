// The dashboard, its camera button and the radio against a small level: a manager with the
// driving camera and its pivot, a bus with its rig's icons and display, and every button laid out
// with the children the handlers colour and show.
#include <cmath>
#include <utility>

#include "engine/anim/animator.h"
#include "engine/vehicle/vehicle_camera.h"
#include "game/bus/bus_handler.h"
#include "game/cab/custom_camera_change.h"
#include "game/cab/gameplay_ui_handler.h"
#include "game/cab/radio_ui_handler.h"
#include "tests/game/gameplay/cab_fixture.h"

namespace cab_test {
namespace {

using engine::Color;
using engine::GameObject;
using game::GamePlayUIHandler;

// Lamped starts its lamps red, so a green reading in a test can come only from a handler having
// recoloured the image.
constexpr Color kGreen{0, 1, 0, 1};
constexpr Color kRed{1, 0, 0, 1};

// Google Test builds a new fixture for each test, so SetUp lays out the level afresh and no flag
// or icon state carries over. The tests press buttons or set the bus's speed, let frames run, then
// read the result back from the handler, the rig and the manager.
class DashboardTest : public CabTest {
 protected:
  // The pointers below stay null until Make has run inside Load's callback, so a test body may use
  // them but a constructor may not. RadioTest replaces this method and calls Make itself.
  void SetUp() override {
    CabTest::SetUp();
    Load([this](engine::World& w) { Make(w); });
  }

  // Icons start at half alpha, so a test can tell a lit icon (1) from a dimmed one (0.5). The icon
  // is created through world() and not through Make's parameter, so world() must already be the
  // level being loaded when Make runs.
  engine::SpriteRenderer* Icon(GameObject& bus, const std::string& name) {
    auto& s = world().CreateGameObject(name, &bus).AddComponent<engine::SpriteRenderer>();
    s.color = {1, 1, 1, 0.5f};
    return &s;
  }
  // A button with a label (child 0) and a lamp (child 1), or the indicators' marker holder.
  engine::Button& Lamped(engine::World& w, const std::string& name, GameObject* parent) {
    engine::Button& b = MakeButton(w, name, parent);
    // Creation order sets the child index: the label has to come first, because Lamp() below looks
    // for the image at child 1.
    MakeText(w, "Label", &b.gameObject());
    Ui(w, "Lamp", &b.gameObject()).AddComponent<engine::Image>().color = kRed;
    return b;
  }
  // The part that is switched sits two levels down: child 0 of the button is a holder, and child 0
  // of the holder is the "On" marker. Marker() follows exactly this path, so nothing may be added
  // ahead of either.
  engine::Button& Indicator(engine::World& w, const std::string& name, GameObject* parent) {
    engine::Button& b = MakeButton(w, name, parent);
    GameObject& holder = Ui(w, "Marker", &b.gameObject());
    Ui(w, "On", &holder).SetActive(false);
    return b;
  }

  // Builds the bus and its rig first and the dashboard after them. RadioTest calls this too and
  // adds its own panel afterwards, so a change here reaches both groups of tests.
  void Make(engine::World& w) {
    manager_ = &w.CreateGameObject("GamePlayManager").AddComponent<game::GamePlayManager>();
    bus_ = &w.CreateGameObject("Bus").AddComponent<engine::VehicleController>();
    manager_->CurrentPlayerBus = bus_;
    GameObject& cam = w.CreateGameObject("Main Camera");
    manager_->Vehicle_Camera = camera_ = &cam.AddComponent<engine::VehicleCamera>();
    // The pivot is a child of the camera, so the poses checked in the camera test are local to the
    // camera and not places in the world.
    manager_->Cam_Pivot = pivot_ = &w.CreateGameObject("Cam_Pivot", &cam);
    GameObject& busGo = bus_->gameObject();
    rig_ = &busGo.AddComponent<game::BusHandler>();
    rig_->LeftIndicator_Icon = Icon(busGo, "Left"), rig_->RightIndicator_Icon = Icon(busGo, "Right");
    rig_->Hazard_Icon = Icon(busGo, "Hazard"), rig_->Cruise_Icon = Icon(busGo, "Cruise");
    rig_->HandBreak_Icon = Icon(busGo, "HandBrake"), rig_->HeadLight_Icon = Icon(busGo, "HeadLight");
    rig_->HeadLightHigh_Icon = Icon(busGo, "HeadLightHigh");
    // The two indicators and the high beam start hidden, and the tests check whether they are
    // shown. Hazard and cruise stay visible and are checked by alpha; the low beam is checked by
    // both.
    rig_->LeftIndicator_Icon->gameObject().SetActive(false);
    rig_->RightIndicator_Icon->gameObject().SetActive(false);
    rig_->HeadLightHigh_Icon->gameObject().SetActive(false);
    rig_->Bus_Exterior = &w.CreateGameObject("Exterior", &busGo);
    GameObject& interior = w.CreateGameObject("Interior", &busGo);
    // The exterior starts shown and the interior hidden, which is the state before the first
    // camera press. The camera test then expects exactly one of the two to be active after each
    // press.
    interior.SetActive(false);
    rig_->Bus_Interior = &interior;
    rig_->RadioChannel_Text = &w.CreateGameObject("RadioDisplay", &busGo).AddComponent<engine::TextMesh>();
    GameObject& door = w.CreateGameObject("Door", &busGo);
    // Both parameters start false, so the doors test can read a true "OpenDoor" as the work of the
    // front doors button.
    door.AddComponent<engine::Animator>().parameters = {{"OpenDoor", false}, {"CloseDoor", false}};
    rig_->BusDoors = {&door};

    GameObject& canvas = Ui(w, "Canvas", nullptr);
    canvas.AddComponent<engine::Canvas>();
    GameObject& dashGo = Ui(w, "Dashboard", &canvas);
    d_ = &dashGo.AddComponent<GamePlayUIHandler>();
    d_->BackMirror_Btn = &MakeButton(w, "BackMirror_Btn", &dashGo);
    d_->StartOrKillEngine_Btn = &MakeButton(w, "StartOrKillEngine_Btn", &dashGo);
    d_->Cruise_Btn = &MakeButton(w, "Cruise_Btn", &dashGo);
    d_->BusDoorsMenu_Btn = &MakeButton(w, "BusDoorsMenu_Btn", &dashGo);
    d_->BusWipper_Btn = &MakeButton(w, "BusWipper_Btn", &dashGo);
    d_->Horn_Btn = &MakeButton(w, "Horn_Btn", &dashGo);
    d_->Settings_Btn = &MakeButton(w, "Settings_Btn", &dashGo);
    d_->Curatin_Btn = &MakeButton(w, "Curatin_Btn", &dashGo);
    d_->PassengerStaus_btn = &MakeButton(w, "PassengerStaus_btn", &dashGo);
    d_->Camera_Btn = &MakeButton(w, "Camera_Btn", &dashGo);
    d_->LeftIndicator_Btn = &Indicator(w, "LeftIndicator_Btn", &dashGo);
    d_->RightIndicator_Btn = &Indicator(w, "RightIndicator_Btn", &dashGo);
    engine::Button& hazard = MakeButton(w, "Hazard_Btn", &dashGo);
    // The hazard marker is a direct child of its button, without the holder the indicators have.
    // The tests therefore read GetChild(0) here, and Marker() would look one level too deep.
    Ui(w, "On", &hazard.gameObject()).SetActive(false);
    d_->Hazard_Btn = &hazard;
    d_->HeadLight_Btn = &MakeButton(w, "HeadLight_Btn", &dashGo);
    GameObject& doorsMenu = Ui(w, "BusDoorsMenu", &dashGo);
    // The menu starts hidden with the front doors and baggage buttons inside it, so a test has to
    // open it before pressing either of them.
    doorsMenu.SetActive(false);
    d_->BusDoorsMenu = &doorsMenu;
    d_->FrontDoors_Btn = &Lamped(w, "FrontDoors_Btn", &doorsMenu);
    d_->Baggage_Btn = &Lamped(w, "Baggage_Btn", &doorsMenu);
    d_->AC_Btn = &Lamped(w, "AC_Btn", &dashGo);
    d_->Catering_Btn = &Lamped(w, "Catering_Btn", &dashGo);
    d_->Multimedia_Btn = &Lamped(w, "Multimedia_Btn", &dashGo);
    // The pairs hold the addresses of the handler's fields, so writing through slot fills in the
    // handler itself although each pair is a copy. Pair deduction turns the names into plain
    // character pointers, which gives the three entries one type despite their different lengths.
    for (auto [slot, name] : {std::pair{&d_->BackMirror, "BackMirror"}, std::pair{&d_->PassengerStatusMenu, "Status"},
                              std::pair{&d_->SettingsMenu, "Settings"}}) {
      GameObject& panel = Ui(w, name, &dashGo);
      panel.SetActive(false);
      *slot = &panel;
    }
    // This must follow the loop, which sets PassengerStatusMenu. Get()[0] dereferences the pointer
    // and yields the panel itself, not its first child.
    d_->PassengerHappyStatus_Text = &MakeText(w, "Happy", &d_->PassengerStatusMenu.Get()[0]);
    d_->PassengerCateringStatus_Text = &MakeText(w, "Catering", &d_->PassengerStatusMenu.Get()[0]);
    // The camera component is handed the dashboard's own Camera_Btn, so this line has to come
    // after that button is made.
    dashGo.AddComponent<game::CustomCameraChange>().Cam_Button = d_->Camera_Btn;
  }

  // Some switches tint the button's own image and others a separate lamp. Own() reads the first
  // and Lamp() the second, so a test must pick the one that fits the button's layout.
  static Color Own(const engine::Ref<engine::Button>& b) { return b->GetComponent<engine::Image>()->color; }
  static Color Lamp(const engine::Ref<engine::Button>& b) {
    return b->gameObject().GetChild(1)->GetComponent<engine::Image>()->color;
  }
  static bool Marker(const engine::Ref<engine::Button>& b) { return b->gameObject().GetChild(0)->GetChild(0)->activeSelf(); }
  static bool Shown(const engine::Ref<engine::SpriteRenderer>& s) { return s->gameObject().activeSelf(); }
  static float Alpha(const engine::Ref<engine::SpriteRenderer>& s) { return s->color.a; }

  // These are plain views of objects created in the level; the fixture does not delete them.
  engine::VehicleController* bus_ = nullptr;
  game::GamePlayManager* manager_ = nullptr;
  engine::VehicleCamera* camera_ = nullptr;
  GameObject* pivot_ = nullptr;
  game::BusHandler* rig_ = nullptr;
  GamePlayUIHandler* d_ = nullptr;
};

TEST_F(DashboardTest, StartUpRegistersAndInitialisesTwoSecondsLater) {
  EXPECT_EQ(manager_->gameplayUIHandler.Get(), d_);
  EXPECT_EQ(d_->CurrentSpeed, 100);
  EXPECT_EQ(bus_->maximumSpeed, 100) << "a bus at rest gets 100 km/h from the first frame";
  EXPECT_EQ(d_->PassengerHappyStatus_Text->text, "");
  // The passenger texts are filled in after a delay of two seconds, and the extra 0.05 s leaves
  // room for the frame on which that falls. The check just before shows they are still empty until
  // then.
  RunFor(2.05);
  EXPECT_EQ(d_->PassengerHappyStatus_Text->text, "%100");
  EXPECT_EQ(d_->PassengerCateringStatus_Text->text, "%100");
  EXPECT_EQ(Own(d_->HeadLight_Btn), (Color{0.25f, 0.25f, 0.25f, 1}));
}

// One press has three effects in three places: the vehicle, the manager and the button itself.
// Since the button hides itself, a later start needs something else to show it again, as the hint
// test does by hand.
TEST_F(DashboardTest, TheEngineButtonStartsTheEngineTurnsTheFuelOnAndHidesItself) {
  ASSERT_TRUE(Press(*d_->StartOrKillEngine_Btn));
  EXPECT_TRUE(bus_->engineRunning);
  EXPECT_TRUE(manager_->isFuelOn);
  EXPECT_FALSE(d_->StartOrKillEngine_Btn->gameObject().activeSelf());
}

// The hint depends on several conditions at once: the driving camera is active, the engine is off
// and no stop is under way. Each step changes the state and lets a few frames pass before looking,
// because the hint follows the state from frame to frame.
TEST_F(DashboardTest, TheEngineHintShowsWhileTheDriverHasTheBusWithItsEngineOff) {
  GameObject& hint = Ui(world(), "EngineHint", &d_->gameObject());
  hint.SetActive(false);
  d_->EngineHint = &hint;
  camera_->gameObject().SetActive(false);  // the intro flies its own camera for a while
  RunFor(0.05);
  EXPECT_FALSE(hint.activeSelf()) << "during the intro a key only skips it";
  camera_->gameObject().SetActive(true);
  RunFor(0.05);
  EXPECT_TRUE(hint.activeSelf()) << "a new level: engine off, its button there";
  ASSERT_TRUE(Press(*d_->StartOrKillEngine_Btn));
  RunFor(0.05);
  EXPECT_FALSE(hint.activeSelf()) << "the engine runs";
  // A stop stops the engine and shows the button again at once, but has the bus until it is done.
  bus_->StopEngine();
  // The level has no stop of its own, so the test plays its part by showing the button and setting
  // the manager's flag. With the engine off and the button back, the flag alone keeps the hint
  // hidden.
  d_->StartOrKillEngine_Btn->gameObject().SetActive(true);
  manager_->isBusStop = true;
  RunFor(0.05);
  EXPECT_FALSE(hint.activeSelf()) << "the stop has the bus";
  manager_->isBusStop = false;
  RunFor(0.05);
  EXPECT_TRUE(hint.activeSelf()) << "handed back with the engine off";
}

TEST_F(DashboardTest, TheSpeedometerSaysKilometresAnHourAndRWhileReversing) {
  // The speed is rounded to the nearest whole number, so 42.4 reads 42 and 42.6 reads 43. The R
  // depends on the rounded value: -0.3 becomes a plain 0, while -3.2 becomes R with 3. Speeds too
  // long for the display stop at 999, and a value that is not a number reads as 0.
  const std::pair<float, const char*> cases[] = {
      {0, "0 km/h"},         {42.4f, "42 km/h"},      {42.6f, "43 km/h"}, {-0.3f, "0 km/h"},
      {-3.2f, "R  3 km/h"},  {5000, "999 km/h"},      {std::nanf(""), "0 km/h"},
  };
  for (const auto& [kmh, words] : cases) EXPECT_EQ(GamePlayUIHandler::SpeedWords(kmh), words) << kmh;
  auto& text = MakeText(world(), "Speed_Text", &d_->gameObject());
  d_->Speed_Text = &text;
  RunFor(0.05);
  EXPECT_EQ(text.text, "0 km/h") << "the bus at rest";
}

TEST_F(DashboardTest, CruiseAt63HoldsThatSpeedUntilTheBrakeEndsItWithTheIconStillLit) {
  // A deliberately wrong limit shows that the dashboard writes its own 100 within a frame while
  // cruise is off. Code that sets maximumSpeed elsewhere would be overwritten in the same way.
  bus_->maximumSpeed = 140;  // whatever the model set
  Frames(1);
  EXPECT_EQ(bus_->maximumSpeed, 100);
  EXPECT_FALSE(d_->Cruise_Btn->interactable) << "at rest";
  SetSpeed(*bus_, 63);
  // The frame between setting the speed and pressing is needed, because the button is disabled at
  // rest and is enabled when the dashboard next looks at the speed.
  Frames(1);
  ASSERT_TRUE(Press(*d_->Cruise_Btn));
  EXPECT_TRUE(d_->isCruiseOn);
  // Cruise works by lowering the limit to the present speed and holding the throttle, here 63 in
  // place of 100. Ending it has to undo both, or the bus would stay capped or keep driving.
  EXPECT_EQ(bus_->maximumSpeed, 63);
  EXPECT_TRUE(bus_->permanentThrottle);
  EXPECT_EQ(Own(d_->Cruise_Btn), kGreen);
  EXPECT_EQ(Alpha(rig_->Cruise_Icon), 1);
  Frames(10);
  EXPECT_TRUE(d_->isCruiseOn) << "the throttle stays held";
  bus_->SetBrakeInput(0.6f);
  Frames(1);
  EXPECT_FALSE(d_->isCruiseOn);
  EXPECT_FALSE(bus_->permanentThrottle);
  EXPECT_EQ(bus_->maximumSpeed, 100);
  EXPECT_EQ(Own(d_->Cruise_Btn), kRed);
  EXPECT_EQ(Alpha(rig_->Cruise_Icon), 1) << "braking leaves the icon as it was";

  // The brake is released first, since a held brake ends cruise. The two presses then switch it on
  // and off again through the button, which dims the icon from 1 to 0.5, unlike braking.
  bus_->SetBrakeInput(0);
  ASSERT_TRUE(Press(*d_->Cruise_Btn));
  ASSERT_TRUE(Press(*d_->Cruise_Btn));
  EXPECT_FALSE(d_->isCruiseOn);
  EXPECT_EQ(Alpha(rig_->Cruise_Icon), 0.5f) << "the button itself dims the icon";
}

TEST_F(DashboardTest, CruiseNeedsMoreThanTwentyKilometresAnHour) {
  // The limit is strict: 20.01 enables the button and exactly 20 does not. Falling to 20 also ends
  // a cruise already running, so the top speed goes from 20.01 back to 100.
  SetSpeed(*bus_, 20.01f);
  Frames(1);
  EXPECT_TRUE(d_->Cruise_Btn->interactable);
  ASSERT_TRUE(Press(*d_->Cruise_Btn));
  SetSpeed(*bus_, 20);
  Frames(1);
  EXPECT_FALSE(d_->Cruise_Btn->interactable);
  EXPECT_FALSE(Press(*d_->Cruise_Btn));
  EXPECT_FALSE(d_->isCruiseOn);
  EXPECT_EQ(bus_->maximumSpeed, 100);
}

// The group is off, left, right or hazard, with one state at a time. The steps go through the
// changes between them and check the icons, the markers and the flags, which must agree after each
// change.
TEST_F(DashboardTest, TheIndicatorGroupsFourStates) {
  Press(*d_->LeftIndicator_Btn);
  Press(*d_->RightIndicator_Btn);
  EXPECT_FALSE(Shown(rig_->LeftIndicator_Icon));
  EXPECT_TRUE(Shown(rig_->RightIndicator_Icon));
  EXPECT_TRUE(Marker(d_->RightIndicator_Btn));
  EXPECT_FALSE(Marker(d_->LeftIndicator_Btn));
  Press(*d_->RightIndicator_Btn);
  EXPECT_FALSE(Shown(rig_->RightIndicator_Icon));
  EXPECT_FALSE(d_->isRightindicatorOn);

  // Hazard takes over from a lit left indicator: both arrows show, yet the left flag is cleared.
  // The flags therefore say which button is in force, not which arrows are visible.
  Press(*d_->LeftIndicator_Btn);
  Press(*d_->Hazard_Btn);
  EXPECT_TRUE(Shown(rig_->LeftIndicator_Icon));
  EXPECT_TRUE(Shown(rig_->RightIndicator_Icon));
  EXPECT_EQ(Alpha(rig_->Hazard_Icon), 1);
  EXPECT_TRUE(d_->Hazard_Btn->gameObject().GetChild(0)->activeSelf());
  EXPECT_FALSE(d_->isLeftindicatorOn);
  // An indicator pressed during hazard ends it and leaves just its own side lit.
  Press(*d_->RightIndicator_Btn);
  EXPECT_EQ(Alpha(rig_->Hazard_Icon), 0.5f);
  EXPECT_FALSE(Shown(rig_->LeftIndicator_Icon));
  EXPECT_TRUE(Shown(rig_->RightIndicator_Icon));
  EXPECT_FALSE(d_->Hazard_Btn->gameObject().GetChild(0)->activeSelf());
  EXPECT_FALSE(d_->isHazardOn);
  // The first press goes from right to hazard and the second to off. The right indicator does not
  // come back, so the group keeps no memory of what hazard replaced.
  Press(*d_->Hazard_Btn);
  Press(*d_->Hazard_Btn);
  EXPECT_FALSE(Shown(rig_->LeftIndicator_Icon));
  EXPECT_FALSE(Shown(rig_->RightIndicator_Icon));
  EXPECT_FALSE(Marker(d_->LeftIndicator_Btn) || Marker(d_->RightIndicator_Btn));
}

TEST_F(DashboardTest, TheHeadlightButtonStepsOffLowHighOff) {
  struct Step {
    bool lowShown;
    float lowAlpha;
    bool highShown;
  };
  // High beam hides the low icon without dimming it, and switching off brings the low icon back at
  // half alpha. The fourth row equals the first, which shows that the cycle has three steps.
  const Step steps[] = {{true, 1, false}, {false, 1, true}, {true, 0.5f, false}, {true, 1, false}};
  for (int i = 0; i < 4; ++i) {
    Press(*d_->HeadLight_Btn);
    EXPECT_EQ(Shown(rig_->HeadLight_Icon), steps[i].lowShown) << "press " << i + 1;
    EXPECT_EQ(Alpha(rig_->HeadLight_Icon), steps[i].lowAlpha) << "press " << i + 1;
    EXPECT_EQ(Shown(rig_->HeadLightHigh_Icon), steps[i].highShown) << "press " << i + 1;
  }
  // Four presses leave the count at 1 and not at 4, so it wraps round after the third.
  EXPECT_EQ(d_->HeadLightCount, 1);
}

TEST_F(DashboardTest, FiveCameraPressesGiveViewsOneToFourThenTheChaseWithPosesAndModels) {
  using engine::CameraMode;
  // The pivot is a local position, and yaw is in degrees, written with a sign for easy reading.
  struct View {
    CameraMode mode;
    bool interior;
    glm::vec3 pivot;
    float yaw;
  };
  // The last row repeats the pose of the fourth view: going back to the chase camera changes the
  // mode but leaves the pivot where it was.
  const View views[] = {{CameraMode::FirstPerson, true, {0, 0, 0}, 0},
                        {CameraMode::Wheel, false, {0, 0, 0}, 0},
                        {CameraMode::Wheel, false, {-4.5f, 1.2f, -17.5f}, 10},
                        {CameraMode::Wheel, false, {4.5f, 1.2f, -17.5f}, -10},
                        {CameraMode::ThirdPerson, false, {4.5f, 1.2f, -17.5f}, -10}};
  // The flag is set directly, without pressing the mirror button, so that the loop can show no
  // view clears it.
  d_->isMirrorOn = true;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(Press(*d_->Camera_Btn));
    // The count runs 1, 2, 3, 4 and then 0, so the fifth press closes the circle.
    EXPECT_EQ(manager_->cameraSwitchCount, (i + 1) % 5);
    EXPECT_EQ(camera_->cameraMode, views[i].mode) << "press " << i + 1;
    EXPECT_EQ(rig_->Bus_Interior->activeSelf(), views[i].interior) << "press " << i + 1;
    EXPECT_NE(rig_->Bus_Exterior->activeSelf(), views[i].interior) << "press " << i + 1;
    EXPECT_NEAR(glm::distance(pivot_->transform().LocalPosition(), views[i].pivot), 0, 1e-4) << "press " << i + 1;
    // Euler angles are read back in the range from 0 to 360, so an expected yaw of -10 has to be
    // compared as 350.
    EXPECT_NEAR(pivot_->transform().LocalEulerAngles().y, views[i].yaw < 0 ? 360 + views[i].yaw : views[i].yaw, 1e-3);
    // The mirror and its button hold in every view, the cockpit's too.
    EXPECT_TRUE(d_->isMirrorOn) << "press " << i + 1;
    EXPECT_TRUE(d_->BackMirror_Btn->gameObject().activeSelf()) << "press " << i + 1;
  }
}

TEST_F(DashboardTest, SwitchesFlipTheirFlagsLampsAndPanels) {
  // Waiting out the two-second set-up puts "%100" in the happiness text, which the check after the
  // cabin services relies on.
  RunFor(2.05);
  Press(*d_->BackMirror_Btn);
  EXPECT_TRUE(d_->isMirrorOn);
  EXPECT_TRUE(d_->BackMirror->activeSelf());
  Press(*d_->PassengerStaus_btn);
  EXPECT_TRUE(d_->PassengerStatusMenu->activeSelf());
  Press(*d_->Settings_Btn);
  EXPECT_TRUE(d_->isSettingsMenuOpen);
  EXPECT_TRUE(d_->SettingsMenu->activeSelf());
  // The flags are held by address, so *flag reads the handler's current value after each press and
  // not a copy taken when the list was built.
  for (auto [button, flag] : {std::pair{d_->AC_Btn, &d_->isAcOn}, std::pair{d_->Catering_Btn, &d_->isCateringOn},
                              std::pair{d_->Multimedia_Btn, &d_->isMultimediaOn}}) {
    Press(*button);
    EXPECT_TRUE(*flag);
    EXPECT_EQ(Lamp(button), kGreen);
    Press(*button);
    EXPECT_FALSE(*flag);
    EXPECT_EQ(Lamp(button), kRed);
  }
  EXPECT_EQ(d_->PassengerHappyStatus_Text->text, "%100") << "cabin services change only their lamps";
  Press(*d_->BusWipper_Btn);
  EXPECT_TRUE(d_->isWipperOn);
  EXPECT_EQ(Own(d_->BusWipper_Btn), kGreen);
  Press(*d_->BusWipper_Btn);
  // The wiper button returns to white when off, whereas the cabin switches above go back to red.
  EXPECT_EQ(Own(d_->BusWipper_Btn), (Color{1, 1, 1, 1}));
  Press(*d_->Horn_Btn);
  Press(*d_->Curatin_Btn);
  // Horn and curtain are checked through the log alone, and the level matters: both messages are
  // written as errors.
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "Horn Button Press"));
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "Curatin Button Press"));
}

TEST_F(DashboardTest, TheDoorsMenuIsUsableWhileTheBusStandsStillOutsideAStop) {
  RunFor(2.05);
  EXPECT_TRUE(d_->BusDoorsMenu_Btn->interactable);
  ASSERT_TRUE(Press(*d_->BusDoorsMenu_Btn));
  ASSERT_TRUE(Press(*d_->FrontDoors_Btn));
  EXPECT_TRUE(d_->isOpenFrontDoors);
  EXPECT_EQ(Lamp(d_->FrontDoors_Btn), kGreen);
  EXPECT_TRUE(rig_->BusDoors[0]->GetComponent<engine::Animator>()->GetBool("OpenDoor"));
  SetSpeed(*bus_, 12);
  Frames(1);
  EXPECT_FALSE(d_->BusDoorsMenu_Btn->interactable) << "moving";
  // The bus is brought back to rest before the stop flag is set, so the flag is the sole reason
  // left for the menu button to be disabled.
  SetSpeed(*bus_, 0);
  manager_->isBusStop = true;  // parked at a stop, its doors not yet open
  Frames(1);
  EXPECT_FALSE(d_->BusDoorsMenu_Btn->interactable);
  manager_->isBusStop = false;
  Frames(1);
  EXPECT_TRUE(d_->BusDoorsMenu_Btn->interactable);
}


// The two arrays run in parallel: one index joins a channel's name, its clip and the button that
// picks it. A channel added to one needs an entry in the other, and the loop in SetUp counts to
// three.
const char* const kChannels[] = {"City FM 98.4", "Jazz 101.2", "Classic 88.7"};
const char* const kChannelClips[] = {"sounds/radio_city.wav", "sounds/radio_jazz.wav", "sounds/radio_classic.wav"};

// The radio is tested on top of the whole dashboard level because it writes the channel to the
// display on the bus's rig as well as to its own panel.
class RadioTest : public DashboardTest {
 protected:
  void SetUp() override {
    // The base fixture is set up directly, passing over DashboardTest::SetUp, so the level is
    // loaded once with the radio already in it.
    CabTest::SetUp();
    Load([this](engine::World& w) {
      Make(w);
      GameObject& root = Ui(w, "Radio", nullptr);
      r_ = &root.AddComponent<game::RadioUIHandler>();
      r_->ShowRadio_Btn = &MakeButton(w, "ShowRadio_Btn", &root);
      GameObject& group = Ui(w, "Radio_Objects", &root);
      // The radio's controls start hidden, which is why the tests press ShowRadio_Btn before
      // anything else.
      group.SetActive(false);
      r_->Radio_Objects = &group;
      GameObject& display = Ui(w, "Display", &group);
      // "Radio" is the resting text; the label and the bus display are both expected to show it
      // after the radio is switched off.
      MakeText(w, "Label", &display).text = "Radio";
      r_->RadioChanelSearchImage = &display;
      engine::Button& onOff = MakeButton(w, "RadioOnOff_Btn", &group);
      Ui(w, "Lamp", &onOff.gameObject()).AddComponent<engine::Image>().color = kRed;
      r_->RadioOnOff_Btn = &onOff;
      r_->RadioChanel_Btn = &MakeButton(w, "RadioChanel_Btn", &group);
      GameObject& list = Ui(w, "Channels", &group);
      list.SetActive(false);
      r_->RadioChanelsPanel = &list;
      for (int i = 0; i < 3; ++i) {
        engine::Button& b = MakeButton(w, "Listen_" + std::to_string(i), &list);
        MakeText(w, "Name", &b.gameObject()).text = kChannels[i];
        r_->Listen_Btns.push_back(&b);
        r_->RadioMusicAudioClips.push_back({kChannelClips[i]});
      }
      r_->RadioSearchAudioClip = {"sounds/radio_search.wav"};
      r_->RadioMusic_Slider = slider_ = &Ui(w, "Volume", &group).AddComponent<engine::Slider>();
      // The source hangs from the root and not from the group that starts hidden.
      r_->RadioAudioSource = source_ = &w.CreateGameObject("RadioSource", &root).AddComponent<engine::AudioSource>();
    });
  }
  // The on/off button's first child carries its lamp.
  Color OnOffLamp() { return r_->RadioOnOff_Btn->gameObject().GetChild(0)->GetComponent<engine::Image>()->color; }
  std::string Display() { return rig_->RadioChannel_Text->text; }

  game::RadioUIHandler* r_ = nullptr;
  engine::Slider* slider_ = nullptr;
  engine::AudioSource* source_ = nullptr;
};

TEST_F(RadioTest, OnSearchesForASecondThenPlaysTheFirstChannelOnThePanelAndTheBusDisplay) {
  ASSERT_TRUE(Press(*r_->ShowRadio_Btn));
  ASSERT_TRUE(Press(*r_->RadioOnOff_Btn));
  EXPECT_TRUE(r_->isRadioOff) << "the flag named off means on";
  EXPECT_EQ(Own(r_->ShowRadio_Btn), kGreen);
  Frames(1);
  EXPECT_EQ(r_->Label(), "Searching...");
  EXPECT_EQ(Display(), "Searching...");
  EXPECT_EQ(source_->clip.path, "sounds/radio_search.wav");
  EXPECT_TRUE(source_->isPlaying());
  // The two waits close in on the one-second search from both sides: at about 0.9 s it is still
  // going, and at about 1.05 s the channel has taken over. Lengthening either wait would loosen or
  // break that check.
  RunFor(0.9);
  EXPECT_EQ(Display(), "Searching...");
  RunFor(0.15);
  EXPECT_EQ(r_->Label(), kChannels[0]);
  EXPECT_EQ(Display(), kChannels[0]);
  EXPECT_EQ(source_->clip.path, kChannelClips[0]);
  EXPECT_TRUE(source_->isPlaying());
}

TEST_F(RadioTest, SwitchingOffDuringTheSearchStaysSilentAndANewSearchEndsTheOldOne) {
  ASSERT_TRUE(Press(*r_->ShowRadio_Btn));
  ASSERT_TRUE(Press(*r_->RadioOnOff_Btn));
  RunFor(0.5);
  ASSERT_TRUE(Press(*r_->RadioOnOff_Btn));
  EXPECT_EQ(r_->Label(), "Radio");
  EXPECT_EQ(Own(r_->ShowRadio_Btn), kRed);
  // By now 1.5 s have passed since the first press, well beyond the end of the search that was
  // cancelled. Had it still been pending, a channel would be playing here.
  RunFor(1.0);
  EXPECT_EQ(r_->Label(), "Radio") << "the search was switched off with the radio";
  EXPECT_EQ(Display(), "Radio");
  EXPECT_FALSE(source_->isPlaying());
  EXPECT_TRUE(source_->clip.empty());

  ASSERT_TRUE(Press(*r_->RadioChanel_Btn));
  ASSERT_TRUE(Press(*r_->Listen_Btns[1]));
  EXPECT_TRUE(r_->isRadioOff) << "a channel button switches the radio on";
  EXPECT_EQ(OnOffLamp(), kGreen);
  RunFor(0.5);
  ASSERT_TRUE(Press(*r_->Listen_Btns[2]));
  // This is 1.1 s after the first channel press but 0.6 s after the second. An old search left
  // running would have shown the jazz channel by now; the next half second completes the new one.
  RunFor(0.6);
  EXPECT_EQ(r_->Label(), "Searching...") << "the first search does not land half-way through the second";
  RunFor(0.5);
  EXPECT_EQ(r_->Label(), kChannels[2]);
  EXPECT_EQ(source_->clip.path, kChannelClips[2]);
}

TEST_F(RadioTest, TheSliderSetsTheVolumeOfWhateverPlays) {
  ASSERT_TRUE(Press(*r_->ShowRadio_Btn));
  ASSERT_TRUE(Press(*r_->RadioOnOff_Btn));
  // The volume is set during the search and checked again once the channel plays, so changing the
  // clip must not reset the source's volume.
  slider_->SetValue(0.3f);
  EXPECT_FLOAT_EQ(source_->volume, 0.3f) << "the search noise too";
  RunFor(1.1);
  EXPECT_FLOAT_EQ(source_->volume, 0.3f);
}

}  // namespace
}  // namespace cab_test
