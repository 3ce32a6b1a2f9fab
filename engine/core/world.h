// The running engine: scenes, the frame loop, time, input, scheduled calls and routines.
//
// One frame, in this order (tests in tests/engine/core pin each step); [Phase] marks where the
// systems registered for that phase run (system.h), in registration order within a phase:
//   1. input            Input::BeginFrame applies the events queued since the last frame
//   2. [FrameStart]     real dt: mixer, ad network and analytics ticks, pointer dispatch
//   3. fixed steps      0..n steps of fixedDeltaTime in scaled time, each:
//                       [BeforeFixed], FixedUpdate, [Fixed] (physics step),
//                       [AfterFixed] (trigger and contact events, dispatched after the step)
//   4. Start            pending Starts, for components enabled on an active object; a scene
//                       just loaded takes no button press until this pass has run (the pointer
//                       of the frame it loads in pressed on the old scene's picture)
//   5. Update, then [Update] (the game boots: drawn poses, navigation, traffic, tweens, animators)
//   6. scheduled calls  Invoke/InvokeRepeating entries that are due, by due time then by order made
//   7. routines         each due routine resumed once, in start order
//   8. LateUpdate, then [Late]
//   9. [Render]         real dt
//  10. end of frame     objects destroyed this frame are freed (OnDestroy may destroy more: up to
//                       16 rounds, then logged); a requested scene switch happens
// Each pass walks a snapshot: what is added during a pass first runs on the next pass. A
// repeating call runs at most 1,000 times a frame (then logged, the rest wait).
//
// What a world owns, so that a fresh World is a fresh game:
//   - its objects' ids (object.h): a slot table per world; a Ref into a dead world reads null;
//   - its systems (system.h), destroyed after its scenes, newest first;
//   - its engine state (context.h): the application facade, preferences, data folder, audio
//     pause, quality level, ad network, analytics... taken over from the process at creation,
//     destroyed last; engine::ResetProcessState() is the one reset point of the rest;
//   - its index (component_index.h): per-type lists of components and per-tag lists of objects,
//     kept as they attach, detach, enable and disable. FindObjectsOfType, the tag lookups,
//     ForEachEnabled (the renderer, the minimap) read them, so no
//     lookup walks the tree and unloading a scene is linear in its size.
// Time: the headless loop steps a fixed dt; the window loop steps real time through FrameClock,
// which starts the frame after a scene load from the end of the load (no catch-up steps).
// A game sets a world up through one boot (game/boot.h).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/component_index.h"
#include "engine/core/context.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/system.h"
#include "engine/core/time.h"

namespace engine {

class SceneBuild;

// Seeded so a headless run replays the same game.
class Random {
 public:
  explicit Random(uint64_t seed = 1) : rng_(seed) {}
  void Seed(uint64_t seed) { rng_.seed(seed); }
  int Range(int minInclusive, int maxExclusive);     // max <= min gives min
  float Range(float minInclusive, float maxInclusive);
  float Value() { return Range(0.0f, 1.0f); }
  // Uniform over the ball of radius 1 (its inside and surface).
  glm::vec3 InsideUnitSphere();
  std::mt19937_64& Engine() { return rng_; }

 private:
  std::mt19937_64 rng_;
};

class AsyncOperation {
 public:
  float progress() const { return progress_; }
  bool isDone() const { return done_; }
  bool allowSceneActivation = true;

 private:
  friend class World;
  float progress_ = 0;
  bool done_ = false;
  int stage_ = 0;
  std::string sceneName_;
  std::unique_ptr<Scene> pending_;
  std::unique_ptr<SceneBuild> build_;
};

class World {
 public:
  using SceneBuilder = std::function<void(World&)>;
  // Sees a scene file's build for play after it is read and before anything is built, and may
  // ask it to leave out what this load will not use (see SceneBuild::BuildAsShell).
  using BuildPlanner = std::function<void(std::string_view scene, SceneBuild&)>;

  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The world engine facades act on: the one running a frame, loading a scene or being
  // destroyed, if any; else the newest one still alive.
  static World* Current();

  // This world's engine state (context.h): made with the world from what the process held,
  // destroyed with it after its scenes and systems.
  ContextStore& context() { return context_; }

  // While one lives, `world` is Current(): set-up code aimed at a world that is not the newest.
  class CurrentScope {
   public:
    explicit CurrentScope(World& world);
    ~CurrentScope();
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;
  };

