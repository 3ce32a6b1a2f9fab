// A small gameplay scene built in code: the manager, a dashboard, a bus with its rig, one stop and
// its walkers, and a stand-in level controller that records each objective report. One fixed
// step per frame, so times read as the game's own.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/minimap/minimap.h"
#include "engine/ui/widgets.h"
#include "engine/vehicle/vehicle_camera.h"
#include "engine/vehicle/vehicle_controller.h"
#include "game/boot.h"
#include "game/core/game_manager.h"
#include "game/bus/bus_handler.h"
#include "game/stops/conductor_ai.h"
#include "game/gameplay/gameplay_manager.h"
#include "game/cab/gameplay_ui_handler.h"
#include "game/cab/passengers_list_ui_handler.h"
#include "game/stops/passengers_trigger_handler.h"
#include "game/stops/single_passenger_ai.h"
#include "game/world/start_cam_follow.h"

namespace stop_test {

using engine::GameObject;
using game::PassengerPoints;

// The fixture builds a stop scene in code and steps it by hand, so a test can follow a stop from
// parking to the objective report. SetUp boots an empty world. The test then calls Build, SpawnBus
// and Park in that order, runs time forward with Frames or the RunUntil helpers, and reads the
// outcome through the small state queries and the fake level. Call Build once per test, because
// the wheel and walker lists are only appended to.
inline constexpr double kDt = 0.02;  // one physics step a frame

// Stands in for the level controller: counts reports and what the scene looked like at each.
class FakeLevel : public game::ILevelController {
 public:
  // Optional; runs inside the report, after the count has gone up, so it sees the scene at that
  // very moment.
  std::function<void()> onReport;
  int reports = 0;
  bool paused = false;
  std::vector<double> reportTimes;

  void OnLevelCheck(int) override {
    ++reports;
    if (onReport) onReport();
  }
  void SetTimerPaused(bool p) override { paused = p; }
};

struct StopOptions {
  PassengerPoints kind = PassengerPoints::isPassengerPick;
  int walkers = 3;
  int pointsPerWalker = 3;  // the length of each walker's Points
  bool stayLevel = false;   // the walkers' isStayLevel
  bool seatsAboard = false;  // riders start on board (stay and drop stops): walkers inactive, seats shown
};

class StopTest : public ::testing::Test {
 protected:
  // Process-wide state is reset before the world exists and again after it is gone, so one test's
  // manager settings don't reach the next.
  void SetUp() override {
    game::ResetProcessState();
    world_ = std::make_unique<engine::World>();
    game::BootOptions boot;  // code scenes only: no content, and no data folder touched
    boot.services = false;
    ASSERT_TRUE(game::BootWorld(*world_, boot));
    // The manager finds the fake through this callback, which points into the fixture and so must
    // not be used after the test ends.
    game::GameManager::SetLevelControllerLocator([this] { return &level; });
    game::GameManager::Instance().Objectives = 3;
  }
  void TearDown() override {
    // The world is destroyed here and not left to the member destructors: level is declared after
    // world_ and would be destroyed before it, while scene objects could still reach it.
    world_.reset();
    game::ResetProcessState();
  }

  engine::World& world() { return *world_; }

  // Builds the scene: bus at the origin facing +Z with its doors on +X, the stop beside it.
  void Build(const StopOptions& o = {}) {
    // Stored before the load, because MakeStop reads the options while the scene is being built.
    options = o;
    world().RegisterScene("Stop", [this](engine::World& w) { Make(w); });
    ASSERT_TRUE(world().LoadSceneNow("Stop"));
    Frames(1);
  }

