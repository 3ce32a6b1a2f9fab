// Triggers: enter and exit after the step, already inside at switch-on, silence when either side
// is switched off, distinct wheels against one wheel entering twice, destruction mid-dispatch,
// and the order events arrive in.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "physics_test_support.h"

using namespace engine;
using engine::test::PhysicsFixture;

namespace {

// Writes "<own object> enter|exit <other object>" for every trigger callback it hears.
class TriggerLog : public Component {
 public:
  static inline std::vector<std::string>* log = nullptr;
  std::function<void(Collider&, bool)> react;
  void OnTriggerEnter(Collider& other) override { Note(other, true); }
  void OnTriggerExit(Collider& other) override { Note(other, false); }

 private:
  void Note(Collider& other, bool enter) {
    if (log) log->push_back(gameObject().name() + (enter ? " enter " : " exit ") + other.gameObject().name());
    if (react) react(other, enter);
  }
};

// The park rule of a bus stop: wheel tags entering count up, leaving count down.
class WheelCounter : public Component {
 public:
  int wheels = 0;
  int most = 0;
  std::vector<std::string> tags;
  void OnTriggerEnter(Collider& other) override {
    if (!IsWheel(other)) return;
    most = std::max(most, ++wheels);
    tags.push_back(other.gameObject().tag());
  }
  void OnTriggerExit(Collider& other) override {
    if (IsWheel(other)) --wheels;
  }
  static bool IsWheel(const Collider& c) {
    const std::string& t = c.gameObject().tag();
    return t == "FL" || t == "FR" || t == "RL" || t == "RR";
  }
};

class Triggers : public PhysicsFixture {
 protected:
  void SetUp() override {
    PhysicsFixture::SetUp();
    TriggerLog::log = &log;
  }
  void TearDown() override { TriggerLog::log = nullptr; }

  // A floating kinematic box we move by hand.
  GameObject& Mover(const std::string& name, glm::vec3 at) {
    GameObject& g = Body(name, at);
    g.GetComponent<Rigidbody>()->isKinematic = true;
    g.AddComponent<TriggerLog>();
    return g;
  }