  // ---- systems (system.h): owned by the world, one per type, destroyed with it after its
  // scenes (newest first), so components can still reach them in OnDestroy ----
  template <class T, class... Args>
  T& AddSystem(Args&&... args);
  template <class T>
  T* GetSystem() const {
    // Asked many times a frame (NavWorld::Of...): the few systems by their type's name first,
    // which is mostly the very same string, before the map that compares names letter by letter.
    const char* name = typeid(T).name();
    for (const auto& [n, s] : systemNames_)
      if (n == name) return static_cast<T*>(s);
    auto it = systemsByType_.find(std::type_index(typeid(T)));
    return it == systemsByType_.end() ? nullptr : static_cast<T*>(it->second);
  }
  // Runs `system` in `phase` from the next pass on; a system may run in several phases.
  void RunIn(System& system, Phase phase);
  // The systems of a phase, in the order they run.
  std::vector<const System*> SystemsIn(Phase phase) const;
  // Told the wall time of every system's Run (a benchmark's split of the frame); none by default,
  // and then nothing is timed.
  struct SystemTimer {
    virtual ~SystemTimer() = default;
    virtual void Ran(const System& system, Phase phase, double seconds) = 0;
  };
  void SetSystemTimer(SystemTimer* timer) { systemTimer_ = timer; }

  Time& time() { return time_; }
  // How far the clock has run into the next fixed step, 0..1: what render poses interpolate by.
  double FixedStepFraction() const {
    return time_.fixedDeltaTime > 0 ? std::clamp(fixedAccumulator_ / time_.fixedDeltaTime, 0.0, 1.0) : 0.0;
  }
  Input& input() { return input_; }
  Random& random() { return random_; }

  // ---- scenes ----
  void SetContentRoot(std::filesystem::path root) { contentRoot_ = std::move(root); }
  const std::filesystem::path& ContentRoot() const { return contentRoot_; }
  // A scene made by code, for tests and tools; it wins over a file of the same name.
  void RegisterScene(std::string name, SceneBuilder builder);
  void SetBuildPlanner(BuildPlanner planner) { buildPlanner_ = std::move(planner); }
  // Called as a built scene is about to wake (before any Awake), for a replay to note or set the
  // clock and the random state the scene starts from. Empty for none.
  using SceneWakeHook = std::function<void(Scene&)>;
  void SetSceneWakeHook(SceneWakeHook hook) { sceneWakeHook_ = std::move(hook); }
  // The clock as a scene sees it: the time record and how far into the next fixed step it is.
  struct ClockState {
    Time time;
    double fixedAccumulator = 0;
  };
  ClockState clockState() const { return {time_, fixedAccumulator_}; }
  void RestoreClockState(const ClockState& c) { time_ = c.time; fixedAccumulator_ = c.fixedAccumulator; }
  // A scene switch asked for this frame (LoadScene), done at its end.
  bool SceneSwitchPending() const { return pendingSceneSet_; }
  bool SceneExists(std::string_view name) const;
  // Replaces the active scene at the end of this frame. False (and logged) if there is no such scene.
  bool LoadScene(std::string_view name);
  // Replaces the active scene now; for start-up and tests, never from inside a callback.
  bool LoadSceneNow(std::string_view name);
  std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name);
  void ReloadActiveScene() { LoadScene(activeScene_->name()); }
  const std::string& ActiveSceneName() const { return activeScene_->name(); }
  Scene& ActiveScene() { return *activeScene_; }
  Scene& PersistentScene() { return persistent_; }
  void DontDestroyOnLoad(GameObject& root);
  // Scenes made active so far, and when the last of them finished loading (FrameClock starts
  // the next frame from there).
  uint64_t ScenesLoaded() const { return scenesLoaded_; }
  std::chrono::steady_clock::time_point LastLoadEnded() const { return lastLoadEnded_; }

  // ---- objects ----
  GameObject& CreateGameObject(std::string name, GameObject* parent = nullptr);
  // Copies a template or live object: components with their declared fields, and references that
  // point inside the copy re-pointed to the copy.
  GameObject* Instantiate(const GameObject& original, GameObject* parent = nullptr);
  GameObject* Instantiate(const GameObject& original, const glm::vec3& position, const glm::quat& rotation,
                          GameObject* parent = nullptr);
  void Destroy(GameObject* object, double delay = 0);
  void Destroy(Component* component, double delay = 0);

