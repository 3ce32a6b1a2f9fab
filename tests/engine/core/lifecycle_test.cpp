// The component lifecycle: call order, Start timing, activation, destruction and null references.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "probe.h"

using namespace engine;
using busway_test::CountOf;
using busway_test::IndexOf;
using busway_test::Probe;
using busway_test::Trace;

namespace {

// Drives a World frame by frame with Step and reads back what its components did, mostly from the
// trace that Probe writes. Positions in the trace show order, and counts show how often a callback
// ran. Each test gets its own World, but the trace is shared by the whole program, so SetUp
// empties it and some tests empty it again just before the frame they look at. The last test works
// without the fixture because it creates and destroys worlds itself.
class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    busway_test::RegisterProbes();
    Trace().clear();
  }
  World world;
};

// The label is set only after AddComponent returns. On an active object, Awake and the first
// OnEnable have already been traced under the default "p" by then; on an inactive one they come
// later and carry the label.
Probe& AddProbe(GameObject& go, const std::string& label) {
  auto& p = go.AddComponent<Probe>();
  p.Label = label;
  return p;
}

TEST_F(Lifecycle, SceneLoadWakesEveryoneBeforeAnyStartInExecutionThenFileOrder) {
  world.RegisterScene("S", [](World& w) {
    auto& a = w.CreateGameObject("A");
    a.AddComponent<Probe>().Label = "a";
    // The early probe sits on a child and is added second, so neither its place in the tree nor
    // its position can explain why it starts first.
    auto& b = w.CreateGameObject("B", &a);
    b.AddComponent<busway_test::EarlyProbe>().Label = "early";
    w.CreateGameObject("C").AddComponent<Probe>().Label = "c";
  });
  ASSERT_TRUE(world.LoadSceneNow("S"));
  // Labels are set after AddComponent, so creation traces read "p."; only order matters here.
  Trace().clear();
  world.Step(0.016);
  // Guards the indexing below, since a shorter trace would be read past its end.
  ASSERT_GE(Trace().size(), 3u);
  EXPECT_EQ(Trace()[0], "early.Start");
  EXPECT_EQ(Trace()[1], "a.Start");
  EXPECT_EQ(Trace()[2], "c.Start");
}

TEST_F(Lifecycle, AwakeOnEnableOrderFollowsExecutionOrderOnSceneLoad) {
  world.SetContentRoot(BUSWAY_TEST_DATA);
  ASSERT_TRUE(world.LoadSceneNow("order"));
  // order.json lists a Probe "first", then an EarlyProbe "second".
  const std::vector<std::string> expected = {"second.Awake", "second.OnEnable", "first.Awake", "first.OnEnable"};
  ASSERT_GE(Trace().size(), 4u);
  // Awake and OnEnable run as a pair for each component: "second" has finished both before "first"
  // gets its Awake.
  EXPECT_EQ(std::vector<std::string>(Trace().begin(), Trace().begin() + 4), expected);
  EXPECT_EQ(CountOf("first.Start"), 0);
  world.Step(0.016);
  EXPECT_LT(IndexOf("second.Start"), IndexOf("first.Start"));
  // All the Starts come before any Update, even the Update of the component that runs earliest.
  EXPECT_LT(IndexOf("first.Start"), IndexOf("second.Update"));
}

TEST_F(Lifecycle, FramePhasesRunInContractOrder) {
  auto& go = world.CreateGameObject("A");
  auto& p = AddProbe(go, "a");
  p.Invoke("inv", [] { Trace().push_back("invoke"); }, 0);
  // The body runs up to its first wait inside this call, so "routine" is already due in the first
  // frame. The lambda captures nothing because it is gone after this statement, while the routine
  // lives on.
  p.StartCoroutine([]() -> Routine {
    co_await NextFrame{};
    Trace().push_back("routine");
  }());
  Trace().clear();
  world.Step(0.02);  // exactly one fixed step, skipped: nothing runs before its Start
  const std::vector<std::string> expected = {"a.Start", "a.Update", "invoke", "routine", "a.LateUpdate"};
  EXPECT_EQ(Trace(), expected);
  Trace().clear();
  world.Step(0.02);
  // Nothing starts a second time, the invoke and the routine are used up, and the fixed step now
  // comes ahead of Update.
  const std::vector<std::string> second = {"a.FixedUpdate", "a.Update", "a.LateUpdate"};
  EXPECT_EQ(Trace(), second);
}