  GameObject& Make(const std::string& name, glm::vec3 pos, GameObject* parent) {
    GameObject& go = world().CreateGameObject(name, parent);
    go.transform().SetPosition(pos);
    return go;
  }
  // Makes one child per point under a group at the origin and returns them in walking order. For
  // example, "In" gives In_0 at x 2.5 outside the door, then In_1 at 1.6 and In_2 at 0.5 inside
  // the bus.
  std::vector<engine::Ref<GameObject>> Path(const std::string& name, GameObject& parent,
                                            const std::vector<glm::vec3>& points) {
    GameObject& group = Make(name, {0, 0, 0}, &parent);
    std::vector<engine::Ref<GameObject>> out;
    for (size_t i = 0; i < points.size(); ++i) out.push_back(&Make(name + "_" + std::to_string(i), points[i], &group));
    return out;
  }
  engine::Button& AddButton(const std::string& name, GameObject* parent) {
    GameObject& go = world().CreateGameObject(name, parent);
    return go.AddComponent<engine::Button>();
  }

  void Make(engine::World& w) {
    GameObject& managerGo = w.CreateGameObject("GamePlayManager");
    manager = &managerGo.AddComponent<game::GamePlayManager>();
    GameObject& camGo = w.CreateGameObject("Main Camera");
    manager->Vehicle_Camera = &camGo.AddComponent<engine::VehicleCamera>();
    manager->Cam_Pivot = &w.CreateGameObject("Cam_Pivot", &camGo);
    manager->PCam_Pos = {6, 3, 2};
    manager->PCam_Rot = {10, -90, 0};

    GameObject& canvas = w.CreateGameObject("Canvas");
    GameObject& controls = w.CreateGameObject("Controls", &canvas);
    manager->GPButtons = {&controls};
    GameObject& mapFrame = w.CreateGameObject("MiniMapFrame", &canvas);
    mapFrame.AddComponent<engine::Image>();
    GameObject& mapLayer = w.CreateGameObject("MiniMapMarkers", &canvas);
    manager->MiniMapObjects = {&mapFrame, &mapLayer};
    GameObject& panel = w.CreateGameObject("ObjectivePanel", &canvas);
    panel.SetActive(false);
    list = &panel.AddComponent<game::PassengersListUIHandler>();
    list->Accept_Btn = &AddButton("Accept_Btn", &panel);
    for (int i = 0; i < 3; ++i) list->TickImages.push_back(&w.CreateGameObject("Tick_" + std::to_string(i), &panel));
    manager->ObjectivePanel = &panel;
    GameObject& textBg = w.CreateGameObject("GamePlay_TextBG", &canvas);
    textBg.SetActive(false);
    manager->GamePlay_TextBG = &textBg;
    manager->GamePlay_TextMessage = &w.CreateGameObject("Message", &textBg).AddComponent<engine::Text>();

    GameObject& dashGo = w.CreateGameObject("Dashboard", &canvas);
    dash = &dashGo.AddComponent<game::GamePlayUIHandler>();
    dash->Camera_Btn = &AddButton("Camera_Btn", &dashGo);
    dash->StartOrKillEngine_Btn = &AddButton("StartOrKillEngine_Btn", &dashGo);
    dash->StartOrKillEngine_Btn->gameObject().SetActive(false);
    dash->BackMirror_Btn = &AddButton("BackMirror_Btn", &dashGo);
    dash->BusDoorsMenu_Btn = &AddButton("BusDoorsMenu_Btn", &dashGo);
    GameObject& doorsMenu = w.CreateGameObject("BusDoorsMenu", &dashGo);
    dash->BusDoorsMenu = &doorsMenu;
    // Both door buttons get the same children, a label and a lamp that starts green. Comparing the
    // slot's address picks the name that belongs to it.
    for (auto* slot : {&dash->FrontDoors_Btn, &dash->Baggage_Btn}) {
      engine::Button& b = AddButton(slot == &dash->FrontDoors_Btn ? "FrontDoors_Btn" : "Baggage_Btn", &doorsMenu);
      w.CreateGameObject("Label", &b.gameObject());
      w.CreateGameObject("Lamp", &b.gameObject()).AddComponent<engine::Image>().color = {0, 1, 0, 1};
      *slot = &b;
    }

    MakeBus(w);
    MakeStop(w);
  }