  // Active objects only, like a player would see them. A path with '/' is walked from a root.
  GameObject* Find(std::string_view nameOrPath) const;
  // Inactive objects too; the scripts' expect-active needs to see switched-off panels.
  GameObject* FindPath(std::string_view path, bool includeInactive = true) const;
  void ForEachObject(const std::function<void(GameObject&)>& fn, bool includeInactive = true) const;

  // ---- lookups read from the per-type and per-tag index (component_index.h), never a tree
  // walk. They see the active scene and the persistent root (not prefab templates, not a scene
  // still being built), the active scene first, each in the order things were attached. ----
  // Active objects with the tag.
  GameObject* FindWithTag(std::string_view tag) const;
  std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
  // Components that are a T (derived types and implementers of an interface T included), on
  // active objects unless includeInactive; queued for destruction ones are left out.
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
  // Counts attaches, detaches and enable changes of components and objects moved to another
  // parent: while it holds, ForEachEnabled visits the same components in the same order, and the
  // tree under an object holds the same components (while no transform moved either,
  // Transform::Clock, they stand where they stood).
  uint64_t StructureChanges() const { return index_.Changes() + reparents_; }
  // fn(T&) for each T that is enabled on an active object (it heard OnEnable and not yet
  // OnDisable): what the renderer draws, what physics steps, what triggers test. With several
  // concrete types under T, each type's components come in a block. fn may change the world
  // (what it removes is skipped, what it adds is first seen by the next walk) but must not
  // load a scene.
  template <class T, class Fn>
  void ForEachEnabled(Fn&& fn) const;
  template <class T>
  std::vector<T*> EnabledComponents() const;
  // fn(T&) for each T on an active object, switched on or not: FindObjectsOfType without a list.
  template <class T, class Fn>
  void ForEachOnActive(Fn&& fn) const;

  // ---- the loop ----
  void Step(double realDeltaSeconds);
  // Focus lost or regained; every active component hears OnApplicationPause.
  void SetApplicationPaused(bool paused);
  bool ApplicationPaused() const { return appPaused_; }

  // Runs one callback of a component: a null Ref or other error is logged with the object
  // and the callback's name, and the frame goes on.
  bool SafeCall(const Object* target, std::string_view callback, const std::function<void()>& fn);

  int AuthoringErrors() const { return authoringErrors_; }
  // Scene builds also report asset paths (sounds, textures, sprites) naming no file under the
  // content root: the validator's stricter reading.
  void SetCheckAssets(bool on) { checkAssets_ = on; }
  bool ChecksAssets() const { return checkAssets_; }
  void ReportAuthoringError(const std::string& message);

  // ---- engine-internal (component plumbing) ----
  SlotTable& Slots() { return slots_; }
  void AttachComponent(GameObject& go, Component& c);
  void ScheduleInvoke(Component& c, std::string name, std::function<void()> fn, double delay, double rate);
  void CancelInvokes(const Component& c, std::string_view name, bool all);
  bool HasInvoke(const Component& c, std::string_view name, bool any) const;
  RoutineId StartRoutine(Component& c, Routine routine);
  void StopRoutine(RoutineId id);
  void StopRoutinesOf(Component& c);
  void OnComponentEnabledChanged(Component& c);
  void OnActiveChanged(GameObject& go);
  void OnReparented(GameObject& go, Scene* newScene);
  void RetagObject(GameObject& go, std::string tag);
  // A component freed without DestroyNow (a broken invariant): leaves every list.
  void ForgetFreed(Component& c);
  void ForgetFreed(GameObject& go);
  // A prefab file under the content root, built once as a hidden template for Instantiate.
  GameObject* LoadTemplate(const std::string& contentPath);
  void ActivateScene(Scene& scene);  // wakes a fully built scene
  GameObject& CreateIn(Scene& scene, std::string name, GameObject* parent);
  std::filesystem::path SceneFile(std::string_view name) const;
  // Destroys every object of a scene (callbacks for what was awake), e.g. a cancelled asynchronous load.
  void DiscardScene(Scene& scene);

 private:
  struct Invocation {
    ObjectId target;
    std::string name;
    std::function<void()> fn;
    double due;
    double rate;
    uint64_t seq;
    bool cancelled = false;
  };
  struct RoutineEntry {
    RoutineId id;
    ObjectId owner;
    Routine::Handle handle;
    uint32_t epoch;  // the owner's routine epoch at the start; a later one means stopped
    bool finished = false;
  };
  struct ByOrder {  // execution order, then creation order
    bool operator()(const Component* a, const Component* b) const;
  };
  struct PendingDestroy {
    ObjectId target;
    double due;
  };