TEST_F(Lifecycle, StartWaitsUntilTheComponentIsEnabledOnAnActiveObject) {
  auto& go = world.CreateGameObject("A");
  // Switched off before the probe is added, so that Awake has to wait.
  go.SetActive(false);
  auto& p = AddProbe(go, "a");
  world.Step(0.016);
  EXPECT_EQ(CountOf("a.Awake"), 0) << "an inactive object is not awake";
  go.SetActive(true);
  // Awake runs inside SetActive itself, without a frame in between.
  EXPECT_EQ(CountOf("a.Awake"), 1);
  EXPECT_EQ(CountOf("a.Start"), 0) << "Start comes in the next frame's start phase";
  p.SetEnabled(false);
  world.Step(0.016);
  EXPECT_EQ(CountOf("a.Start"), 0);
  p.SetEnabled(true);
  world.Step(0.016);
  // A second frame shows that Start is not repeated.
  world.Step(0.016);
  EXPECT_EQ(CountOf("a.Start"), 1);
  // Once for the activation and once for switching the component back on.
  EXPECT_EQ(CountOf("a.OnEnable"), 2);
  EXPECT_EQ(CountOf("a.OnDisable"), 1);
}

TEST_F(Lifecycle, DeactivatingAParentDisablesChildrenAndStopsUpdates) {
  auto& parent = world.CreateGameObject("P");
  auto& child = world.CreateGameObject("C", &parent);
  AddProbe(child, "c");
  world.Step(0.016);
  parent.SetActive(false);
  EXPECT_FALSE(child.activeInHierarchy());
  EXPECT_TRUE(child.activeSelf());
  EXPECT_EQ(CountOf("c.OnDisable"), 1);
  // Taken after the parent is switched off, so any later Update would raise the count.
  const int updates = CountOf("c.Update");
  world.Step(0.016);
  EXPECT_EQ(CountOf("c.Update"), updates);
  parent.SetActive(true);
  // The first OnEnable and the only Awake were traced as "p", before the label was set. Under "c"
  // there is just the one from reactivation, and no Awake.
  EXPECT_EQ(CountOf("c.OnEnable"), 1) << "enabled again on reactivation";
  EXPECT_EQ(CountOf("c.Awake"), 0) << "but never awoken twice";
}

TEST_F(Lifecycle, DestroyIsDeferredToTheEndOfTheFrameAndRefsGoNull) {
  auto& go = world.CreateGameObject("A");
  auto& p = AddProbe(go, "a");
  Ref<GameObject> goRef(go);
  Ref<Probe> probeRef(p);
  world.Step(0.016);
  // Called between frames, so the object still lives through the whole of the next Step.
  world.Destroy(&go);
  EXPECT_TRUE(goRef) << "still there until the frame ends";
  world.Step(0.016);
  EXPECT_FALSE(goRef);
  EXPECT_FALSE(probeRef);
  EXPECT_EQ(world.Find("A"), nullptr);
  EXPECT_LT(IndexOf("a.OnDisable"), IndexOf("a.OnDestroy"));
  EXPECT_EQ(CountOf("a.OnDestroy"), 1);
}

TEST_F(Lifecycle, DestroyWithDelayUsesScaledTime) {
  auto& go = world.CreateGameObject("A");
  Ref<GameObject> ref(go);
  // 20 steps of 0.02 make 0.4 s, short of the delay; 6 more make 0.52 s, one step past it, which
  // leaves room for rounding in the sum.
  world.Destroy(&go, 0.5);
  for (int i = 0; i < 20; ++i) world.Step(0.02);  // 0.4 s
  EXPECT_TRUE(ref);
  for (int i = 0; i < 6; ++i) world.Step(0.02);
  EXPECT_FALSE(ref);
}

// The two counters stand on either side of the call that throws, so the gap between them tells how
// many updates were cut short.
class UsesNullRef : public Component {
 public:
  Ref<GameObject> Target;
  int after = 0;
  int updates = 0;
  void Update() override {
    ++updates;
    Target->SetActive(false);  // throws: the target is gone
    ++after;
  }
};