  // The bus and its groups stand at the origin, so each position here also reads as an offset from
  // the bus.
  void MakeBus(engine::World& w) {
    GameObject& busGo = w.CreateGameObject("Bus");
    bus = &busGo.AddComponent<engine::VehicleController>();
    bus->engineRunning = true;
    rig = &busGo.AddComponent<game::BusHandler>();
    for (const char* tag : game::PassengersTriggerHandler::kWheelTags) {
      // The tag's letters choose the corner: F as the first puts the wheel at z 3.7, otherwise
      // -3.7, and L as the second puts it at x -1.1, otherwise 1.1.
      GameObject& wheel = Make(std::string("Wheel_") + tag, {tag[1] == 'L' ? -1.1f : 1.1f, 0.5f,
                                                            tag[0] == 'F' ? 3.7f : -3.7f}, &busGo);
      wheel.SetTag(tag);
      wheels.push_back(&wheel);
    }
    GameObject& door = Make("Door", {1.25f, 1, 2}, &busGo);
    // DoorOpen and DoorClosing read these two flags, so the names must match.
    door.AddComponent<engine::Animator>().parameters = {{"OpenDoor", false}, {"CloseDoor", false}};
    rig->BusDoors = {&door};
    rig->Bus_Exterior = &Make("Exterior", {0, 0, 0}, &busGo);
    GameObject& interior = Make("Interior", {0, 0, 0}, &busGo);
    interior.SetActive(false);
    rig->Bus_Interior = &interior;
    GameObject& seats = Make("Seats", {0, 0, 0}, &busGo);
    for (int i = 0; i < 6; ++i) {
      GameObject& seat = Make("Seat_" + std::to_string(i), {0, 1, float(-i)}, &seats);
      // Seats start hidden, and SeatsShown counts those that have been switched on.
      seat.SetActive(false);
      rig->Passengers_InBus.push_back(&seat);
    }
    rig->Speed_Text = &Make("Speed", {0, 2, 5}, &busGo).AddComponent<engine::TextMesh>();
    rig->In_Points = Path("In", busGo, {{2.5f, 0, 2}, {1.6f, 0, 2}, {0.5f, 0, 2}});
    // The ways out run from inside the door to x 4, beside the bus; the ways in run the other way.
    rig->Out_Points = Path("Out", busGo, {{0.5f, 0, 2}, {1.6f, 0, 2}, {4, 0, 2}});
    rig->StayOut_Points = Path("StayOut", busGo, {{0.5f, 0, 2}, {1.6f, 0, 2}, {4, 0, 2}});
    rig->StayIn_Points = Path("StayIn", busGo, {{4, 0, 2}, {1.6f, 0, 2}, {0.5f, 0, 2}});
    rig->Conductor_Points = Path("ConductorPath", busGo, {{0.3f, 0, 3}, {0.6f, 0, 2.5f}});
    rig->Conductor_Pos = &Make("Conductor_Pos", {-0.5f, 0, 4}, &busGo);
    GameObject& conductorGo = Make("Conductor", {-0.5f, 0, 4}, &busGo);
    conductor = &conductorGo.AddComponent<game::ConductorAI>();
    // Two empty slots, as many as the conductor's path has points.
    conductor->Points.resize(2);
    conductor->SetEnabled(false);
    rig->Conductor_AI = &conductorGo;
    GameObject& stopCam = Make("PassengerCamera", {0, 0, 0}, &busGo);
    stopCam.SetActive(false);
    rig->PassengerCamera = &stopCam;
  }

  // The stop has no collider here: wheels are reported to it by Park, so no bus has to be driven
  // in.
  void MakeStop(engine::World&) {
    GameObject& stopGo = Make("Stop", {5, 0, 0}, nullptr);
    stop = &stopGo.AddComponent<game::PassengersTriggerHandler>();
    stop->currentPassengerPoint = options.kind;
    Make("CamPoints", {0, 10, 0}, &stopGo);
    Make("CamFinal", {2, 4, 0}, &stopGo);
    Make("Shelter", {1, 0, 0}, &stopGo);
    stopGo.AddComponent<engine::MiniMapItem>();
    GameObject& group = Make("Passengers", {0, 0, 0}, nullptr);
    for (int i = 0; i < options.walkers; ++i) {
      GameObject& go = Make("Passenger_" + std::to_string(i), {5, 0, 1.0f + i}, &group);
      auto& ai = go.AddComponent<game::SinglePassengerAI>();
      // Only the number of slots is set; the points themselves stay empty at this stage.
      ai.Points.resize(size_t(options.pointsPerWalker));
      ai.isStayLevel = options.stayLevel;
      if (options.seatsAboard) {
        go.SetActive(false);
        (options.kind == PassengerPoints::isPassengerStay ? ai.StayOut_Bus : ai.Out_Bus) = true;
      } else {
        // Walkers who wait at the stop stay visible, but their component is off until something
        // enables it.
        ai.In_Bus = true;
        ai.SetEnabled(false);
      }
      walkers.push_back(&ai);
      stop->Passengers.push_back(&go);
    }
  }

