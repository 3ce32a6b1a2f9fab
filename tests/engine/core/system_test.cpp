// World-owned systems: the named phases in frame order, scene notices, lifetime with the world.
#include <gtest/gtest.h>

#include "probe.h"

using namespace engine;
using busway_test::Probe;
using busway_test::Trace;

namespace {

// Registers for the phases it is given and traces each run as "<name>.<Phase>".
class TraceSystem : public System {
 public:
  // The optional counter goes up here and down in the destructor, so a test can tell whether the
  // system still exists without holding a pointer to it.
  TraceSystem(std::string name, std::vector<Phase> phases, int* alive = nullptr)
      : name_(std::move(name)), phases_(std::move(phases)), alive_(alive) {
    if (alive_) ++*alive_;
  }
  ~TraceSystem() override {
    if (alive_) --*alive_;
    Trace().push_back(name_ + ".destroyed");
  }
  std::string_view Name() const override { return name_; }
  // The constructor is given no world, so the phases wait in phases_ until this call, when world()
  // can be used to register them.
  void OnCreated() override {
    for (Phase p : phases_) world().RunIn(*this, p);
  }
  void Run(Phase phase, double) override { Trace().push_back(name_ + "." + PhaseName(phase)); }
  void OnSceneLoaded(Scene& s) override { Trace().push_back(name_ + ".loaded " + s.name()); }
  void OnSceneUnloading(Scene& s) override { Trace().push_back(name_ + ".unloading " + s.name()); }

 private:
  std::string name_;
  std::vector<Phase> phases_;
  int* alive_;
};

// Only one system is kept per type, so a second system in the same world needs a type of its own
// even though it behaves the same.
class Second : public TraceSystem {
 public:
  using TraceSystem::TraceSystem;
};

// This is exactly the reverse of the frame order, so a world that ran phases in the order of
// registration would fail the test.
const std::vector<Phase> kAll = {Phase::Render, Phase::Late,       Phase::Update,    Phase::AfterFixed,
                                 Phase::Fixed,  Phase::BeforeFixed, Phase::FrameStart};

class Systems : public ::testing::Test {
 protected:
  void SetUp() override {
    busway_test::RegisterProbes();
    Trace().clear();
  }
  World world;
};

TEST_F(Systems, PhasesRunInFrameOrderAroundTheComponentsWhateverOrderTheyWereRegisteredIn) {
  world.AddSystem<TraceSystem>("s", kAll);
  world.CreateGameObject("A").AddComponent<Probe>().Label = "a";
  world.Step(0.0);  // Start runs first
  Trace().clear();
  world.Step(0.02);  // one fixed step
  // Within a phase the components go first: a.Update precedes s.Update, and a.FixedUpdate precedes
  // s.Fixed.
  const std::vector<std::string> expected = {
      "s.FrameStart", "s.BeforeFixed", "a.FixedUpdate", "s.Fixed", "s.AfterFixed", "a.Update",
      "s.Update",     "a.LateUpdate",  "s.Late",        "s.Render"};
  EXPECT_EQ(Trace(), expected);
  Trace().clear();
  // With fixed steps of 0.02 s, 0.05 s holds two steps and leaves 0.01 s over. The fixed phases
  // repeat for each step, while Render runs once per frame.
  world.Step(0.05);  // two fixed steps, one leftover
  EXPECT_EQ(busway_test::CountOf("s.Fixed"), 2);
  EXPECT_EQ(busway_test::CountOf("s.AfterFixed"), 2);
  EXPECT_EQ(busway_test::CountOf("s.Render"), 1);
}

TEST_F(Systems, WithinAPhaseSystemsRunInRegistrationOrderAndOnePerTypeIsKept) {
  auto& first = world.AddSystem<TraceSystem>("first", std::vector<Phase>{Phase::Update});
  world.AddSystem<Second>("second", std::vector<Phase>{Phase::Update});
  // Adding the same type again returns the existing system and drops the new arguments, so the
  // empty phase list does not take "first" out of Update.
  EXPECT_EQ(&world.AddSystem<TraceSystem>("again", std::vector<Phase>{}), &first);
  EXPECT_EQ(world.GetSystem<TraceSystem>(), &first);
  world.RunIn(first, Phase::Update);  // a second registration is ignored
  Trace().clear();
  world.Step(0.016);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"first.Update", "second.Update"}));
  ASSERT_EQ(world.SystemsIn(Phase::Update).size(), 2u);
  EXPECT_EQ(world.SystemsIn(Phase::Update)[0], &first);
}

TEST_F(Systems, HearSceneLoadsAndUnloadsAndDieWithTheirWorldAfterItsObjects) {
  int alive = 0;
  {
    World w;
    // The phase list is empty, so the scene notices checked below must arrive without any phase
    // registration.
    w.AddSystem<TraceSystem>("s", std::vector<Phase>{}, &alive);
    w.RegisterScene("One", [](World& x) { x.CreateGameObject("A").AddComponent<Probe>().Label = "a"; });
    w.RegisterScene("Two", [](World&) {});
    ASSERT_TRUE(w.LoadSceneNow("One"));
    ASSERT_TRUE(w.LoadSceneNow("Two"));
    EXPECT_EQ(alive, 1);
    EXPECT_LT(busway_test::IndexOf("s.loaded One"), busway_test::IndexOf("s.unloading One"));
    // The unloading notice comes while the scene's objects still exist, and the next scene's
    // loaded notice comes only after they have been destroyed.
    EXPECT_LT(busway_test::IndexOf("s.unloading One"), busway_test::IndexOf("a.OnDestroy"));
    EXPECT_LT(busway_test::IndexOf("a.OnDestroy"), busway_test::IndexOf("s.loaded Two"));
    w.RegisterScene("Three", [](World& x) { x.CreateGameObject("B").AddComponent<Probe>().Label = "b"; });
    ASSERT_TRUE(w.LoadSceneNow("Three"));
    // Clearing here leaves only what the end of the world itself adds, namely b.OnDestroy followed
    // by s.destroyed.
    Trace().clear();
  }
  EXPECT_EQ(alive, 0);
  EXPECT_LT(busway_test::IndexOf("b.OnDestroy"), busway_test::IndexOf("s.destroyed"));
  World fresh;
  EXPECT_EQ(fresh.GetSystem<TraceSystem>(), nullptr) << "a new world starts with no systems";
}

TEST_F(Systems, ASystemAddedDuringAPassRunsFromTheNextPass) {
  struct Adder : System {
    std::string_view Name() const override { return "adder"; }
    void OnCreated() override { world().RunIn(*this, Phase::Update); }
    // This runs in every Update, but from the second pass on AddSystem finds the type already
    // present. That is why late.Update is counted once and not twice.
    void Run(Phase, double) override { world().AddSystem<TraceSystem>("late", std::vector<Phase>{Phase::Update}); }
  };
  world.AddSystem<Adder>();
  Trace().clear();
  world.Step(0.016);
  EXPECT_EQ(busway_test::CountOf("late.Update"), 0);
  world.Step(0.016);
  EXPECT_EQ(busway_test::CountOf("late.Update"), 1);
}

}  // namespace