TEST_F(Lifecycle, CallingThroughANullRefLogsAndTheFrameGoesOn) {
  LogCapture log;
  auto& a = world.CreateGameObject("A");
  auto& user = a.AddComponent<UsesNullRef>();
  auto& victim = world.CreateGameObject("Victim");
  user.Target = &victim;
  auto& other = AddProbe(world.CreateGameObject("B"), "b");
  (void)other;
  // Queued before the first frame: that Update still reaches the victim, and the second one finds
  // the reference null.
  world.Destroy(&victim);
  world.Step(0.016);
  world.Step(0.016);
  EXPECT_EQ(user.updates, 2);
  EXPECT_EQ(user.after, 1) << "the target lived until the end of the first frame";
  EXPECT_GE(CountOf("b.Update"), 2) << "other components still update";
  EXPECT_TRUE(log.Contains(LogLevel::Error, "NullReferenceException in Update of UsesNullRef on A"));
}

TEST_F(Lifecycle, FindByNameTagAndPathSeesOnlyWhatAPlayerWouldSee) {
  auto& canvas = world.CreateGameObject("Canvas");
  auto& dash = world.CreateGameObject("Dashboard", &canvas);
  auto& horn = world.CreateGameObject("Horn_Btn", &dash);
  horn.SetTag("Horn");
  EXPECT_EQ(world.Find("Canvas/Dashboard/Horn_Btn"), &horn);
  // A bare name is found at any depth, not just among the roots.
  EXPECT_EQ(world.Find("Horn_Btn"), &horn);
  EXPECT_EQ(world.FindWithTag("Horn"), &horn);
  // Only the parent is switched off; the button's own flag stays on, so the lookups must go by the
  // whole chain.
  dash.SetActive(false);
  EXPECT_EQ(world.Find("Canvas/Dashboard/Horn_Btn"), nullptr);
  EXPECT_EQ(world.FindWithTag("Horn"), nullptr);
  EXPECT_EQ(world.FindPath("Canvas/Dashboard/Horn_Btn"), &horn) << "the path lookup includes inactive objects";
  // The path is relative to the canvas and leaves out its name; like FindPath, it still sees
  // inactive objects.
  EXPECT_EQ(canvas.FindChild("Dashboard/Horn_Btn"), &horn);
  EXPECT_EQ(horn.Path(), "Canvas/Dashboard/Horn_Btn");
}

TEST_F(Lifecycle, ObjectsMarkedToSurviveOutliveASceneLoad) {
  world.RegisterScene("One", [](World& w) { w.CreateGameObject("Scenery"); });
  world.RegisterScene("Two", [](World& w) { w.CreateGameObject("Other"); });
  ASSERT_TRUE(world.LoadSceneNow("One"));
  // Created while "One" is active, so without the mark below it would go away with that scene.
  auto& keeper = world.CreateGameObject("Keeper");
  AddProbe(keeper, "k");
  world.DontDestroyOnLoad(keeper);
  ASSERT_TRUE(world.LoadScene("Two"));
  EXPECT_EQ(world.ActiveSceneName(), "One") << "a load by name happens at the end of the frame";
  world.Step(0.016);
  EXPECT_EQ(world.ActiveSceneName(), "Two");
  EXPECT_NE(world.Find("Keeper"), nullptr);
  EXPECT_EQ(world.Find("Scenery"), nullptr);
  EXPECT_NE(world.Find("Other"), nullptr);
  EXPECT_EQ(CountOf("k.OnDestroy"), 0);
  // An unknown name is refused at once and not left for the end of the frame.
  EXPECT_FALSE(world.LoadScene("Missing"));
}

}  // namespace

namespace {

// Covers the loss of the oldest world, then of an older one again, then of the last. Only the last
// may leave Current empty.
TEST(WorldCurrent, IsTheNewestLiveWorldWhateverOrderWorldsDieIn) {
  auto a = std::make_unique<World>();
  EXPECT_EQ(World::Current(), a.get());
  auto b = std::make_unique<World>();  // replacing a world makes the new one first
  // The world that dies here is not the current one, so its destructor must leave Current alone.
  a.reset();
  EXPECT_EQ(World::Current(), b.get());
  auto c = std::make_unique<World>();
  b.reset();
  EXPECT_EQ(World::Current(), c.get());
  c.reset();
  EXPECT_EQ(World::Current(), nullptr);
}

}  // namespace