  // The bus is handed over as the level controller does at the spawn.
  void SpawnBus() {
    manager->CurrentPlayerBus = bus;
    // One call for each rider already aboard, and none when the walkers wait outside.
    if (options.seatsAboard)
      for (int i = 0; i < options.walkers; ++i) rig->ShowPassengerInBus();
  }

  // All four wheels into the box, now; returns the time of the park.
  double Park() {
    // Calls the handler directly without stepping the world, so all four wheels enter at the same
    // game time, the one returned.
    for (GameObject* w : wheels) stop->WheelEntered(*w);
    return world().time().time;
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) world().Step(kDt);
  }
  void RunUntil(double t) {
    // The small tolerance absorbs rounding in the summed steps; without it, a time a hair below t
    // would cost an extra step. The guard ends the loop if time stops advancing.
    for (int guard = 0; world().time().time + 1e-9 < t && guard < 1000000; ++guard) world().Step(kDt);
  }
  // Frames until `done` holds, at most `seconds` of game time; false if it never did.
  bool RunUntilTrue(const std::function<bool()>& done, double seconds) {
    const double end = world().time().time + seconds;
    // The condition is tested before the first step, so one that already holds returns true
    // without moving time.
    while (!done()) {
      if (world().time().time > end) return false;
      world().Step(kDt);
    }
    return true;
  }

  // An empty reference counts as inactive, and a hidden parent makes its children inactive too.
  bool Active(const engine::Ref<GameObject>& go) const { return go && go->activeInHierarchy(); }
  bool DoorOpen() const { return rig->BusDoors[0]->GetComponent<engine::Animator>()->GetBool("OpenDoor"); }
  bool DoorClosing() const { return rig->BusDoors[0]->GetComponent<engine::Animator>()->GetBool("CloseDoor"); }
  bool StopCameraOn() const { return Active(rig->PassengerCamera); }
  bool DrivingCameraOn() const { return manager->Vehicle_Camera->gameObject().activeInHierarchy(); }
  bool ControlsShown() const { return Active(manager->GPButtons[0]); }
  bool MiniMapShown() const {
    // The two parts are hidden in different ways: the frame by its Image being disabled, the
    // marker layer by its object being inactive. Both must be on.
    return manager->MiniMapObjects[0]->GetComponent<engine::Image>()->enabled() && Active(manager->MiniMapObjects[1]);
  }
  int SeatsShown() const {
    int n = 0;
    // Looks at each seat's own switch, so a hidden parent would not change the count.
    for (const auto& s : rig->Passengers_InBus) n += s->activeSelf() ? 1 : 0;
    return n;
  }

  std::unique_ptr<engine::World> world_;
  StopOptions options;
  FakeLevel level;
  // This pointer and those below it refer to objects the world owns; they are set during Build and
  // are no longer valid once TearDown destroys the world.
  game::GamePlayManager* manager = nullptr;
  game::GamePlayUIHandler* dash = nullptr;
  game::PassengersListUIHandler* list = nullptr;
  engine::VehicleController* bus = nullptr;
  game::BusHandler* rig = nullptr;
  game::ConductorAI* conductor = nullptr;
  game::PassengersTriggerHandler* stop = nullptr;
  std::vector<GameObject*> wheels;
  std::vector<game::SinglePassengerAI*> walkers;
};

}  // namespace stop_test
