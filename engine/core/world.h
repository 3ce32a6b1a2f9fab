// The running engine: scenes, the frame loop, time, input, scheduled calls and routines.
//
// One frame, in this order (tests in tests/engine/core pin each step); [Phase] marks where the
// systems registered for that phase run (system.h), in registration order within a phase:
//   1. input            Input::BeginFrame applies the events queued since the last frame
//   2. [FrameStart]     real dt: mixer, ad network and analytics ticks, pointer dispatch
//   3. fixed steps      0..n steps of fixedDeltaTime in scaled time, each:
//                       [BeforeFixed], FixedUpdate, [Fixed] (physics step),
//                       [AfterFixed] (trigger and contact events, dispatched after the step)
//   4. Start            pending Starts, for components enabled on an active object
//   5. Update, then [Update] (tweens, animators, navigation, traffic)
//   6. scheduled calls  Invoke/InvokeRepeating entries that are due, by due time then by order made
//   7. routines         each due routine resumed once, in start order
//   8. LateUpdate, then [Late]
//   9. [Render]         real dt
//  10. end of frame     objects destroyed this frame are freed; a requested scene switch happens
// Each pass walks a snapshot: what is added during a pass first runs on the next pass.
#pragma once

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

  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The world of this process's frame loop: the newest one still alive.
  static World* Current();

  // ---- systems (system.h): owned by the world, one per type, destroyed with it after its
  // scenes (newest first), so components can still reach them in OnDestroy ----
  template <class T, class... Args>
  T& AddSystem(Args&&... args);
  template <class T>
  T* GetSystem() const {
    auto it = systemsByType_.find(std::type_index(typeid(T)));
    return it == systemsByType_.end() ? nullptr : static_cast<T*>(it->second);
  }
  // Runs `system` in `phase` from the next pass on; a system may run in several phases.
  void RunIn(System& system, Phase phase);
  // The systems of a phase, in the order they run.
  std::vector<const System*> SystemsIn(Phase phase) const;

  Time& time() { return time_; }
  Input& input() { return input_; }
  Random& random() { return random_; }

  // ---- scenes ----
  void SetContentRoot(std::filesystem::path root) { contentRoot_ = std::move(root); }
  const std::filesystem::path& ContentRoot() const { return contentRoot_; }
  // A scene made by code, for tests and tools; it wins over a file of the same name.
  void RegisterScene(std::string name, SceneBuilder builder);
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
  GameObject* FindWithTag(std::string_view tag) const;
  std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
  void ForEachObject(const std::function<void(GameObject&)>& fn, bool includeInactive = true) const;

  // ---- the loop ----
  void Step(double realDeltaSeconds);
  // Focus lost or regained; every active component hears OnApplicationPause.
  void SetApplicationPaused(bool paused);
  bool ApplicationPaused() const { return appPaused_; }

  // Runs one callback of a component: a null Ref or other error is logged with the object
  // and the callback's name, and the frame goes on.
  bool SafeCall(const Object* target, std::string_view callback, const std::function<void()>& fn);

  int AuthoringErrors() const { return authoringErrors_; }
  void ReportAuthoringError(const std::string& message);

  // ---- engine-internal (component plumbing) ----
  void AttachComponent(GameObject& go, Component& c);
  void ScheduleInvoke(Component& c, std::string name, std::function<void()> fn, double delay, double rate);
  void CancelInvokes(const Component& c, std::string_view name, bool all);
  bool HasInvoke(const Component& c, std::string_view name, bool any) const;
  RoutineId StartRoutine(Component& c, Routine routine);
  void StopRoutine(RoutineId id);
  void StopRoutinesOf(const Component& c);
  void OnComponentEnabledChanged(Component& c);
  void OnActiveChanged(GameObject& go);
  void OnReparented(GameObject& go, Scene* newScene);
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
  void CallLifecycle(Component& c, const char* name, void (Component::*fn)());
  void RunList(std::vector<Component*>& list, const char* name, void (Component::*fn)());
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
  void AdvanceAsync();
  GameObject* FindIn(const Scene& s, std::string_view path, bool includeInactive) const;

  Time time_;
  Input input_;
  std::vector<std::unique_ptr<System>> systems_;  // creation order
  std::map<std::type_index, System*> systemsByType_;
  std::vector<System*> phases_[kPhaseCount];
  std::vector<System*> phaseScratch_;
  Random random_;
  std::filesystem::path contentRoot_;
  std::map<std::string, SceneBuilder, std::less<>> codeScenes_;

  std::unique_ptr<Scene> activeScene_;
  Scene* buildTarget_ = nullptr;  // new objects go here while a scene is being built
  Scene persistent_{"DontDestroyOnLoad", Scene::Kind::Persistent};
  Scene templates_{"Templates", Scene::Kind::Templates};
  std::string pendingScene_;
  bool pendingSceneSet_ = false;
  std::vector<std::shared_ptr<AsyncOperation>> asyncOps_;

  uint64_t nextSeq_ = 1;
  std::vector<Component*> updaters_, fixedUpdaters_, lateUpdaters_;
  std::vector<Component*> pendingStarts_;
  std::vector<Component*> scratch_;
  std::vector<Invocation> invokes_;
  uint64_t invokeSeq_ = 1;
  std::vector<RoutineEntry> routines_;
  RoutineId nextRoutine_ = 1;
  std::vector<PendingDestroy> destroyQueue_;
  std::map<std::string, GameObject*, std::less<>> templateCache_;
  double fixedAccumulator_ = 0;
  bool appPaused_ = false;
  int authoringErrors_ = 0;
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

template <class T>
T* World::FindObjectOfType(bool includeInactive) const {
  T* found = nullptr;
  ForEachObject([&](GameObject& go) {
    if (!found) found = go.GetComponent<T>();
  }, includeInactive);
  return found;
}

template <class T>
std::vector<T*> World::FindObjectsOfType(bool includeInactive) const {
  std::vector<T*> out;
  ForEachObject([&](GameObject& go) {
    for (T* t : go.GetComponents<T>()) out.push_back(t);
  }, includeInactive);
  return out;
}

}  // namespace engine