  std::vector<std::string> log;
};

TEST_F(Triggers, EnterAndExitReachBothSidesAfterTheStep) {
  GameObject& zone = Trigger("Zone", {0, 0, 0}, {4, 4, 4});
  zone.AddComponent<TriggerLog>();
  GameObject& box = Mover("Box", {-5, 0, 0});
  Steps(2);
  EXPECT_TRUE(log.empty());

  box.transform().SetPosition({0, 0, 0});
  Steps(1);  // the step that finds the overlap
  EXPECT_EQ(log, (std::vector<std::string>{"Zone enter Box", "Box enter Zone"}));
  Steps(5);
  EXPECT_EQ(log.size(), 2u) << "staying inside says nothing more";

  box.transform().SetPosition({5, 0, 0});
  log.clear();
  Steps(1);
  EXPECT_EQ(log, (std::vector<std::string>{"Zone exit Box", "Box exit Zone"}));
}

TEST_F(Triggers, ACollidingBodyFallingThroughATriggerIsSeenOnItsWay) {
  Ground();
  GameObject& zone = Trigger("Zone", {0, 3, 0}, {4, 2, 4});
  zone.AddComponent<TriggerLog>();
  GameObject& ball = Body("Ball", {0, 8, 0});
  Seconds(3);
  EXPECT_EQ(log, (std::vector<std::string>{"Zone enter Ball", "Zone exit Ball"}));
  EXPECT_NEAR(ball.transform().Position().y, 0.5f, 0.05f) << "a trigger pushes nothing";
}

TEST_F(Triggers, TriggersNeverPairWithStaticScenery) {
  Ground();
  GameObject& zone = Trigger("Zone", {0, 0, 0}, {10, 2, 10});  // half in the ground
  zone.AddComponent<TriggerLog>();
  Steps(3);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(PhysicsWorld::Of(world).stats().overlaps, 0);
}

// Switching on either side while they overlap is an enter at the next step; switching either off
// says nothing, and switching back on is a new enter.
class SwitchedSide : public Triggers, public ::testing::WithParamInterface<bool> {};

TEST_P(SwitchedSide, OnInsideIsAnEnterAndOffIsSilent) {
  GameObject& zone = Trigger("Zone", {0, 0, 0}, {4, 4, 4});
  zone.AddComponent<TriggerLog>();
  GameObject& box = Mover("Box", {0, 0, 0});
  GameObject& switched = GetParam() ? zone : box;
  switched.SetActive(false);
  Steps(2);
  EXPECT_TRUE(log.empty());

  switched.SetActive(true);
  Steps(1);
  EXPECT_EQ(log, (std::vector<std::string>{"Zone enter Box", "Box enter Zone"}));

  log.clear();
  switched.SetActive(false);
  Steps(3);
  EXPECT_TRUE(log.empty()) << "no exit for a side switched off";
  switched.SetActive(true);
  Steps(1);
  EXPECT_EQ(log, (std::vector<std::string>{"Zone enter Box", "Box enter Zone"}));

  log.clear();
  (GetParam() ? static_cast<Component&>(*zone.GetComponent<BoxCollider>())
              : static_cast<Component&>(*box.GetComponent<BoxCollider>())).SetEnabled(false);
  Steps(2);
  EXPECT_TRUE(log.empty()) << "disabling the collider alone is silent too";
}

INSTANTIATE_TEST_SUITE_P(Either, SwitchedSide, ::testing::Bool(),
                         [](const auto& info) { return info.param ? std::string("Trigger") : std::string("Other"); });

// A bus's four wheels as kinematic wheel spheres under one body.
struct Bus {
  GameObject* root;
  std::vector<GameObject*> wheels;  // FL, FR, RL, RR
};

Bus MakeBus(World& world, glm::vec3 at) {
  Bus bus;
  bus.root = &world.CreateGameObject("Bus");
  bus.root->transform().SetLocalPosition(at);
  auto& rb = bus.root->AddComponent<Rigidbody>();
  rb.isKinematic = true;
  rb.mass = 12000;
  auto& chassis = bus.root->AddComponent<BoxCollider>();
  chassis.center = {0, 1.9f, 0};
  chassis.size = {2.5f, 3, 11};
  const std::pair<const char*, glm::vec3> spots[] = {
      {"FL", {-1.1f, 0.5f, 3.7f}}, {"FR", {1.1f, 0.5f, 3.7f}}, {"RL", {-1.1f, 0.5f, -3.7f}}, {"RR", {1.1f, 0.5f, -3.7f}}};
  for (const auto& [tag, local] : spots) {
    GameObject& w = world.CreateGameObject(std::string("Wheel_") + tag, bus.root);
    w.SetTag(tag);
    w.transform().SetLocalPosition(local);
    w.AddComponent<WheelCollider>();
    bus.wheels.push_back(&w);
  }
  return bus;
}

TEST_F(Triggers, FourDistinctWheelsParkButOneWheelEnteringTwiceDoesNot) {
  GameObject& stop = Trigger("Stop", {0, 1.5f, 0}, {4, 3, 14});
  auto& counter = stop.AddComponent<WheelCounter>();
  Bus bus = MakeBus(world, {0, 0, -20});
  Steps(2);
  EXPECT_EQ(counter.wheels, 0);

  // Drive in slowly, front wheels first.
  for (int i = 0; i < 100 && counter.wheels < 4; ++i) {
    bus.root->transform().Translate({0, 0, 0.25f}, true);
    Steps(1);
    if (counter.wheels == 2) {
      EXPECT_EQ(counter.tags, (std::vector<std::string>{"FL", "FR"}));
    }
  }
  EXPECT_EQ(counter.wheels, 4);
  EXPECT_EQ(counter.tags, (std::vector<std::string>{"FL", "FR", "RL", "RR"}));

  // One wheel out and back in: the count falls and rises again, and it is the same wheel.
  bus.root->transform().SetPosition({0, 0, 0});
  Steps(1);
  GameObject& fl = *bus.wheels[0];
  const glm::vec3 home = fl.transform().LocalPosition();
  fl.transform().SetLocalPosition(home + glm::vec3(-3, 0, 0));
  Steps(1);
  EXPECT_EQ(counter.wheels, 3);
  fl.transform().SetLocalPosition(home);
  Steps(1);
  EXPECT_EQ(counter.wheels, 4);
  EXPECT_EQ(counter.tags.size(), 5u);
  EXPECT_EQ(counter.tags.back(), "FL") << "the same wheel entered twice";

  // A lone wheel entering twice never makes four.
  GameObject& other = Trigger("Other", {30, 1.5f, 0}, {4, 3, 14});
  auto& lone = other.AddComponent<WheelCounter>();
  GameObject& wanderer = *bus.wheels[3];
  const glm::vec3 rr = wanderer.transform().LocalPosition();
  for (int pass = 0; pass < 2; ++pass) {
    wanderer.transform().SetPosition({30, 0.5f, 0});
    Steps(1);
    wanderer.transform().SetLocalPosition(rr);
    Steps(1);
  }
  EXPECT_EQ(lone.tags, (std::vector<std::string>{"RR", "RR"}));
  EXPECT_EQ(lone.most, 1) << "two entries of one wheel are never two wheels";
  EXPECT_EQ(lone.wheels, 0);
}

TEST_F(Triggers, ThePairsOfOneStepArriveExitsFirstThenByTriggerThenByOtherCreationOrder) {
  GameObject& a = Trigger("A", {0, 0, 0}, {4, 4, 4});
  GameObject& b = Trigger("B", {0, 0, 0}, {4, 4, 4});
  a.AddComponent<TriggerLog>();
  b.AddComponent<TriggerLog>();
  GameObject& first = Mover("First", {20, 0, 0});
  GameObject& second = Mover("Second", {-20, 0, 0});
  GameObject& leaver = Mover("Leaver", {0, 0, 0});
  Steps(1);
  log.clear();
  second.transform().SetPosition({0, 0, 0});
  first.transform().SetPosition({0, 0, 0});
  leaver.transform().SetPosition({40, 0, 0});
  Steps(1);
  const std::vector<std::string> want = {
      "A exit Leaver",  "Leaver exit A",  "B exit Leaver",  "Leaver exit B",  // exits first
      "A enter First",  "First enter A",  "A enter Second", "Second enter A",
      "B enter First",  "First enter B",  "B enter Second", "Second enter B"};
  EXPECT_EQ(log, want);
}

TEST_F(Triggers, SwitchingOffOrDestroyingSidesDuringTheDispatchIsSafe) {
  GameObject& zone = Trigger("Zone", {0, 0, 0}, {4, 4, 4});
  auto& z = zone.AddComponent<TriggerLog>();
  GameObject& victim = Mover("Victim", {20, 0, 0});
  GameObject& doomed = Mover("Doomed", {20, 0, 0});
  GameObject& bystander = Mover("Bystander", {20, 0, 0});
  // On the first enter: the victim is switched off and the doomed one destroyed; their pending
  // events are dropped, the bystander's still arrive.
  z.react = [&](Collider& other, bool enter) {
    if (!enter || other.gameObject().name() != "Victim") return;
    victim.SetActive(false);
    world.Destroy(&doomed);
    doomed.SetActive(false);
  };
  Steps(1);
  for (GameObject* g : {&victim, &doomed, &bystander}) g->transform().SetPosition({0, 0, 0});
  Steps(1);
  EXPECT_EQ(log, (std::vector<std::string>{"Zone enter Victim", "Zone enter Bystander", "Bystander enter Zone"}));

  // The trigger destroying itself in its own callback: nothing after, no crash, no exit later.
  log.clear();
  z.react = [&](Collider&, bool) { world.Destroy(&zone); zone.SetActive(false); };
  victim.SetActive(true);
  Steps(1);
  EXPECT_EQ(log, (std::vector<std::string>{"Zone enter Victim"}));
  log.clear();
  Steps(3);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(world.FindPath("Zone"), nullptr);
}

TEST_F(Triggers, ATriggerRidingOnABodyMovesWithIt) {
  Bus bus = MakeBus(world, {0, 0, 0});
  GameObject& sensor = world.CreateGameObject("Sensor", bus.root);
  sensor.transform().SetLocalPosition({0, 1, 8});
  auto& box = sensor.AddComponent<BoxCollider>();
  box.isTrigger = true;
  box.size = {2, 2, 2};
  sensor.AddComponent<TriggerLog>();
  Mover("Post", {0, 1, 20}).GetComponent<TriggerLog>();
  Steps(1);
  EXPECT_TRUE(log.empty());
  for (int i = 0; i < 18; ++i) {  // the sensor's front reaches z = 18: short of the post
    bus.root->transform().Translate({0, 0, 0.5f}, true);
    Steps(1);
  }
  EXPECT_TRUE(log.empty());
  for (int i = 0; i < 4; ++i) {
    bus.root->transform().Translate({0, 0, 0.5f}, true);
    Steps(1);
  }
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "Sensor enter Post");
}

}  // namespace