  void Wake(Component& c);
  void RecomputeActive(GameObject& go, bool parentActive);
  static void MarkActive(GameObject& g, bool parentActive, std::vector<GameObject*>& woke, std::vector<GameObject*>& slept);
  struct ActiveScratch {
    std::vector<GameObject*> woke, slept;
  };
  std::vector<ActiveScratch> activeScratch_;  // one pair of lists per nesting depth of RecomputeActive
  int activeDepth_ = 0;
  // Stops each component's routines and sends OnDisable to those that had OnEnable.
  void SendDisables(GameObject& go);
  void SetToldEnabled(Component& c, bool on);  // enabledCalled_ and the enabled index together
  bool InLiveScene(const GameObject& go) const { return go.scene_ == activeScene_.get() || go.scene_ == &persistent_; }
  // The walk behind the index lookups; fn returns false to stop.
  template <class T, class Fn>
  void WalkIndexed(bool enabledOnly, bool includeInactive, Fn&& fn) const;
  void CancelEntry(Invocation& inv);
  void CallLifecycle(Component& c, const char* name, void (Component::*fn)());
  template <uint32_t Component::*Slot>
  void RunList(const CallList<Slot>& list, const char* name, void (Component::*fn)());
  void RunStarts();
  void RunInvokes();
  void RunRoutines();
  bool StepHandle(Routine::Handle h, const Object* owner);
  void CollectRoutines();
  GameObject* CloneInto(const GameObject& original, GameObject* parent, const glm::vec3* position,
                        const glm::quat* rotation);
  void RetireActiveScene();
  void ActivateAsync(AsyncOperation& op);
  bool WaitDone(const detail::WaitState& w) const;
  void RunPhase(Phase phase, double dt);
  void TellSystemsLoaded(Scene& scene);
  void TellSystemsUnloading(Scene& scene);
  void AdoptSystem(std::type_index type, std::unique_ptr<System> system);
  void FreeDestroyed();
  void DestroyNow(GameObject& go);
  void DestroyComponentNow(Component& c);
  void ForgetComponent(Component& c);
  static void SetSceneOf(GameObject& go, Scene* scene);  // the object and its subtree
  void SwitchScene();
  void NoteLoadEnded();
  void AdvanceAsync();
  GameObject* FindIn(const Scene& s, std::string_view path, bool includeInactive) const;

  SlotTable slots_;  // first made, last gone: every object of this world has its id here
  ContextStore context_;
  Time time_;
  Input input_;
  std::vector<std::unique_ptr<System>> systems_;  // creation order
  std::map<std::type_index, System*> systemsByType_;
  std::vector<std::pair<const char*, System*>> systemNames_;  // systemsByType_ by name pointer
  std::vector<System*> phases_[kPhaseCount];
  std::vector<System*> phaseScratch_;
  SystemTimer* systemTimer_ = nullptr;
  uint64_t reparents_ = 0;
  Random random_;
  std::filesystem::path contentRoot_;
  std::map<std::string, SceneBuilder, std::less<>> codeScenes_;
  BuildPlanner buildPlanner_;
  SceneWakeHook sceneWakeHook_;

  std::unique_ptr<Scene> activeScene_;
  Scene* buildTarget_ = nullptr;  // new objects go here while a scene is being built
  Scene persistent_{"DontDestroyOnLoad", Scene::Kind::Persistent};
  Scene templates_{"Templates", Scene::Kind::Templates};
  std::string pendingScene_;
  bool pendingSceneSet_ = false;
  std::vector<std::shared_ptr<AsyncOperation>> asyncOps_;

  uint64_t nextSeq_ = 1;
  mutable ComponentIndex index_;  // lookups make their type queries on first use
  CallList<&Component::updateSlot_> updaters_;
  CallList<&Component::fixedSlot_> fixedUpdaters_;
  CallList<&Component::lateSlot_> lateUpdaters_;
  std::vector<ObjectId> pendingStarts_;  // ids: a component freed meanwhile is skipped
  std::vector<ObjectId> startQueue_;     // RunStarts' own lists, kept for their room
  std::vector<Component*> startBatch_;
  std::vector<Component*> scratch_;      // the snapshot a RunList pass walks
  std::vector<Invocation> invokes_;
  uint64_t invokeSeq_ = 1;
  size_t cancelledInvokes_ = 0;
  bool staleInvokes_ = false;  // some target was freed with calls pending
  std::vector<RoutineEntry> routines_;
  std::vector<Routine::Handle> deadRoutines_;  // CollectRoutines' scratch
  detail::RoutineClock routineClock_;  // what awaits read while this world resumes a routine
  RoutineId nextRoutine_ = 1;
  std::vector<PendingDestroy> destroyQueue_;
  std::map<std::string, GameObject*, std::less<>> templateCache_;
  double fixedAccumulator_ = 0;
  uint64_t scenesLoaded_ = 0;
  std::chrono::steady_clock::time_point lastLoadEnded_{};
  bool appPaused_ = false;
  int authoringErrors_ = 0;
  bool checkAssets_ = false;
};

