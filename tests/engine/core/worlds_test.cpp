// Worlds own their state: ids, clocks, the index and the context store die with their world, so
// two worlds one after the other share nothing; what a world's own frame reaches is its own.
#include <gtest/gtest.h>

#include "engine/core/context.h"
#include "engine/core/world.h"

using namespace engine;

namespace {

struct Settings {  // a facade's state, as engine modules keep theirs
  int quality = 1;
  bool quit = false;
};

class Ticker : public Component {
 public:
  int updates = 0;
  void Update() override {
    ++updates;
    ++Context<Settings>().quality;  // a facade used from inside a frame
  }
};

TEST(Worlds, OneAfterAnotherShareNothing) {
  Ref<GameObject> oldObject;
  ObjectId oldId;
  int routineSteps = 0;
  {
    World first;
    Context<Settings>().quality = 3;
    Context<Settings>().quit = true;
    auto& go = first.CreateGameObject("Bus");
    go.SetTag("Player");
    auto& t = go.AddComponent<Ticker>();
    t.Invoke("Later", [] { ADD_FAILURE() << "a call of a dead world ran"; }, 5);
    t.StartCoroutine([](int& steps) -> Routine {
      for (;;) {
        ++steps;
        co_await WaitForSeconds{1};
      }
    }(routineSteps));
    first.Step(0.5);
    oldObject = &go;
    oldId = go.Id();
  }
  EXPECT_FALSE(oldObject) << "a Ref into a dead world reads null";

  World second;
  const int stepsBefore = routineSteps;
  auto& go = second.CreateGameObject("Bus");
  EXPECT_EQ(go.Id().index, oldId.index) << "the new world's table starts afresh";
  EXPECT_NE(go.Id(), oldId) << "yet the old id names nothing in it";
  EXPECT_EQ(Object::Resolve(oldId), nullptr);
  EXPECT_EQ(Context<Settings>().quality, 1);
  EXPECT_FALSE(Context<Settings>().quit);
  EXPECT_EQ(second.FindWithTag("Player"), nullptr);
  EXPECT_EQ(second.time().frameCount, 0);
  for (int i = 0; i < 400; ++i) second.Step(1.0 / 60);
  EXPECT_EQ(routineSteps, stepsBefore) << "routines and calls died with their world";
}

TEST(Worlds, AWorldTakesOverWhatWasSetBeforeItAndTheResetPointClearsWhatNoWorldTook) {
  ResetProcessState();
  Context<Settings>().quality = 2;  // no world yet: a start-up setting
  {
    World world;
    EXPECT_EQ(Context<Settings>().quality, 2);
    EXPECT_TRUE(ProcessContext().Empty()) << "the world owns it now";
  }
  EXPECT_EQ(Context<Settings>().quality, 1) << "and it went with the world";
  Context<Settings>().quality = 9;
  ResetProcessState();
  World next;
  EXPECT_EQ(Context<Settings>().quality, 1);
}

TEST(Worlds, AWorldsFrameReachesItsOwnStateWhileANewerWorldLives) {
  World older;
  auto& ticker = older.CreateGameObject("T").AddComponent<Ticker>();
  World newer;  // Current() outside any frame
  older.Step(1.0 / 60);
  older.Step(1.0 / 60);
  ASSERT_EQ(ticker.updates, 2);
  EXPECT_EQ(older.context().Get<Settings>().quality, 3);
  EXPECT_EQ(newer.context().Get<Settings>().quality, 1);
  EXPECT_EQ(World::Current(), &newer);
  {
    World::CurrentScope scope(older);
    EXPECT_EQ(Context<Settings>().quality, 3);
  }
}

// Lookups remember where a type was found last, across every store and world: two worlds holding
// the same types in other orders must still each answer with their own.
TEST(Worlds, StoresAndSystemsInOtherOrdersEachAnswerWithTheirOwn) {
  struct A {
    int v = 0;
  };
  struct B {
    int v = 0;
  };
  World one, two;
  one.context().Get<A>().v = 1;
  one.context().Get<B>().v = 2;
  two.context().Get<B>().v = 20;
  two.context().Get<A>().v = 10;
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(one.context().Get<A>().v, 1);
    EXPECT_EQ(two.context().Get<A>().v, 10);
    EXPECT_EQ(two.context().Get<B>().v, 20);
    EXPECT_EQ(one.context().Get<B>().v, 2);
  }
  EXPECT_EQ(one.context().Find<Settings>(), nullptr) << "a type a store never held";
}

}  // namespace
