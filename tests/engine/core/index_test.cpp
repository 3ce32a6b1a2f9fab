// The per-type and per-tag indexes: always what a walk of the tree would find, whatever the
// world went through; derived types and interfaces; the order lookups give.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>

#include "engine/core/log.h"
#include "probe.h"

using namespace engine;

namespace {

// Compares the world's indexed lookups with a second answer worked out by walking the object tree.
// ExpectIndexMatchesTree does this for several types and tags, and the random test calls it after
// every change it makes. Those comparisons use sets, so they say nothing about order; the smaller
// tests compare vectors and pin the order. Destruction is deferred to the end of a frame, which is
// why tests call Step before they expect something to be gone.
class Steerable {  // an interface a component may implement
 public:
  virtual ~Steerable() = default;
};

class Base : public Component {};
// With two polymorphic bases, the Steerable part lies at a different address from the Component
// part. A lookup by interface therefore has to hand out a properly converted pointer, not the
// component's address.
class Derived : public Base, public Steerable {
 public:
  void Update() override {}
};
// Shares nothing with Base except Component, so a lookup that mixes up types shows at once.
class Other : public Component {};

// What the tree holds, found the slow way: the reference the index must match.
template <class T>
std::set<T*> ByWalk(const World& world, bool includeInactive) {
  std::set<T*> out;
  world.ForEachObject([&](GameObject& g) {
    // The dynamic_cast also works when T is an interface such as Steerable, which does not derive
    // from Component.
    for (const auto& c : g.components())
      if (auto* t = dynamic_cast<T*>(c.get())) out.insert(t);
  }, includeInactive);
  return out;
}

// Being enabled here takes two things: the walk leaves out inactive objects, and the filter then
// drops components whose own switch is off.
template <class T>
std::set<T*> EnabledByWalk(const World& world) {
  std::set<T*> out;
  for (T* t : ByWalk<T>(world, false))
    if (dynamic_cast<Component*>(t)->enabled()) out.insert(t);
  return out;
}

// Inactive objects are left out, because the tag lookup it is compared with does not return them.
std::set<GameObject*> TaggedByWalk(const World& world, const std::string& tag) {
  std::set<GameObject*> out;
  world.ForEachObject([&](GameObject& g) {
    if (g.tag() == tag) out.insert(&g);
  }, false);
  return out;
}

// A set would hide repeats, so the sizes are compared first: a list of a, a, b gives 2 against 3
// and fails.
template <class T>
std::set<T*> AsSet(const std::vector<T*>& v) {
  std::set<T*> s(v.begin(), v.end());
  EXPECT_EQ(s.size(), v.size()) << "an index listed something twice";
  return s;
}

// Asks for some types with inactive objects and some without, so both forms of the query are held
// against the walk.
void ExpectIndexMatchesTree(const World& world, const std::string& when) {
  SCOPED_TRACE(when);
  EXPECT_EQ(AsSet(world.FindObjectsOfType<Base>()), ByWalk<Base>(world, false));
  EXPECT_EQ(AsSet(world.FindObjectsOfType<Base>(true)), ByWalk<Base>(world, true));
  EXPECT_EQ(AsSet(world.FindObjectsOfType<Derived>()), ByWalk<Derived>(world, false));
  EXPECT_EQ(AsSet(world.FindObjectsOfType<Steerable>()), ByWalk<Steerable>(world, false));
  EXPECT_EQ(AsSet(world.FindObjectsOfType<Other>(true)), ByWalk<Other>(world, true));
  EXPECT_EQ(AsSet(world.EnabledComponents<Base>()), EnabledByWalk<Base>(world));
  EXPECT_EQ(AsSet(world.EnabledComponents<Other>()), EnabledByWalk<Other>(world));
  for (const std::string tag : {"Red", "Blue", "Untagged"})
    EXPECT_EQ(AsSet(world.FindGameObjectsWithTag(tag)), TaggedByWalk(world, tag)) << tag;
}

// Mutates the world from inside its own frame, the way game code does: once per onUpdate set.
class Mutator : public Component {
 public:
  std::function<void()> onUpdate;
  void Update() override {
    // The slot is emptied before the call, so the function may set a new onUpdate while it runs
    // without destroying itself, and the new one waits for the next Update.
    if (auto fn = std::exchange(onUpdate, nullptr)) fn();
  }
};

class Index : public ::testing::Test {
 protected:
  World world;
};

// Each round makes one random change and then compares every lookup, so a failure points at the
// step that caused it.
TEST_F(Index, MatchesATreeWalkThroughRandomAttachDetachEnableActivateDestroyAndRetag) {
  // A fixed seed repeats the same sequence on each run with a given standard library, so a failing
  // step number can be reached again.
  std::mt19937 rng(7);
  // Gives 0 to n - 1, so n must be at least 1; pick(2) serves as a coin toss.
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  // Holds Refs because many of these objects are destroyed along the way; a dead one gives null
  // and stays in the list.
  std::vector<Ref<GameObject>> objects;
  // Gives up after eight dead picks and returns null, so callers have to cope with null even when
  // the list is not empty.
  auto anyObject = [&]() -> GameObject* {
    for (int tries = 0; tries < 8 && !objects.empty(); ++tries)
      if (GameObject* g = objects[size_t(pick(int(objects.size())))].Get()) return g;
    return nullptr;
  };
  auto& driverObject = world.CreateGameObject("Driver");
  auto& driver = driverObject.AddComponent<Mutator>();
  world.DontDestroyOnLoad(driverObject);  // it outlives the scene unload below
  world.RegisterScene("Next", [](World& w) { w.CreateGameObject("Fresh").AddComponent<Derived>(); });
  for (int step = 0; step < 600; ++step) {
    GameObject* g = anyObject();
    switch (pick(11)) {
      case 0:
      // Two times out of three the new object goes under g; when g is null it becomes a root
      // either way.
      case 1: objects.emplace_back(&world.CreateGameObject("O", pick(3) ? g : nullptr)); break;
      case 2:
        if (g) pick(2) ? (void)g->AddComponent<Derived>() : (void)g->AddComponent<Other>();
        break;
      case 3:
        if (g) g->AddComponent<Base>();
        break;
      case 4:
        if (g && !g->components().empty()) g->components()[size_t(pick(int(g->components().size())))]->SetEnabled(pick(2));
        break;
      case 5:
        if (g) g->SetActive(!g->activeSelf());
        break;
      case 6:
        if (g) g->SetTag(pick(2) ? "Red" : "Blue");
        break;
      case 7:
        if (g && !g->components().empty()) world.Destroy(g->components().front().get());
        break;
      case 8:
        if (g) world.Destroy(g);
        break;
      case 9:  // destroy and add from inside the Update pass
        // The target is held as a Ref because the function runs only in a later Step, and the
        // object may be gone by then. Setting this again before that Step replaces the earlier
        // function.
        driver.onUpdate = [&, target = Ref<GameObject>(g)] {
          if (GameObject* t = target.Get()) {
            world.Destroy(t);
            // Still valid after Destroy, which only queues the object. The index has to cope with
            // a component that joins an object already on its way out.
            t->AddComponent<Derived>();
          }
        };
        break;
      case 10:
        // Only a root is made persistent, and only one time in four, so that plenty of objects are
        // left for the scene unload.
        if (g && pick(4) == 0 && !g->parent()) world.DontDestroyOnLoad(*g);
        else if (g) g->SetParent(pick(2) ? anyObject() : nullptr);
        break;
    }
    // Stepping every third round leaves queued destructions pending for a while, so the index is
    // also checked between the request and the removal.
    if (step % 3 == 0) world.Step(0.02);
    if (step == 300) {
      world.LoadSceneNow("Next");  // unloads what is not persistent
      ExpectIndexMatchesTree(world, "after a scene unload");
    }
    ExpectIndexMatchesTree(world, "step " + std::to_string(step));
    // Stops at the first mismatch, since the following steps would mostly report the same one
    // again.
    if (HasFailure()) return;
  }
}

TEST_F(Index, FindsDerivedTypesAndInterfacesWhateverOrderTypesAndQueriesAppearIn) {
  // Asked before any Derived exists, and again while none is left: the query still learns of it.
  EXPECT_TRUE(world.FindObjectsOfType<Steerable>().empty());
  auto& a = world.CreateGameObject("A");
  auto& d1 = a.AddComponent<Derived>();
  EXPECT_EQ(world.FindObjectsOfType<Steerable>(), (std::vector<Steerable*>{&d1}));
  EXPECT_EQ(world.FindObjectsOfType<Base>(), (std::vector<Base*>{&d1}));
  // Destroys only the component, so its object can take a new Derived below.
  world.Destroy(&d1);
  world.Step(0.02);
  EXPECT_TRUE(world.FindObjectsOfType<Base>().empty());
  EXPECT_EQ(world.FindObjectOfType<Other>(), nullptr);  // a new query while Derived's list is empty
  auto& d2 = a.AddComponent<Derived>();
  auto& b = world.CreateGameObject("B").AddComponent<Base>();
  EXPECT_EQ(world.FindObjectsOfType<Base>(), (std::vector<Base*>{&d2, &b})) << "one attach order over both types";
  EXPECT_EQ(world.FindObjectOfType<Base>(), &d2);
}

TEST_F(Index, LookupsGiveTheActiveSceneFirstInAttachOrderAndLeaveOutScenesStillBeingBuilt) {
  auto& keeper = world.CreateGameObject("Keeper");
  keeper.SetTag("Red");
  auto& kept = keeper.AddComponent<Other>();
  world.DontDestroyOnLoad(keeper);
  auto& first = world.CreateGameObject("First");
  first.SetTag("Red");
  auto& o1 = first.AddComponent<Other>();
  auto& second = world.CreateGameObject("Second");
  second.SetTag("Red");
  auto& o2 = second.AddComponent<Other>();
  // The first component attached comes last here, because its object was made persistent and the
  // active scene goes first.
  EXPECT_EQ(world.FindObjectsOfType<Other>(), (std::vector<Other*>{&o1, &o2, &kept}));
  EXPECT_EQ(world.FindGameObjectsWithTag("Red"), (std::vector<GameObject*>{&first, &second, &keeper}));
  EXPECT_EQ(world.FindWithTag("Red"), &first);

  // A scene still being built (an asynchronous load held back) is not looked into.
  busway_test::RegisterProbes();
  world.SetContentRoot(BUSWAY_TEST_DATA);
  auto op = world.LoadSceneAsync("order");
  op->allowSceneActivation = false;
  // Several frames pass while activation is held back, so the load gets as far as it can without
  // it.
  for (int i = 0; i < 4; ++i) world.Step(0.02);
  // Without this the empty result below could just mean that nothing had been loaded yet.
  ASSERT_FLOAT_EQ(op->progress(), 0.9f);
  EXPECT_TRUE(world.FindObjectsOfType<busway_test::Probe>(true).empty());
  op->allowSceneActivation = true;
  world.Step(0.02);
  // The scene holds one Probe and one EarlyProbe, and the second counts because it derives from
  // Probe.
  EXPECT_EQ(world.FindObjectsOfType<busway_test::Probe>().size(), 2u);
  EXPECT_EQ(world.FindObjectsOfType<Other>(), (std::vector<Other*>{&kept})) << "the old scene is gone";
}

TEST_F(Index, ComponentsOfAnObjectBeingDestroyedAreNotFoundFromItsOwnOnDestroy) {
  // Static because the member functions of a local class cannot use the enclosing function's
  // ordinary local variables.
  static std::vector<Other*> seen, onObject;
  struct Asks : Component {
    void OnDestroy() override {
      seen = world().FindObjectsOfType<Other>();
      onObject = gameObject().GetComponents<Other>();
    }
  };
  auto& go = world.CreateGameObject("Doomed");
  go.AddComponent<Asks>();
  go.AddComponent<Other>();
  auto& survivor = world.CreateGameObject("Survivor").AddComponent<Other>();
  world.Destroy(&go);
  world.Step(0.02);
  // This also proves that OnDestroy ran: otherwise the list would be empty, and the check on
  // onObject would pass for nothing.
  EXPECT_EQ(seen, (std::vector<Other*>{&survivor}));
  EXPECT_TRUE(onObject.empty()) << "GetComponents skips what is queued for destruction, as GetComponent does";
}

TEST_F(Index, AWalkMayDisableDestroyAndAddWithoutSkippingOrRepeatingAnyone) {
  std::vector<Other*> made;
  for (int i = 0; i < 40; ++i) made.push_back(&world.CreateGameObject("O").AddComponent<Other>());
  std::vector<Other*> visited;
  world.ForEachEnabled<Other>([&](Other& o) {
    visited.push_back(&o);
    if (&o == made[0]) {
      // Turns off 29 of the 40, all of them still ahead of the walk, so none of these may be
      // visited.
      for (int i = 1; i < 30; ++i) made[size_t(i)]->SetEnabled(false);  // enough holes to want compacting
      world.CreateGameObject("Late").AddComponent<Other>();
    }
  });
  // The walk gives made[0] and the ten from 30 to 39. The late one is missing although it was
  // added before the walk ended.
  EXPECT_EQ(visited, (std::vector<Other*>{made[0], made[30], made[31], made[32], made[33], made[34], made[35], made[36],
                                          made[37], made[38], made[39]}));
  // 40 less 29 leaves 11, and the late one makes 12.
  EXPECT_EQ(world.EnabledComponents<Other>().size(), 12u) << "the one added shows in the next walk";
  ExpectIndexMatchesTree(world, "after the walk");
}

class Unregistered1 : public Component {};
class Unregistered2 : public Component {};

// Both names are held by reference at the same time, so a buffer shared between types would make
// the first one read like the second.
TEST_F(Index, TypeNamesOfUnregisteredTypesStayTheirOwn) {
  auto& go = world.CreateGameObject("A");
  const std::string& one = go.AddComponent<Unregistered1>().TypeName();
  const std::string& two = go.AddComponent<Unregistered2>().TypeName();
  EXPECT_EQ(one, "Unregistered1");
  EXPECT_EQ(two, "Unregistered2");
}

}  // namespace