template <class T, class... Args>
T& World::AddSystem(Args&&... args) {
  static_assert(std::is_base_of_v<System, T>, "a system derives from engine::System");
  if (T* existing = GetSystem<T>()) return *existing;
  auto system = std::make_unique<T>(std::forward<Args>(args)...);
  T& ref = *system;
  AdoptSystem(std::type_index(typeid(T)), std::move(system));
  return ref;
}

template <class T, class Fn>
void World::WalkIndexed(bool enabledOnly, bool includeInactive, Fn&& fn) const {
  const detail::TypeQuery& query = index_.QueryFor<T>();
  struct Walk {
    ComponentIndex& index;
    explicit Walk(ComponentIndex& i) : index(i) { ++index.walks; }
    ~Walk() { --index.walks; }
  } walk(index_);
  auto cast = [](Component* c) -> T* {
    if constexpr (std::is_base_of_v<Component, T>) return static_cast<T*>(c);
    else return dynamic_cast<T*>(c);
  };
  std::vector<ObjectId> persistent;  // after the active scene's
  const size_t buckets = query.buckets.size();
  for (size_t b = 0; b < buckets; ++b) {
    const detail::TypeBucket& bucket = *query.buckets[b];
    const std::vector<Component*>& items = enabledOnly ? bucket.enabled.Items() : bucket.all.Items();
    const size_t n = items.size();
    for (size_t i = 0; i < n; ++i) {
      Component* c = items[i];
      if (!c || c->destroyQueued_) continue;
      const GameObject& go = *c->owner_;
      if (go.destroyQueued_) continue;
      if (!enabledOnly && !(includeInactive ? InLiveScene(go) : go.activeInHierarchy_)) continue;
      if (go.scene_ == &persistent_) {
        persistent.push_back(c->Id());
        continue;
      }
      if (!fn(*cast(c))) return;
    }
  }
  for (const ObjectId& id : persistent) {
    auto* c = static_cast<Component*>(Object::Resolve(id));
    if (c && !c->destroyQueued_ && !fn(*cast(c))) return;
  }
}

template <class T>
std::vector<T*> World::FindObjectsOfType(bool includeInactive) const {
  std::vector<T*> out;
  WalkIndexed<T>(false, includeInactive, [&](T& t) {
    out.push_back(&t);
    return true;
  });
  // Several concrete types: back into one attach order, the active scene's first.
  if (index_.QueryFor<T>().buckets.size() > 1)
    std::stable_sort(out.begin(), out.end(), [this](const T* a, const T* b) {
      const Component* ca = dynamic_cast<const Component*>(a);
      const Component* cb = dynamic_cast<const Component*>(b);
      const bool pa = ca->owner_->scene_ == &persistent_, pb = cb->owner_->scene_ == &persistent_;
      if (pa != pb) return pb;
      return ca->CreationOrder() < cb->CreationOrder();
    });
  return out;
}

template <class T>
T* World::FindObjectOfType(bool includeInactive) const {
  if (index_.QueryFor<T>().buckets.size() > 1) {
    auto all = FindObjectsOfType<T>(includeInactive);
    return all.empty() ? nullptr : all.front();
  }
  T* found = nullptr;
  WalkIndexed<T>(false, includeInactive, [&](T& t) {
    found = &t;
    return false;
  });
  return found;
}

template <class T, class Fn>
void World::ForEachEnabled(Fn&& fn) const {
  WalkIndexed<T>(true, false, [&](T& t) {
    fn(t);
    return true;
  });
}

template <class T, class Fn>
void World::ForEachOnActive(Fn&& fn) const {
  WalkIndexed<T>(false, false, [&](T& t) {
    fn(t);
    return true;
  });
}

template <class T>
std::vector<T*> World::EnabledComponents() const {
  std::vector<T*> out;
  ForEachEnabled<T>([&](T& t) { out.push_back(&t); });
  return out;
}

}  // namespace engine
