// The animator: bool parameters, transitions, Play, and clips that write (or leave alone) the
// local transforms of their object and its children; controllers authored in scene files.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/animator.h"
#include "engine/core/field_access.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

using namespace engine;

namespace {

// Angles in -180..180, so 350 and -10 compare equal.
float Signed(float degrees) { return std::remainder(degrees, 360.0f); }

// The value defaults to true, so When("OpenDoor") holds while the bool is set, and passing false
// gives a condition that holds while it is cleared, as the wipers' way back to "Off" needs.
AnimatorCondition When(const std::string& parameter, bool value = true) { return {parameter, value}; }

// Gives each test a fresh world. The animation types are registered before a test body runs, which
// the scene-loading tests derived from this fixture also depend on.
struct Animators : ::testing::Test {
  void SetUp() override { RegisterAnimTypes(); }
  World world;
  // Steps the world n times. At the default 0.1 s the counts in the tests read as tenths of a
  // second: Frames(5) is half of a one-second clip. A test that needs finer steps passes its own
  // dt.
  void Frames(int n, double dt = 0.1) {
    for (int i = 0; i < n; ++i) world.Step(dt);
  }

  // The bus door as the bus rig drives it: "OpenDoor" and "CloseDoor" each lead to a swing.
  Animator& Door(GameObject& go) {
    // The controller is filled in after the component is added and before the first step, which is
    // when an animator checks its names. Tests must call this before any Frames() they want the
    // door to take part in.
    auto& a = go.AddComponent<Animator>();
    a.parameters = {{"OpenDoor", false}, {"CloseDoor", false}};
    // Neither clip sets its seconds, so both swings run for the default length. The checks below
    // rest on that being one second: 5 frames stand at half way and 11 are past the end.
    AnimClip open, close;
    open.preset = close.preset = ClipPreset::DoorSwing;
    open.angle = -90;
    close.angle = 0;
    a.states = {{"Closed", {}}, {"Open", open}, {"Close", close}};
    a.defaultState = "Closed";
    // An empty source name and "Any" both mean "from whichever state is current". That is why the
    // door can go from "Close" straight back to "Open" without passing through "Closed".
    a.transitions = {{"", "Open", {When("OpenDoor")}}, {"Any", "Close", {When("CloseDoor")}}};
    return a;
  }
};

TEST_F(Animators, BoolParametersDriveTransitionsAndTheDoorSwingsBothWays) {
  GameObject& go = world.CreateGameObject("Door");
  Animator& door = Door(go);
  Frames(3);
  EXPECT_EQ(door.CurrentState(), "Closed");
  EXPECT_EQ(go.transform().LocalEulerAngles(), glm::vec3(0)) << "no clip, nothing written";

  door.SetBool("OpenDoor", true);
  EXPECT_TRUE(door.GetBool("OpenDoor"));
  Frames(5);
  EXPECT_EQ(door.CurrentState(), "Open");
  // The frame that takes the transition also advances the new state, so five frames give 0.5 s of
  // the swing, and an ease that is symmetric in and out stands at exactly half of -90 there.
  EXPECT_NEAR(Signed(go.transform().LocalEulerAngles().y), -45, 1e-3) << "half way, eased in and out";

  // Closed before it has finished opening (as CloseBusDoors sets them): it swings back from
  // where it stands instead of jumping.
  door.SetBool("OpenDoor", false);
  door.SetBool("CloseDoor", true);
  Frames(1);
  EXPECT_EQ(door.CurrentState(), "Close");
  // The swing starts from the -45 the door had reached. One frame is a tenth of the way, eased to
  // (1 - cos(0.1 pi)) / 2 = 0.0245, so the angle is -45 * (1 - 0.0245) = -43.9. A jump to the
  // fully open pose first would give about -87.8.
  EXPECT_NEAR(Signed(go.transform().LocalEulerAngles().y), -43.9f, 0.05f);
  Frames(10);
  EXPECT_NEAR(Signed(go.transform().LocalEulerAngles().y), 0, 1e-3);

  // CloseDoor is cleared before OpenDoor is set, so that only one of the two transitions that
  // start from any state holds when the next frame is stepped.
  door.SetBool("CloseDoor", false);
  door.SetBool("OpenDoor", true);
  Frames(11);
  EXPECT_NEAR(Signed(go.transform().LocalEulerAngles().y), -90, 1e-3);
  Frames(3);
  EXPECT_EQ(door.CurrentState(), "Open");
  // 11 + 3 frames of 0.1 s make 1.4 s. The state's clock runs on past the end of the one-second
  // clip, and it would be smaller if the OpenDoor condition, still true, had entered "Open" again.
  EXPECT_NEAR(door.StateTime(), 1.4f, 1e-4) << "a condition that still holds doesn't restart the state";
}

// The animator sits on the conductor while its clips target the child "Body". The test relies on
// that split: code may turn the parent while the clips pose the child, and neither overwrites the
// other.
TEST_F(Animators, PlaySwitchesAtOnceAndDoesNotRestartTheCurrentState) {
  GameObject& conductor = world.CreateGameObject("Conductor");
  GameObject& body = world.CreateGameObject("Body", &conductor);
  body.transform().SetLocalPosition({0, 1, 0});
  auto& a = conductor.AddComponent<Animator>();
  AnimClip walk, idle, sit;
  walk.preset = ClipPreset::Walk;
  walk.target = idle.target = sit.target = "Body";
  walk.offset = {0, 0.1f, 0};
  walk.angle = 5;
  idle.preset = ClipPreset::Idle;
  idle.seconds = 0.2f;
  sit.preset = ClipPreset::Sit;
  sit.offset = {0, -0.5f, 0.2f};
  sit.angle = -10;
  sit.seconds = 0.5f;
  a.states = {{"Sitting", sit}, {"Walk", walk}, {"Idle", idle}};

  Frames(10);
  EXPECT_EQ(a.CurrentState(), "Sitting") << "the first state is the default";
  // Offsets are added to the pose the body had at rest, not taken as absolute positions: rest (0,
  // 1, 0) plus the sit offset (0, -0.5, 0.2) gives (0, 0.5, 0.2). Ten frames are 1 s, well past
  // the 0.5 s the sit takes.
  const glm::vec3 seat = body.transform().LocalPosition();
  EXPECT_NEAR(seat.y, 0.5f, 1e-4);
  EXPECT_NEAR(seat.z, 0.2f, 1e-4);

  a.Play("Walk");
  EXPECT_EQ(a.CurrentState(), "Walk") << "at once, not on the next frame";
  Frames(3);
  // No frame is stepped between the two readings of the clock, so they must match exactly. A
  // restart would show as zero instead of the time walked so far.
  const float walked = a.StateTime();
  a.Play("Walk");
  EXPECT_EQ(a.StateTime(), walked) << "no restart";

  // The conductor's end of path plays "Idle" every physics step and turns himself by code.
  for (int i = 0; i < 5; ++i) {
    a.Play("Idle");
    conductor.transform().SetLocalEulerAngles({0, -90, 0});
    Frames(1);
  }
  // Five steps of 0.1 s add up to 0.5 s only if the first Play started the state and the four
  // later ones left its clock alone. Restarting on each call would leave it at 0.1 s.
  EXPECT_NEAR(a.StateTime(), 0.5f, 1e-4) << "played every step, started once";
  EXPECT_NEAR(Signed(conductor.transform().LocalEulerAngles().y), -90, 1e-3) << "the clips move only the body";
  EXPECT_NEAR(body.transform().LocalPosition().y, 1, 1e-4) << "idle stands the body back at its rest pose";
  EXPECT_NEAR(Signed(body.transform().LocalEulerAngles().z), 0, 1e-3);

  // The capture starts here, so the count covers just the two calls below. An unknown name leaves
  // the current state running.
  LogCapture log;
  a.Play("Dance");
  a.Play("Dance");
  EXPECT_EQ(a.CurrentState(), "Idle");
  EXPECT_EQ(log.CountContaining("no state \"Dance\""), 1) << "logged once, naming the object";
  EXPECT_TRUE(log.Contains("Conductor"));
}

// The wipers' reset: switched off, the sweep stops and the rotation code sets afterwards stays.
TEST_F(Animators, AStateWithoutAClipLeavesCodeSetTransformsAlone) {
  GameObject& wiper = world.CreateGameObject("Wiper");
  auto& a = wiper.AddComponent<Animator>();
  a.parameters = {{"WipperOn", false}};
  AnimClip sweep;
  sweep.preset = ClipPreset::WiperSweep;
  sweep.angle = 80;
  sweep.seconds = 1;
  a.states = {{"Off", {}}, {"On", sweep}};
  // Two opposite conditions on one bool make it a switch: true leads from "Off" to "On", false
  // leads back. No third transition is needed.
  a.transitions = {{"Off", "On", {When("WipperOn")}}, {"On", "Off", {When("WipperOn", false)}}};

  a.SetBool("WipperOn", true);
  Frames(5);
  // A wiper sweep goes out and back within its period. With 1 s and 80 degrees it stands at 80
  // after five frames and at 0 again after ten.
  EXPECT_NEAR(wiper.transform().LocalEulerAngles().z, 80, 1e-3) << "out at half the period";
  Frames(5);
  EXPECT_NEAR(Signed(wiper.transform().LocalEulerAngles().z), 0, 1e-3) << "and back";
  Frames(3);
  EXPECT_EQ(a.CurrentState(), "On") << "it loops";
  // Three frames into the second sweep the blade is clearly away from rest. Without this check the
  // zero expected at the end could pass even if the blade had never moved.
  const float swept = wiper.transform().LocalEulerAngles().z;
  EXPECT_GT(swept, 10);

  a.SetBool("WipperOn", false);
  // The state is still "On" when this is written, since the transition is taken in the next step.
  // The zero survives only if that step switches to "Off" before it poses anything, and if "Off",
  // having no clip, writes nothing afterwards.
  wiper.transform().SetLocalEulerAngles({0, 0, 0});  // ResetWippersRotation, in the same frame
  Frames(5);
  EXPECT_EQ(a.CurrentState(), "Off");
  EXPECT_EQ(wiper.transform().LocalEulerAngles(), glm::vec3(0));
}

// Differs from the state without a clip: here the state keeps its clip, but once 0.5 s have passed
// the animator stops writing. Six frames reach 60 degrees, and the 10 set by code afterwards must
// outlast three more frames in the same state.
TEST_F(Animators, AnEndedClipHoldsItsPoseWithoutWritingItAgain) {
  GameObject& hatch = world.CreateGameObject("Hatch");
  auto& a = hatch.AddComponent<Animator>();
  AnimClip lift;
  lift.preset = ClipPreset::HatchLift;
  lift.angle = 60;
  lift.seconds = 0.5f;
  a.states = {{"Open", lift}};
  Frames(6);
  EXPECT_NEAR(hatch.transform().LocalEulerAngles().x, 60, 1e-3);
  hatch.transform().SetLocalEulerAngles({10, 0, 0});
  Frames(3);
  EXPECT_NEAR(hatch.transform().LocalEulerAngles().x, 10, 1e-3);
}

TEST_F(Animators, KeyframedTracksAndATransitionTakenWhenTheClipEnds) {
  GameObject& go = world.CreateGameObject("Sign");
  auto& a = go.AddComponent<Animator>();
  AnimTrack grow;
  grow.property = AnimProperty::Scale;
  grow.keys = {{1, {2, 2, 2}}, {0, {1, 1, 1}}};  // out of order on purpose: keys are sorted
  AnimTrack lift;
  lift.property = AnimProperty::Position;
  lift.keys = {{0, {0, 0, 0}}, {0.5f, {0, 3, 0}}};
  AnimClip pop;
  pop.tracks = {grow, lift};
  a.states = {{"Pop", pop}, {"Rest", {}}};
  // A transition with no conditions waits for the clip to end instead of firing at once: the state
  // is still "Pop" after 0.5 s and has become "Rest" by 1.1 s, the longer track ending at 1 s.
  a.transitions = {{"Pop", "Rest", {}}};

  Frames(5);
  // Half way between the keys 1 at 0 s and 2 at 1 s the scale is 1.5. The position track has its
  // last key at 0.5 s and must stay at 3 from there while the scale goes on.
  EXPECT_NEAR(go.transform().LocalScale().x, 1.5f, 1e-4);
  EXPECT_NEAR(go.transform().LocalPosition().y, 3, 1e-4) << "a shorter track holds its last key";
  EXPECT_EQ(a.CurrentState(), "Pop");
  Frames(6);
  EXPECT_EQ(a.CurrentState(), "Rest");
  // Compared exactly: the last key has to be written before the state is left, because "Rest" has
  // no clip and would otherwise keep whatever scale the frame before had reached.
  EXPECT_EQ(go.transform().LocalScale(), glm::vec3(2));
}

TEST_F(Animators, ADisabledAnimatorStandsStill) {
  GameObject& go = world.CreateGameObject("Door");
  Animator& door = Door(go);
  door.SetBool("OpenDoor", true);
  Frames(2);
  const float y = go.transform().LocalEulerAngles().y;
  door.SetEnabled(false);
  Frames(5);
  // Two frames have left the door part of the way open, so any pose written while the animator is
  // disabled would change this angle.
  EXPECT_EQ(go.transform().LocalEulerAngles().y, y);
  // Switches the two conditions round: the component is enabled again but its object is inactive,
  // so each is shown to stop the animation by itself.
  go.SetActive(false);
  door.SetEnabled(true);
  Frames(5);
  EXPECT_EQ(go.transform().LocalEulerAngles().y, y) << "nor on an inactive object";
  go.SetActive(true);
  // Ten frames are the whole one-second swing, enough to finish it on top of the 0.2 s already
  // run.
  Frames(10);
  EXPECT_NEAR(Signed(go.transform().LocalEulerAngles().y), -90, 1e-3);
}

TEST_F(Animators, UnknownParametersAreLoggedOnceAndReadFalse) {
  GameObject& go = world.CreateGameObject("Pedestrian");
  auto& a = go.AddComponent<Animator>();
  LogCapture log;
  for (int i = 0; i < 3; ++i) a.SetBool("Walk", true);
  EXPECT_FALSE(a.GetBool("Walk"));
  // Three writes and one read of the same missing name share a single message. Setting it doesn't
  // declare it either, or the read above would return true.
  EXPECT_EQ(log.CountContaining("Animator on Pedestrian: no parameter \"Walk\""), 1);
  EXPECT_EQ(a.CurrentState(), "") << "no states";
  Frames(2);
}

// Adds the test scenes to the fixture. The base SetUp has to run as well, since it registers the
// types the scene files name.
struct AuthoredAnimators : Animators {
  void SetUp() override {
    Animators::SetUp();
    world.SetContentRoot(BUSWAY_TEST_DATA);
  }
};

TEST_F(AuthoredAnimators, ControllersAndParametersLoadFromSceneFilesAndReadBackAsFields) {
  LogCapture log;
  ASSERT_TRUE(world.LoadSceneNow("bus_rig"));
  Animator* door = world.Find("Door")->GetComponent<Animator>();
  Animator* wiper = world.Find("Wiper")->GetComponent<Animator>();
  ASSERT_TRUE(door && wiper);
  // Counted before any frame is stepped, which matters: the first run checks the controllers'
  // names and adds four more errors, for the 5 expected at the end.
  EXPECT_EQ(world.AuthoringErrors(), 1) << "only the undeclared parameter; bad names are found on the first run";
  EXPECT_TRUE(log.Contains("Broken .Nope: unknown field of Animator"));
  Animator* hatch = world.Find("Hatch")->GetComponent<Animator>();
  EXPECT_TRUE(hatch->GetBool("BaggageClose")) << "a parameter set by its own name in the file";

  door->SetBool("OpenDoor", true);
  wiper->SetBool("WipperOn", true);
  Frames(5);
  EXPECT_EQ(door->CurrentState(), "Open");
  EXPECT_NEAR(wiper->gameObject().transform().LocalEulerAngles().z, 85, 1e-3) << "the sweep starts from its rest pose";

  // What the inspector and the scripts read: the declared "parameters" field.
  const TypeInfo* type = TypeRegistry::Get().Find("Animator");
  ASSERT_NE(type, nullptr);
  const FieldInfo* field = type->FindField("parameters");
  ASSERT_NE(field, nullptr);
  // The field's functions work on the owner pointer that toOwner gives, not on the component
  // pointer itself. The list comes out in the order of declaration, with the values as they stand
  // now.
  const Json params = field->write(type->toOwner(door), SaveContext{});
  EXPECT_EQ(params, Json::parse(R"([{"name":"OpenDoor","value":true},{"name":"CloseDoor","value":false}])"));
  // ...and set: the inspector writes the field back through its reader.
  LoadContext ctx;
  // Sets both values in one go, OpenDoor off and CloseDoor on, so a single frame is enough to take
  // the door to "Close".
  field->read(type->toOwner(door), Json::parse(R"([{"name":"OpenDoor","value":false},{"name":"CloseDoor","value":true}])"), ctx);
  EXPECT_TRUE(door->GetBool("CloseDoor"));
  Frames(1);
  EXPECT_EQ(door->CurrentState(), "Close");

  // The scripts' field access: each parameter reads and writes as a bool field of its name.
  FieldValue value;
  std::string error;
  ASSERT_TRUE(ReadFieldOf(door->gameObject(), "Animator", "CloseDoor", value, error)) << error;
  EXPECT_EQ(value.value, Json(true));
  EXPECT_EQ(value.typeName, "bool");
  // Parameters belong to the one animator, not to the type: the door doesn't have the wiper's.
  EXPECT_FALSE(ReadFieldOf(door->gameObject(), "Animator", "WipperOn", value, error));
  EXPECT_NE(error.find("CloseDoor"), std::string::npos) << "the error lists the fields there are: " << error;
  // AllFields is asked for this particular wiper, as fields named after parameters differ between
  // animators. Reading false through one has the same effect as SetBool.
  for (const FieldInfo& f : type->AllFields(type->toOwner(wiper)))
    if (f.name == "WipperOn") f.read(type->toOwner(wiper), false, ctx);
  Frames(1);
  EXPECT_EQ(wiper->CurrentState(), "Off");

  // The broken controller: every bad name is an authoring error naming the object.
  const int before = world.AuthoringErrors();
  Animator* broken = world.Find("Broken")->GetComponent<Animator>();
  EXPECT_EQ(broken->CurrentState(), "A") << "a missing default falls back to the first state";
  EXPECT_EQ(world.AuthoringErrors(), before) << "already counted on its first run";
  EXPECT_TRUE(log.Contains("Animator on Broken: default state \"Nowhere\" does not exist"));
  EXPECT_TRUE(log.Contains("Animator on Broken: state \"A\": no child \"Lid\" to animate"));
  EXPECT_TRUE(log.Contains("Animator on Broken: transition \"A\" -> \"B\" names no such state"));
  EXPECT_TRUE(log.Contains("Animator on Broken: transition to \"A\": no parameter \"Stop\""));
  // One unknown field at load, then a missing default state, a missing child, a transition to a
  // missing state and a missing parameter make five.
  EXPECT_EQ(world.AuthoringErrors(), 5);
}

// Instantiate copies the controller and the parameters as they stand.
TEST_F(AuthoredAnimators, ACopyTakesTheControllerAndItsParameters) {
  LogCapture log;  // the broken controller in the same file
  ASSERT_TRUE(world.LoadSceneNow("bus_rig"));
  GameObject* door = world.Find("Door");
  door->GetComponent<Animator>()->SetBool("OpenDoor", true);
  // Taken after loading and compared before the first step, so that neither the load's own error
  // nor those found on the first run are blamed on the copy.
  const int errors = world.AuthoringErrors();
  GameObject* copy = world.Instantiate(*door);
  Animator* a = copy->GetComponent<Animator>();
  EXPECT_TRUE(a->GetBool("OpenDoor"));
  EXPECT_EQ(world.AuthoringErrors(), errors) << "the parameters copy through both their field forms";
  Frames(11);
  EXPECT_EQ(a->CurrentState(), "Open");
  EXPECT_NEAR(Signed(copy->transform().LocalEulerAngles().y), -90, 1e-3);
}

// Walkers far from the focus (the player's bus) are posed one frame in eight, each on a turn of
// its own; near ones every frame, and with no focus every one. Their clocks run every frame.
TEST_F(Animators, FarAnimatorsArePosedOneFrameInEightNearOnesEveryFrame) {
  GameObject& bus = world.CreateGameObject("Bus");
  struct Walker {
    GameObject* body;
    Animator* anim;
  };
  // Builds a walker whose animator poses a child, so the changes counted on the body are the
  // clip's alone and not those of placing the walker.
  auto walker = [&](const char* name, glm::vec3 at) {
    GameObject& go = world.CreateGameObject(name);
    go.transform().SetPosition(at);
    GameObject& body = world.CreateGameObject("Body", &go);
    auto& a = go.AddComponent<Animator>();
    AnimClip walk;
    walk.preset = ClipPreset::Walk;
    walk.target = "Body";
    walk.offset = {0, 0.1f, 0};
    walk.angle = 5;
    walk.seconds = 1;
    a.states = {{"Walk", walk}};  // a walk loops
    return Walker{&body, &a};
  };
  const Walker near = walker("Near", {10, 0, 0}), far = walker("Far", {0, 0, 200});
  auto moves = [](const Walker& w) { return w.body->transform().LocalChanges(); };
  Frames(2, 0.02);
  world.AddSystem<AnimatorSystem>().SetFocus(&bus);
  const uint32_t near0 = moves(near), far0 = moves(far);
  const float clock0 = far.anim->StateTime();
  // Sixteen frames are two full rounds of eight, so the far walker gets exactly two turns wherever
  // its own turn falls. Each pose writes a position and a rotation: 32 changes for the near one, 4
  // for the far one.
  Frames(16, 0.02);
  EXPECT_EQ(moves(near) - near0, 2u * 16) << "a position and a rotation every frame";
  EXPECT_EQ(moves(far) - far0, 2u * 2) << "posed on two frames of the sixteen";
  EXPECT_NEAR(far.anim->StateTime() - clock0, 16 * 0.02f, 1e-4) << "its clock ran every frame";

  world.AddSystem<AnimatorSystem>().SetFocus(nullptr);
  const uint32_t far1 = moves(far);
  // Four frames are fewer than a round of eight: a walker still held to its turns would be posed
  // once at most, giving 2 changes, not 8.
  Frames(4, 0.02);
  EXPECT_EQ(moves(far) - far1, 2u * 4) << "no focus: every frame";
}

}  // namespace
