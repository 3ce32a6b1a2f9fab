// The frame loop and object lifetime; the order of one frame is written down in world.h.
#include "engine/core/world.h"

#include <array>

#include <algorithm>

#include "engine/core/check.h"
#include "engine/core/log.h"
#include "engine/core/reflection.h"
#include "engine/core/scene_file.h"

namespace engine {

namespace {

// Routine frames by size, in steps of 64 bytes up to 4 KiB; larger ones go to the heap each time.
struct RoutineFrames {
  // 64 classes of 64 bytes give the 4096-byte limit.
  static constexpr std::size_t kStep = 64, kClasses = 64;
  // A free frame stores the link to the next one in its own first bytes, so the lists need no
  // memory of their own.
  struct Block {
    Block* next;
  };
  std::array<Block*, kClasses + 1> free{};  // kept for the thread's life (nothing to destroy)
  bool warm = false;
  // A few frames of every size up to 2 KiB, made with the first routine (as a level loads), so
  // the first routine of a size started in play finds one.
  void Warm() {
    warm = true;
    // Classes 1 to 32 with four blocks each: 4 * 64 * (1 + ... + 32) = 135168 bytes for each
    // thread that starts a routine.
    for (std::size_t c = 1; c <= kClasses / 2; ++c)
      for (int i = 0; i < 4; ++i) {
        auto* b = static_cast<Block*>(::operator new(c * kStep));
        b->next = free[c];
        free[c] = b;
      }
  }
  // Rounds up to a class: 64 bytes is class 1, 65 to 128 bytes is class 2. Both operators below
  // must get the same class from the same size, or a block would join the wrong list.
  static std::size_t ClassOf(std::size_t size) {
#if defined(__SANITIZE_ADDRESS__)
    (void)size;
    // One past the last class sends both operators to the heap.
    return kClasses + 1;  // the sanitizer sees every frame come and go
#else
    return (size + kStep - 1) / kStep;
#endif
  }
};
// One pool per thread, so no lock is needed. A frame freed on another thread joins that thread's
// lists.
thread_local RoutineFrames tRoutineFrames;

}  // namespace

// Pops a block from the list of its class, or asks the heap when that list is empty. Frames above
// 4 KiB bypass the lists.
void* detail::RoutinePromise::operator new(std::size_t size) {
  const std::size_t c = RoutineFrames::ClassOf(size);
  if (c > RoutineFrames::kClasses) return ::operator new(size);
  if (!tRoutineFrames.warm) tRoutineFrames.Warm();
  RoutineFrames::Block*& head = tRoutineFrames.free[c];
  if (RoutineFrames::Block* b = head) {
    head = b->next;
    return b;
  }
  // Allocates the whole class size, not the requested one, because the block may be reused for a
  // larger frame of its class: one made for 70 bytes has 128 and can later hold 120.
  return ::operator new(c * RoutineFrames::kStep);
}

// Pushes the frame on the front of its class's list, so the block freed last is reused first.
// Pooled blocks are not given back to the heap.
void detail::RoutinePromise::operator delete(void* frame, std::size_t size) noexcept {
  if (!frame) return;
  const std::size_t c = RoutineFrames::ClassOf(size);
  if (c > RoutineFrames::kClasses) return ::operator delete(frame);
  auto* b = static_cast<RoutineFrames::Block*>(frame);
  b->next = tRoutineFrames.free[c];
  tRoutineFrames.free[c] = b;
}

namespace {

// Slack for comparing times that are sums of many steps: ten additions of 0.1 give
// 0.9999999999999999, which should still count as having reached 1.0.
constexpr double kEps = 1e-9;
// A repeating call whose rate is far below the frame time stops catching up here.
constexpr int kMaxInvokeRuns = 1000;
// Destroys queued by OnDestroy (which may queue more) are followed this many rounds a frame.
constexpr int kMaxDestroyRounds = 16;
// Worlds alive, newest last; they need not die in the order they were made (a test replacing
// its world makes the new one before the old one goes).
std::vector<World*>& LiveWorlds() {
  static std::vector<World*> worlds;
  return worlds;
}

// Worlds inside Step, a load or their destructor, innermost last: engine facades called from
// their components act on them even when a newer world lives.
std::vector<World*>& RunningWorlds() {
  static std::vector<World*> worlds;
  return worlds;
}

// Marks a world as running for one scope, and also unmarks it when the scope is left by an
// exception. Scopes must nest, because the destructor removes whatever entry is last.
struct Running {
  explicit Running(World* w) { RunningWorlds().push_back(w); }
  ~Running() { RunningWorlds().pop_back(); }
};

// A component without type information sorts as order 0.
int OrderOf(const Component* c) { return c->Type() ? c->Type()->executionOrder : 0; }


// Parents come before their children and siblings keep their order; ActivateScene relies on this.
// The pointers hold only as long as no object in the subtree is freed.
void CollectDepthFirst(GameObject& go, std::vector<GameObject*>& out) {
  out.push_back(&go);
  for (const auto& ch : go.children()) CollectDepthFirst(*ch, out);
}

void DestroyRoutineHandle(Routine::Handle h) {
  if (h) h.destroy();  // the promise destroys a nested child it still holds
}

}  // namespace

// An empty or reversed range returns its lower bound without drawing, so the generator's sequence
// does not advance. Range(0, 3) gives 0, 1 or 2.
int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  return std::uniform_int_distribution<int>(minInclusive, maxExclusive - 1)(rng_);
}

float Random::Range(float minInclusive, float maxInclusive) {
  if (maxInclusive <= minInclusive) return minInclusive;
  return std::uniform_real_distribution<float>(minInclusive, maxInclusive)(rng_);
}

glm::vec3 Random::InsideUnitSphere() {
  // Rejection from the cube: about two draws in three are kept, and the stream stays seeded.
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (;;) {
    const glm::vec3 p(u(rng_), u(rng_), u(rng_));
    // Compares the squared length, which needs no square root: (0.9, 0.9, 0) gives 1.62 and is
    // drawn again.
    if (glm::dot(p, p) <= 1.0f) return p;
  }
}

World::World() {
  context_.TakeFrom(ProcessContext());  // what was set up before this world is now its own
  routines_.reserve(128);  // a level's routines start and end in play allocating no list
  deadRoutines_.reserve(128);
  // Switching objects on and off, a few levels deep (a switched object's callbacks switch more):
  // lists with room for a cab's or a stop's worth of objects.
  activeScratch_.resize(4);
  for (ActiveScratch& lists : activeScratch_) {
    lists.woke.reserve(512);
    lists.slept.reserve(512);
  }
  LiveWorlds().push_back(this);
  // An unnamed empty scene, so activeScene_ can be used without a null check before the first
  // load.
  activeScene_ = std::make_unique<Scene>("", Scene::Kind::Normal);
  activeScene_->live_ = true;
  // The persistent scene is live from the start. The template store is not made live here, which
  // is what keeps objects built in it asleep.
  persistent_.live_ = true;
}

// The order matters: scenes go first, while the systems and context their callbacks may use still
// exist; then routine frames, then systems, then the context.
World::~World() {
  Running running(this);
  // Everything says goodbye (OnDisable, OnDestroy) before anything is freed.
  for (Scene* s : {activeScene_.get(), &persistent_, &templates_}) DiscardScene(*s);
  for (auto& op : asyncOps_) {
    // The build refers to the pending scene, so it goes before that scene is emptied.
    op->build_.reset();
    if (op->pending_) DiscardScene(*op->pending_);
  }
  // DiscardScene only made these entries stale through their epochs; their coroutine frames are
  // still allocated and are released here.
  for (auto& r : routines_) DestroyRoutineHandle(r.handle);
  routines_.clear();
  // These lists hold plain pointers to the systems freed next.
  for (auto& list : phases_) list.clear();
  while (!systems_.empty()) systems_.pop_back();  // newest first
  systemsByType_.clear();
  context_.Clear();
  std::erase(LiveWorlds(), this);
}

// The public counterpart of Running, for code outside the frame loop. Scopes must end in reverse
// order of their making.
World::CurrentScope::CurrentScope(World& world) { RunningWorlds().push_back(&world); }
World::CurrentScope::~CurrentScope() { RunningWorlds().pop_back(); }

// The innermost running world wins; otherwise the newest one alive, or null when there is none.
World* World::Current() {
  if (!RunningWorlds().empty()) return RunningWorlds().back();
  return LiveWorlds().empty() ? nullptr : LiveWorlds().back();
}

// Lower execution order first, so -10 runs before 0; creation order settles ties and keeps the
// sequence the same from run to run.
bool World::ByOrder::operator()(const Component* a, const Component* b) const {
  const int oa = OrderOf(a), ob = OrderOf(b);
  if (oa != ob) return oa < ob;
  return a->CreationOrder() < b->CreationOrder();
}

// ---------------------------------------------------------------------------------------------
// Calls

namespace {

// A null target is allowed, as for UI listeners and systems; the callback text then has to say
// what failed.
void LogCallbackError(const Object* target, std::string_view callback, const char* kind, const char* what) {
  Log::Error(std::string(kind) + " in " + std::string(callback) + " of " +
             (target ? target->DebugName() : std::string("a listener")) + ": " + what);
}

}  // namespace

// Runs fn and turns an exception into a log line and a false result. Types not derived from the
// two caught here still reach the caller.
bool World::SafeCall(const Object* target, std::string_view callback, const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (const NullReferenceError& e) {
    LogCallbackError(target, callback, "NullReferenceException", e.what());
  } catch (const std::exception& e) {
    LogCallbackError(target, callback, "Exception", e.what());
  }
  return false;
}

// A failure is logged and not reported back, so callers set their state flags before the call; a
// component whose Awake throws still counts as awoken.
void World::CallLifecycle(Component& c, const char* name, void (Component::*fn)()) {
  // SafeCall without the std::function: this runs once per component per frame phase.
  try {
    (c.*fn)();
  } catch (const NullReferenceError& e) {
    LogCallbackError(&c, name, "NullReferenceException", e.what());
  } catch (const std::exception& e) {
    LogCallbackError(&c, name, "Exception", e.what());
  }
}

void World::ReportAuthoringError(const std::string& message) {
  ++authoringErrors_;
  Log::Error(message);
}

// ---------------------------------------------------------------------------------------------
// Components and activation

void World::AttachComponent(GameObject& go, Component& c) {
  // Gives the component its sequence number, files it in the per-frame lists its callback bits ask
  // for, and wakes it last, once the lists and the index know it. On an inactive object the wake
  // waits for activation.
  c.seq_ = nextSeq_++;
  const int order = OrderOf(&c);
  if (c.callbacks_ & kHasUpdate) updaters_.Add(c, order);
  if (c.callbacks_ & kHasFixedUpdate) fixedUpdaters_.Add(c, order);
  if (c.callbacks_ & kHasLateUpdate) lateUpdaters_.Add(c, order);
  index_.Attach(c);
  if (go.activeInHierarchy_) Wake(c);
}

// enabledCalled_ means OnEnable was sent with no OnDisable since. The flag and the index change
// together here, just before the matching callback.
void World::SetToldEnabled(Component& c, bool on) {
  c.enabledCalled_ = on;
  index_.SetEnabled(c, on);
}

// Brings a component as far as its object's state allows: Awake once, OnEnable when enabled and
// not yet told, then a place in the Start queue. Calling it again without a change does nothing.
void World::Wake(Component& c) {
  GameObject& go = *c.owner_;
  if (!go.activeInHierarchy_ || c.destroyQueued_) return;
  // Does not look at enabled_: a disabled component on an active object still gets its Awake.
  if (!c.awoken_) {
    c.awoken_ = true;
    CallLifecycle(c, "Awake", &Component::Awake);
  }
  // Tested again because Awake may have disabled the component, switched its object off or begun
  // its destruction.
  if (c.enabled_ && !c.enabledCalled_ && go.activeInHierarchy_ && !c.destroyQueued_) {
    // Told before the call, so an OnEnable that disables its own component gets a matching
    // OnDisable.
    SetToldEnabled(c, true);
    CallLifecycle(c, "OnEnable", &Component::OnEnable);
    if (!c.started_ && !c.startQueued_) {
      c.startQueued_ = true;
      // Queued by id, since the component may be freed before RunStarts reaches it.
      pendingStarts_.push_back(c.Id());
    }
  }
}

// A component that has not had its Awake is left for the Wake that comes with activation.
// Disabling does not stop routines; switching the object off does, through SendDisables.
void World::OnComponentEnabledChanged(Component& c) {
  if (c.enabled_) {
    if (c.awoken_) Wake(c);
  } else if (c.enabledCalled_) {
    SetToldEnabled(c, false);
    CallLifecycle(c, "OnDisable", &Component::OnDisable);
  }
}

void World::SendDisables(GameObject& go) {
  // By index: a callback may add components to this object.
  for (size_t i = 0; i < go.components_.size(); ++i) {
    Component& c = *go.components_[i];
    // Stopped for disabled components too, as they can still have routines running.
    StopRoutinesOf(c);
    if (c.enabledCalled_) {
      SetToldEnabled(c, false);
      CallLifecycle(c, "OnDisable", &Component::OnDisable);
    }
  }
}

// Recomputes the subtree's active flags and records just the objects whose flag flipped. When a
// parent goes off, a child with activeSelf_ true goes to slept, while one that was already off
// goes to neither list.
void World::MarkActive(GameObject& g, bool parentActive, std::vector<GameObject*>& woke, std::vector<GameObject*>& slept) {
  const bool now = g.activeSelf_ && parentActive && !g.destroyQueued_;
  if (now != g.activeInHierarchy_) (now ? woke : slept).push_back(&g);
  g.activeInHierarchy_ = now;
  for (const auto& ch : g.children_) MarkActive(*ch, now, woke, slept);
}

void World::RecomputeActive(GameObject& go, bool parentActive) {
  // Flags first for the whole subtree, callbacks after, so an Awake sees a consistent hierarchy.
  // The lists are kept per nesting depth (a callback may switch objects too), so switching an
  // object on and off in play allocates nothing once they have grown.
  if (activeScratch_.size() <= size_t(activeDepth_)) activeScratch_.emplace_back();
  ActiveScratch& lists = activeScratch_[size_t(activeDepth_)];
  // Moved out of the shared store, because a callback may enter this function again and add
  // another depth.
  std::vector<GameObject*> woke = std::move(lists.woke), slept = std::move(lists.slept);
  woke.clear();
  slept.clear();
  MarkActive(go, parentActive, woke, slept);
  ++activeDepth_;
  // Kept to find out whether a callback freed the root, which frees its whole subtree.
  const ObjectId rootId = go.Id();
  for (GameObject* g : slept) SendDisables(*g);
  for (GameObject* g : woke) {
    // With the root gone, the remaining pointers in woke may point at freed objects.
    if (!Object::Resolve(rootId)) break;
    for (size_t i = 0; i < g->components_.size(); ++i) Wake(*g->components_[i]);
  }
  --activeDepth_;
  // Looked up again: a nested call may have grown activeScratch_, so the earlier reference is not
  // reused.
  ActiveScratch& back = activeScratch_[size_t(activeDepth_)];
  back.woke = std::move(woke);
  back.slept = std::move(slept);
}

void World::OnActiveChanged(GameObject& go) {
  // A root takes its parent state from the scene. Objects of a scene still being built therefore
  // stay inactive until ActivateScene makes it live.
  const bool parentActive = go.parent_ ? go.parent_->activeInHierarchy_ : (go.scene_ && go.scene_->live_);
  RecomputeActive(go, parentActive);
}

void World::SetSceneOf(GameObject& go, Scene* scene) {
  go.scene_ = scene;
  for (const auto& ch : go.children_) SetSceneOf(*ch, scene);
}

// The scene must be set before the active state is worked out, because a root's activity depends
// on whether its scene is live.
void World::OnReparented(GameObject& go, Scene* newScene) {
  ++reparents_;
  if (go.scene_ != newScene) SetSceneOf(go, newScene);
  OnActiveChanged(go);
}

void World::RetagObject(GameObject& go, std::string tag) {
  // Leaves the index while tag_ still holds the old tag, and is filed again after the change.
  index_.UntagObject(go);
  go.tag_ = std::move(tag);
  // An object being destroyed is not filed again, so tag searches don't meet it.
  if (!go.destroyQueued_) index_.TagObject(go);
}

void World::ForgetFreed(Component& c) {
  detail::AssertFailed(__FILE__, __LINE__, "destroyed before freed", c.DebugName() + " was freed without being destroyed");
  ForgetComponent(c);  // release builds: no list keeps a dangling pointer
}

void World::ForgetFreed(GameObject& go) {
  detail::AssertFailed(__FILE__, __LINE__, "destroyed before freed", go.Path() + " was freed without being destroyed");
  index_.UntagObject(go);
}

void World::ActivateScene(Scene& scene) {
  // Runs while the scene is built but not yet live, before any of its Awakes.
  if (sceneWakeHook_) sceneWakeHook_(scene);
  // Scene load: every Awake/OnEnable before any Start, by execution order then file order.
  scene.live_ = true;
  scene.started_ = false;
  std::vector<GameObject*> all;
  for (const auto& r : scene.roots_) CollectDepthFirst(*r, all);
  // Parents precede children in this list, so a parent's flag is already settled when its children
  // read it.
  for (GameObject* g : all) g->activeInHierarchy_ = g->activeSelf_ && (g->parent_ ? g->parent_->activeInHierarchy_ : true);
  std::vector<Component*> comps;
  for (GameObject* g : all)
    if (g->activeInHierarchy_)
      for (const auto& c : g->components_) comps.push_back(c.get());
  // Sorted across the whole scene, not per object: order -10 on the last object wakes before order
  // 0 on the first.
  std::stable_sort(comps.begin(), comps.end(), ByOrder{});
  std::vector<ObjectId> ids;
  // Kept as ids because an Awake may destroy components further down the list. Wake sends OnEnable
  // right after each Awake, so one component's OnEnable can come before the next one's Awake.
  for (Component* c : comps) ids.push_back(c->Id());
  for (const ObjectId& id : ids)
    if (auto* c = static_cast<Component*>(Object::Resolve(id))) Wake(*c);
}

// ---------------------------------------------------------------------------------------------
// Objects

GameObject& World::CreateGameObject(std::string name, GameObject* parent) {
  // A parent decides the scene. Without one, an object made during a scene build goes to the scene
  // being built, otherwise to the active one.
  Scene* target = parent ? parent->scene_ : (buildTarget_ ? buildTarget_ : activeScene_.get());
  return CreateIn(*target, std::move(name), parent);
}

// Creates the object and hands it to its owner, the parent's children_ or the scene's roots_. The
// returned reference stays valid after the move, since only the owning pointer moves.
GameObject& World::CreateIn(Scene& scene, std::string name, GameObject* parent) {
  auto go = std::make_unique<GameObject>(*this, std::move(name));
  GameObject& ref = *go;
  ref.scene_ = &scene;
  ref.parent_ = parent;
  ref.activeInHierarchy_ = parent ? parent->activeInHierarchy_ : scene.live_;
  index_.TagObject(ref);
  if (parent) parent->children_.push_back(std::move(go));
  else scene.roots_.push_back(std::move(go));
  return ref;
}

void World::DontDestroyOnLoad(GameObject& root) {
  if (root.parent_) {
    Log::Warning("DontDestroyOnLoad only works for root objects: " + root.Path());
    return;
  }
  if (root.scene_ == &persistent_) return;
  // Ownership moves to the persistent scene, which RetireActiveScene does not discard.
  // OnReparented then updates the scene pointers of the whole subtree.
  if (auto owned = root.DetachFromOwner()) persistent_.roots_.push_back(std::move(owned));
  OnReparented(root, &persistent_);
}

GameObject* World::Instantiate(const GameObject& original, GameObject* parent) {
  return CloneInto(original, parent, nullptr, nullptr);
}

GameObject* World::Instantiate(const GameObject& original, const glm::vec3& position, const glm::quat& rotation,
                               GameObject* parent) {
  return CloneInto(original, parent, &position, &rotation);
}

// Works in two passes: the first copies the tree and records which copy belongs to which original,
// the second copies component fields. By then the map is complete, so a reference to an object
// later in the tree can be mapped too.
GameObject* World::CloneInto(const GameObject& original, GameObject* parent, const glm::vec3* position,
                             const glm::quat* rotation) {
  // Built off to the side in the template store (never awake), so no Awake sees half-copied fields.
  std::map<uint64_t, Object*> remap;
  std::vector<std::pair<const Component*, Component*>> pairs;
  std::function<GameObject&(const GameObject&, GameObject*)> clone = [&](const GameObject& src,
                                                                        GameObject* dstParent) -> GameObject& {
    GameObject& dst = CreateIn(templates_, src.name_, dstParent);
    if (dst.tag_ != src.tag_) RetagObject(dst, src.tag_);
    dst.layer_ = src.layer_;
    dst.activeSelf_ = src.activeSelf_;
    dst.transform_.SetLocalPosition(src.transform_.LocalPosition());
    dst.transform_.SetLocalRotation(src.transform_.LocalRotation());
    dst.transform_.SetLocalScale(src.transform_.LocalScale());
    remap[RemapKey(src.Id())] = &dst;
    for (const auto& c : src.components_) {
      const TypeInfo* t = c->type_;
      if (!t || !t->add) {
        Log::Error("Instantiate: " + c->DebugName() + " is not a registered type and is not copied");
        continue;
      }
      Component& copy = t->add(dst);
      // Set directly, without the enabled-changed notice, as the copy has not been awoken yet.
      copy.enabled_ = c->enabled_;
      remap[RemapKey(c->Id())] = &copy;
      pairs.emplace_back(c.get(), &copy);
    }
    for (const auto& ch : src.children_) clone(*ch, &dst);
    return dst;
  };
  GameObject& root = clone(original, nullptr);
  // Only copies of scene objects get the suffix: "Car" from a scene becomes "Car(Clone)", while a
  // copy made from a template keeps the name "Car".
  if (original.scene_ && original.scene_->kind() != Scene::Kind::Templates) root.name_ += "(Clone)";
  for (auto& [src, dst] : pairs) {
    const TypeInfo* t = src->type_;
    SaveContext save{SaveContext::Mode::Ids};
    // Fields travel through JSON with references written as ids. The read in Copy mode gets the
    // map, so ids of originals can be exchanged for their copies.
    const Json data = WriteComponentFields(*t, t->toOwner(const_cast<Component*>(src)), save);
    LoadContext load;
    load.mode = LoadContext::Mode::Copy;
    load.world = this;
    load.remap = &remap;
    load.objectPath = dst->gameObject().Path();
    ReadComponentFields(*t, t->toOwner(dst), data, load);
  }
  // Move into place, then wake.
  std::unique_ptr<GameObject> owned = root.DetachFromOwner();
  Scene* target = parent ? parent->scene_ : activeScene_.get();
  root.parent_ = parent;
  if (parent) parent->children_.push_back(std::move(owned));
  else target->roots_.push_back(std::move(owned));
  SetSceneOf(root, target);
  // Position and rotation are world values, so they are applied after the parent is set; before
  // that they would be taken as relative to no parent.
  if (position) root.transform_.SetPosition(*position);
  if (rotation) root.transform_.SetRotation(*rotation);
  // Comes last, so Awake and OnEnable see the final fields, parent and pose.
  OnActiveChanged(root);
  return &root;
}

// Only queues the request; the object lives on until FreeDestroyed at the end of a Step. The delay
// counts in scaled time: 2 seconds asked for at time 10 falls due at 12, and the wait stands still
// while timeScale is 0. A negative delay counts as 0.
void World::Destroy(GameObject* object, double delay) {
  if (!object) return;
  ENGINE_CHECK(&object->world() == this, "Destroy: " + object->Path() + " belongs to another world");
  destroyQueue_.push_back({object->Id(), time_.time + std::max(0.0, delay)});
}

void World::Destroy(Component* component, double delay) {
  if (!component) return;
  ENGINE_CHECK(&component->world() == this, "Destroy: " + component->DebugName() + " belongs to another world");
  destroyQueue_.push_back({component->Id(), time_.time + std::max(0.0, delay)});
}

// Removes the component from the lists that hold a plain pointer to it; this must happen before it
// is freed.
void World::ForgetComponent(Component& c) {
  // O(1) each: unloading a scene of n components is linear in n.
  const int order = OrderOf(&c);
  updaters_.Remove(c, order, true);
  fixedUpdaters_.Remove(c, order, true);
  lateUpdaters_.Remove(c, order, true);
  index_.Detach(c);
  // Only while a pass walks its snapshot (a scene switched from inside a callback).
  if (!scratch_.empty()) std::replace(scratch_.begin(), scratch_.end(), &c, static_cast<Component*>(nullptr));
  // Its pending calls are dropped by the next RunInvokes; its id never resolves again.
  if (c.invokeCount_ > 0) staleInvokes_ = true;
  StopRoutinesOf(c);
}

// Destroys a subtree at once: flags, OnDisable, OnDestroy, removal from the indexes, and finally
// the memory. The callbacks run while the whole subtree still exists.
void World::DestroyNow(GameObject& go) {
  // Lets a callback ask for the same destruction again without a second round of callbacks.
  if (go.destroyQueued_) return;
  std::vector<GameObject*> all;
  CollectDepthFirst(go, all);
  for (GameObject* g : all) g->destroyQueued_ = true;
  const ObjectId id = go.Id();
  // OnDisable for what was active, then OnDestroy for what was awake.
  for (GameObject* g : all) {
    // Cleared before the callbacks, so an OnDisable already finds its object inactive.
    g->activeInHierarchy_ = false;
    SendDisables(*g);
  }
  // All of them are queued before the first OnDestroy, so none is found from another's.
  for (GameObject* g : all)
    for (const auto& c : g->components_) c->destroyQueued_ = true;
  for (GameObject* g : all)
    for (size_t i = 0; i < g->components_.size(); ++i) {
      Component& c = *g->components_[i];
      // A component that was never awake had no Awake to undo, so it gets no OnDestroy.
      if (c.awoken_) CallLifecycle(c, "OnDestroy", &Component::OnDestroy);
    }
  // A callback may have switched the scene, and DiscardScene then frees this root itself. The
  // pointers in the list would be dangling from here on.
  if (!Object::Resolve(id)) return;
  for (GameObject* g : all) {
    index_.UntagObject(*g);
    for (const auto& c : g->components_) ForgetComponent(*c);
  }
  // Holds the last ownership; the subtree is freed when this goes out of scope.
  std::unique_ptr<GameObject> doomed = go.DetachFromOwner();
  ENGINE_ASSERT(doomed, go.Path() + " is not owned by its parent or scene");
}

// The same sequence for a single component: OnDisable if it was told enabled, OnDestroy if it was
// awake, then removal and freeing.
void World::DestroyComponentNow(Component& c) {
  if (c.destroyQueued_) return;
  c.destroyQueued_ = true;
  StopRoutinesOf(c);
  if (c.enabledCalled_) {
    SetToldEnabled(c, false);
    CallLifecycle(c, "OnDisable", &Component::OnDisable);
  }
  if (c.awoken_) CallLifecycle(c, "OnDestroy", &Component::OnDestroy);
  ForgetComponent(c);
  // Searched by address only now, because the callbacks may have added to or removed from this
  // list.
  auto& list = c.owner_->components_;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->get() == &c) {
      // Taken out before the erase, so the destructor runs when the list no longer contains the
      // component.
      std::unique_ptr<Component> doomed = std::move(*it);
      list.erase(it);
      break;
    }
}

// Works in rounds. Each one splits the queue into due and later entries and destroys the due ones;
// what their callbacks queue is picked up by the next round.
void World::FreeDestroyed() {
  // OnDestroy may destroy more; keep going until the queue holds only later deadlines.
  if (destroyQueue_.empty()) return;
  std::vector<PendingDestroy> due, later;
  for (int round = 0;; ++round) {
    due.clear();
    later.clear();
    for (const auto& p : destroyQueue_) (p.due <= time_.time + kEps ? due : later).push_back(p);
    if (due.empty()) break;
    // Rounds 0 to 15 do the work; work still due in round 16 is logged and stays queued, which
    // bounds the time one frame can spend here.
    if (round == kMaxDestroyRounds) {
      std::string what;
      int named = 0;
      for (const auto& p : due)
        if (Object* o = Object::Resolve(p.target); o && named < 3) what += (named++ ? ", " : "") + o->DebugName();
      Log::Error("Destroy: OnDestroy kept destroying more for " + std::to_string(kMaxDestroyRounds) +
                 " rounds in one frame; " + std::to_string(due.size()) + " left for the next frame (" + what + ")");
      break;
    }
    // From here new requests join the entries that are not yet due.
    destroyQueue_.swap(later);
    for (const auto& p : due) {
      Object* o = Object::Resolve(p.target);
      // An object queued twice is gone by its second entry, as is a component freed along with its
      // object.
      if (!o) continue;
      if (auto* go = dynamic_cast<GameObject*>(o)) DestroyNow(*go);
      else DestroyComponentNow(*static_cast<Component*>(o));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Find

GameObject* World::FindIn(const Scene& s, std::string_view path, bool includeInactive) const {
  GameObject* g = s.FindPath(path);
  // The active check is made on the object found: an inactive match counts as no match.
  if (g && !includeInactive && !g->activeInHierarchy_) return nullptr;
  return g;
}

// A name containing a slash is taken as a path, so "/Canvas/Play" is looked up as "Canvas/Play". A
// plain name returns the first active match, depth first, in the active scene and then the
// persistent one.
GameObject* World::Find(std::string_view nameOrPath) const {
  if (nameOrPath.find('/') != std::string_view::npos) {
    std::string_view p = nameOrPath.starts_with('/') ? nameOrPath.substr(1) : nameOrPath;
    if (GameObject* g = FindIn(*activeScene_, p, false)) return g;
    return FindIn(persistent_, p, false);
  }
  GameObject* found = nullptr;
  ForEachObject([&](GameObject& g) {
    // The walk cannot be stopped early, so the test on found keeps the first match.
    if (!found && g.name_ == nameOrPath) found = &g;
  }, false);
  return found;
}

GameObject* World::FindPath(std::string_view path, bool includeInactive) const {
  if (GameObject* g = FindIn(*activeScene_, path, includeInactive)) return g;
  return FindIn(persistent_, path, includeInactive);
}

GameObject* World::FindWithTag(std::string_view tag) const {
  const ComponentIndex::ObjectList* list = index_.Tagged(tag);
  if (!list) return nullptr;
  GameObject* inPersistent = nullptr;
  // Entries may be null and are skipped.
  for (GameObject* g : list->Items()) {
    if (!g || g->destroyQueued_ || !g->activeInHierarchy_) continue;
    if (g->scene_ != &persistent_) return g;
    // Remembered as a fallback, so an object outside the persistent scene wins even if it comes
    // later in the list.
    if (!inPersistent) inPersistent = g;
  }
  return inPersistent;
}

std::vector<GameObject*> World::FindGameObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> out, persistent;
  if (const ComponentIndex::ObjectList* list = index_.Tagged(tag))
    for (GameObject* g : list->Items())
      if (g && !g->destroyQueued_ && g->activeInHierarchy_) (g->scene_ == &persistent_ ? persistent : out).push_back(g);
  out.insert(out.end(), persistent.begin(), persistent.end());
  return out;
}

// Visits parents before children, the active scene before the persistent one. Loops go by index
// because fn may add objects while the walk is under way.
void World::ForEachObject(const std::function<void(GameObject&)>& fn, bool includeInactive) const {
  std::function<void(GameObject&)> walk = [&](GameObject& g) {
    // Skipping the whole subtree is enough, since a child of an inactive object is inactive too.
    if (!includeInactive && !g.activeInHierarchy_) return;
    if (g.destroyQueued_) return;
    fn(g);
    for (size_t i = 0; i < g.children_.size(); ++i) walk(*g.children_[i]);
  };
  for (const Scene* s : {static_cast<const Scene*>(activeScene_.get()), static_cast<const Scene*>(&persistent_)})
    for (size_t i = 0; i < s->roots_.size(); ++i) walk(*s->roots_[i]);
}

// ---------------------------------------------------------------------------------------------
// Scheduled calls

void World::ScheduleInvoke(Component& c, std::string name, std::function<void()> fn, double delay, double rate) {
  // A rate of 0 or less makes the call run once. The sequence number orders calls that fall due at
  // the same time.
  invokes_.push_back({c.Id(), std::move(name), std::move(fn), time_.time + std::max(0.0, delay), rate, invokeSeq_++});
  // Counts the component's entries that are not cancelled, so CancelInvokes and HasInvoke can
  // return at once when there are none.
  ++c.invokeCount_;
}

// Marks the entry and leaves it in place: RunInvokes addresses entries by position, so removal
// waits until its pass is over. A second cancel is ignored, which keeps both counts right.
void World::CancelEntry(Invocation& inv) {
  if (inv.cancelled) return;
  inv.cancelled = true;
  ++cancelledInvokes_;
  if (auto* c = static_cast<Component*>(Object::Resolve(inv.target))) {
    ENGINE_ASSERT(c->invokeCount_ > 0, "scheduled-call count of " + c->DebugName() + " went below zero");
    --c->invokeCount_;
  }
}

void World::CancelInvokes(const Component& c, std::string_view name, bool all) {
  if (c.invokeCount_ == 0) return;  // most components have none: no scan
  for (auto& inv : invokes_)
    if (!inv.cancelled && inv.target == c.Id() && (all || inv.name == name)) CancelEntry(inv);
}

bool World::HasInvoke(const Component& c, std::string_view name, bool any) const {
  if (c.invokeCount_ == 0) return false;
  for (const auto& inv : invokes_)
    if (!inv.cancelled && inv.target == c.Id() && (any || inv.name == name)) return true;
  return false;
}

// Runs the scheduled calls that are due. A repeating call that has fallen behind makes up its
// missed runs in a row, before the next entry gets its turn.
void World::RunInvokes() {
  if (invokes_.empty()) return;
  const double now = time_.time + kEps;
  // What is due now, by due time then by order made; found by position, so the pass is
  // linear (calls made during it only append, and the list is compacted after it).
  struct Due {
    double due;
    uint64_t seq;
    size_t at;
  };
  std::vector<Due> due;
  // Collected before anything runs, so a call scheduled during this pass waits for the next one,
  // even with no delay.
  for (size_t i = 0; i < invokes_.size(); ++i)
    if (!invokes_[i].cancelled && invokes_[i].due <= now) due.push_back({invokes_[i].due, invokes_[i].seq, i});
  std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
  for (const Due& d : due) {
    for (int runs = 0;; ++runs) {
      Invocation& inv = invokes_[d.at];  // read afresh: the list may have grown
      if (inv.cancelled || inv.due > now) break;
      auto* target = static_cast<Component*>(Object::Resolve(inv.target));
      if (!target || target->destroyQueued_) {
        CancelEntry(inv);
        break;
      }
      // due is left as it stands, so the next frame goes on from the first run that was missed.
      if (runs == kMaxInvokeRuns) {
        Log::Error("InvokeRepeating \"" + inv.name + "\" of " + target->DebugName() + " came due " +
                   std::to_string(kMaxInvokeRuns) + " times in one frame (every " + std::to_string(inv.rate) +
                   " s); the rest wait for the next frame");
        break;
      }
      const std::function<void()> fn = inv.fn;  // the list may grow while it runs
      const std::string name = inv.name;
      // Advances from the due time, not from now, so the rhythm does not drift: with rate 0.5, due
      // 1.0 and now 2.1 it runs for 1.0, 1.5 and 2.0, leaving 2.5. A single call is cancelled
      // before it runs, so its callback can schedule the same name anew.
      if (inv.rate > 0) inv.due += inv.rate;
      else CancelEntry(inv);
      SafeCall(target, name, fn);
    }
  }
  if (cancelledInvokes_ > 0 || staleInvokes_) {
    const bool stale = staleInvokes_;
    // Looking up targets is needed only after a component with pending calls was forgotten;
    // otherwise the cancelled mark decides alone.
    std::erase_if(invokes_, [stale](const Invocation& i) { return i.cancelled || (stale && !Object::Resolve(i.target)); });
    cancelledInvokes_ = 0;
    staleInvokes_ = false;
  }
}

// ---------------------------------------------------------------------------------------------
// Routines

bool World::WaitDone(const detail::WaitState& w) const {
  using detail::WaitKind;
  switch (w.kind) {
    case WaitKind::None: return true;
    // Scaled waits stand still while timeScale is 0; Realtime waits below go on.
    case WaitKind::Scaled: return time_.time + kEps >= w.until;
    case WaitKind::Realtime: return time_.unscaledTime + kEps >= w.until;
    // Strictly greater, so the wait cannot end in the frame it names.
    case WaitKind::Frame: return time_.frameCount > w.frame;
    case WaitKind::Until: return !w.predicate || w.predicate();
    // Follows the chain of children down: a parent is ready when its innermost child is.
    case WaitKind::Child: return !w.child || WaitDone(w.child.promise().wait);
  }
  return true;
}

// Resumes a routine until its next wait. Returns true when it has ended, by finishing or by an
// exception, and false while it still waits. The caller keeps ownership of h; finished children
// are destroyed here.
bool World::StepHandle(Routine::Handle h, const Object* owner) {
  auto& wait = h.promise().wait;
  if (wait.kind == detail::WaitKind::Child && wait.child) {
    // The innermost child goes first; its parent is resumed only after the child has ended. A
    // child that failed was logged and also counts as ended, so the parent carries on.
    if (!StepHandle(wait.child, owner)) return false;
    wait.child.destroy();
    wait.child = {};
  }
  for (;;) {
    // Cleared before resuming, so the kind seen afterwards comes from this run and not from the
    // last wait.
    wait.kind = detail::WaitKind::None;
    // Refreshed before each resume, so the routine reads the current times through its promise.
    routineClock_ = {time_.time, time_.unscaledTime, time_.frameCount};
    h.promise().clock = &routineClock_;
    h.resume();
    if (h.promise().error) {
      // Thrown again inside SafeCall so that it is logged like other callback failures, under the
      // owner's name.
      auto err = std::exchange(h.promise().error, nullptr);
      SafeCall(owner, "routine", [&] { std::rethrow_exception(err); });
      return true;
    }
    if (h.done()) return true;
    // Any wait other than a live child returns control to the frame loop.
    if (wait.kind != detail::WaitKind::Child || !wait.child) return false;
    if (!StepHandle(wait.child, owner)) return false;  // the child runs at once up to its first wait
    wait.child.destroy();
    wait.child = {};
  }
}

// Takes over the coroutine and runs it at once up to its first wait. Returns 0 for an empty
// routine or an inactive owner; in the latter case the frame is destroyed here, as no entry would
// own it.
RoutineId World::StartRoutine(Component& c, Routine routine) {
  Routine::Handle h = routine.Release();
  if (!h) return 0;
  const RoutineId id = nextRoutine_++;
  if (!c.owner_->activeInHierarchy_) {
    Log::Error("Coroutine couldn't be started because " + c.owner_->Path() + " is inactive");
    h.destroy();
    return 0;
  }
  const size_t at = routines_.size();
  // Entered before the first step with the epoch of this moment, so a routine that stops its
  // owner's routines while starting is itself covered.
  routines_.push_back({id, c.Id(), h, c.routineEpoch_});
  // Finished before its first wait. Entries are only appended meanwhile: `at` still names it.
  if (StepHandle(h, &c)) routines_[at].finished = true;
  return id;
}

// Only marks the entry: the routine may be the one now running, and its frame must not be
// destroyed beneath it.
void World::StopRoutine(RoutineId id) {
  for (auto& r : routines_)
    if (r.id == id) r.finished = true;
}

void World::StopRoutinesOf(Component& c) {
  // An entry started at epoch 3 no longer matches once this makes it 4, while routines started
  // afterwards carry 4 and live.
  ++c.routineEpoch_;  // O(1): its entries are dropped when next looked at
}

void World::RunRoutines() {
  // Fixed before the pass: routines started during it have already had their first step in
  // StartRoutine.
  const size_t n = routines_.size();
  for (size_t i = 0; i < n && i < routines_.size(); ++i) {
    if (routines_[i].finished) continue;
    const ObjectId owner = routines_[i].owner;
    auto* c = static_cast<Component*>(Object::Resolve(owner));
    // Checked before the wait, so the predicate of a stopped routine is not called again.
    if (!c || c->destroyQueued_ || !c->owner_->activeInHierarchy_ || c->routineEpoch_ != routines_[i].epoch) {
      routines_[i].finished = true;
      continue;
    }
    // Copied out, because starting a routine from inside this one may move the entries.
    Routine::Handle h = routines_[i].handle;
    if (!WaitDone(h.promise().wait)) continue;
    if (StepHandle(h, c)) routines_[i].finished = true;  // only appends happen meanwhile
  }
  CollectRoutines();
}

void World::CollectRoutines() {
  // Entries leave routines_ first and their frames are destroyed afterwards: destroying a frame
  // runs the destructors of its locals, which should not meet the list halfway through an erase.
  std::vector<Routine::Handle> dead = std::move(deadRoutines_);  // kept: ending a routine allocates no list
  dead.clear();
  std::erase_if(routines_, [&](const RoutineEntry& r) {
    bool over = r.finished;
    if (!over) {
      auto* c = static_cast<Component*>(Object::Resolve(r.owner));
      over = !c || c->routineEpoch_ != r.epoch;
    }
    if (over) dead.push_back(r.handle);
    return over;
  });
  for (auto h : dead) DestroyRoutineHandle(h);
  dead.clear();
  deadRoutines_ = std::move(dead);
}

// ---------------------------------------------------------------------------------------------
// The frame

const char* PhaseName(Phase phase) {
  switch (phase) {
    case Phase::FrameStart: return "FrameStart";
    case Phase::BeforeFixed: return "BeforeFixed";
    case Phase::Fixed: return "Fixed";
    case Phase::AfterFixed: return "AfterFixed";
    case Phase::Update: return "Update";
    case Phase::Late: return "Late";
    case Phase::Render: return "Render";
  }
  return "?";
}

// Takes ownership and registers the system before OnCreated runs. If OnCreated throws, the failure
// is logged and the system stays registered.
void World::AdoptSystem(std::type_index type, std::unique_ptr<System> system) {
  system->world_ = this;
  systemsByType_[type] = system.get();
  systemNames_.emplace_back(type.name(), system.get());
  System& added = *system;
  systems_.push_back(std::move(system));
  SafeCall(nullptr, added.Name(), [&] { added.OnCreated(); });
}

void World::RunIn(System& system, Phase phase) {
  auto& list = phases_[int(phase)];
  // Registering twice for a phase has no effect; systems run in the order they were first
  // registered.
  if (std::find(list.begin(), list.end(), &system) == list.end()) list.push_back(&system);
}

std::vector<const System*> World::SystemsIn(Phase phase) const {
  return {phases_[int(phase)].begin(), phases_[int(phase)].end()};
}

// Runs a phase's systems from a copy of its list. That copy is a single shared buffer, so a phase
// must not be run from inside another.
void World::RunPhase(Phase phase, double dt) {
  const auto& list = phases_[int(phase)];
  if (list.empty()) return;
  // A system registered during the pass runs from the next one.
  phaseScratch_.assign(list.begin(), list.end());
  for (System* s : phaseScratch_) {
    // One pointer captured: small enough for std::function to keep inline, so a frame allocates nothing.
    struct Call {
      System* system;
      Phase phase;
      double dt;
    } call{s, phase, dt};
    // The clock is read only when a timer is attached; the timer receives seconds.
    const auto t0 = systemTimer_ ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    if (!SafeCall(nullptr, s->Name(), [c = &call] { c->system->Run(c->phase, c->dt); }))
      Log::Error(std::string("System ") + std::string(s->Name()) + " failed in phase " + PhaseName(phase));
    if (systemTimer_)
      systemTimer_->Ran(*s, phase, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  phaseScratch_.clear();
}

void World::TellSystemsLoaded(Scene& scene) {
  for (auto& s : systems_) SafeCall(nullptr, s->Name(), [&] { s->OnSceneLoaded(scene); });
}

void World::TellSystemsUnloading(Scene& scene) {
  for (auto& s : systems_) SafeCall(nullptr, s->Name(), [&] { s->OnSceneUnloading(scene); });
}

template <uint32_t Component::*Slot>
void World::RunList(const CallList<Slot>& list, const char* name, void (Component::*fn)()) {
  // Walks a snapshot, since callbacks may add or remove components. ForgetComponent puts null in
  // place of one that is freed meanwhile.
  list.Snapshot(scratch_);
  for (size_t i = 0; i < scratch_.size(); ++i) {
    Component* c = scratch_[i];
    // Checked right before each call, as an earlier callback in the pass may have disabled or
    // destroyed this component. The started_ test keeps these callbacks from coming before Start.
    if (!c || !c->enabledCalled_ || !c->started_ || c->destroyQueued_) continue;
    CallLifecycle(*c, name, fn);
  }
  // Must be left empty: ForgetComponent takes a non-empty scratch_ as the sign of a pass in
  // progress.
  scratch_.clear();
}

void World::RunStarts() {
  // After this pass the active scene's first Starts are behind it (a Start that switched the
  // scene at once leaves the new one unstarted).
  Scene* const scene = activeScene_.get();
  if (pendingStarts_.empty()) {
    scene->started_ = true;
    return;
  }
  // The queue and its batch are kept lists swapped in and out, so a frame that starts an object
  // switched on in play (a pooled car, a map dot) allocates nothing once they have grown.
  std::vector<ObjectId>& queued = startQueue_;
  queued.clear();
  // Empties pendingStarts_ before the first Start, so components enabled by a Start are queued for
  // the next frame.
  queued.swap(pendingStarts_);
  std::vector<Component*>& batch = startBatch_;
  batch.clear();
  for (const ObjectId& id : queued)
    if (auto* c = static_cast<Component*>(Object::Resolve(id))) batch.push_back(c);
  if (batch.size() <= 64) {
    // In play a few at a time: sorted in place, as stable_sort would but with no buffer.
    for (size_t i = 1; i < batch.size(); ++i)
      for (size_t j = i; j > 0 && ByOrder{}(batch[j], batch[j - 1]); --j) std::swap(batch[j], batch[j - 1]);
  } else {
    std::stable_sort(batch.begin(), batch.end(), ByOrder{});
  }
  queued.clear();
  // Back to ids in sorted order, because a Start may destroy components later in the batch.
  for (Component* c : batch) queued.push_back(c->Id());
  batch.clear();
  for (const ObjectId& id : queued) {
    auto* c = static_cast<Component*>(Object::Resolve(id));
    if (!c) continue;
    // Cleared before the checks, so a component skipped here can be queued again by Wake.
    c->startQueued_ = false;
    if (c->started_ || c->destroyQueued_ || !c->enabledCalled_) continue;  // re-queued on its next OnEnable
    c->started_ = true;
    CallLifecycle(*c, "Start", &Component::Start);
  }
  if (activeScene_.get() == scene) scene->started_ = true;
}

// Advances the world by one frame. The real time passed drives the unscaled clock and rendering;
// game time is clamped and scaled. Destruction and scene changes come last, after the frame's
// other work.
void World::Step(double realDt) {
  Running running(this);
  if (realDt < 0) realDt = 0;
  ++time_.frameCount;
  time_.unscaledDeltaTime = realDt;
  time_.unscaledTime += realDt;
  const double scale = std::max(0.0, time_.timeScale);
  // Clamped first, then scaled: after a 2 s stall with a maximum of 0.1 and a timeScale of 0.5,
  // game time moves by 0.05 while unscaledTime moves by 2.
  time_.deltaTime = std::min(realDt, time_.maximumDeltaTime) * scale;
  time_.time += time_.deltaTime;

  input_.BeginFrame();
  RunPhase(Phase::FrameStart, realDt);

  fixedAccumulator_ += time_.deltaTime;
  const double frameDelta = time_.deltaTime;
  // Takes as many whole fixed steps as have built up and carries the rest over: 0.05 with a step
  // of 0.02 gives two steps and leaves 0.01. The test for a positive step prevents an endless
  // loop.
  while (fixedAccumulator_ + kEps >= time_.fixedDeltaTime && time_.fixedDeltaTime > 0) {
    fixedAccumulator_ -= time_.fixedDeltaTime;
    time_.fixedTime += time_.fixedDeltaTime;
    time_.inFixedStep = true;
    // FixedUpdate code that reads deltaTime gets the fixed step; the frame's own value returns
    // after each step.
    time_.deltaTime = time_.fixedDeltaTime;
    RunPhase(Phase::BeforeFixed, time_.fixedDeltaTime);
    RunList(fixedUpdaters_, "FixedUpdate", &Component::FixedUpdate);
    RunPhase(Phase::Fixed, time_.fixedDeltaTime);
    RunPhase(Phase::AfterFixed, time_.fixedDeltaTime);
    time_.inFixedStep = false;
    time_.deltaTime = frameDelta;
  }

  // Comes after the fixed steps and before Update, so a newly enabled component can get Update in
  // this frame, but FixedUpdate from the next one on.
  RunStarts();
  RunList(updaters_, "Update", &Component::Update);
  RunPhase(Phase::Update, time_.deltaTime);
  RunInvokes();
  RunRoutines();
  RunList(lateUpdaters_, "LateUpdate", &Component::LateUpdate);
  RunPhase(Phase::Late, time_.deltaTime);
  RunPhase(Phase::Render, realDt);
  FreeDestroyed();
  // A second collection, for routines whose owners FreeDestroyed has just removed.
  CollectRoutines();
  AdvanceAsync();
  // A scene asked for during the frame is loaded only now, when no pass is walking the old one's
  // components.
  if (pendingSceneSet_) SwitchScene();
}

// Acts only on a change of state. Input is released on entering pause, not on leaving it.
void World::SetApplicationPaused(bool paused) {
  if (appPaused_ == paused) return;
  appPaused_ = paused;
  if (paused) input_.ReleaseAll();
  // Gathered as ids first, since a callback may destroy or switch off others; one freed meanwhile
  // is skipped.
  std::vector<ObjectId> ids;
  ForEachObject([&](GameObject& g) {
    for (const auto& c : g.components_)
      if (c->enabledCalled_) ids.push_back(c->Id());
  }, false);
  for (const ObjectId& id : ids)
    if (auto* c = static_cast<Component*>(Object::Resolve(id)))
      SafeCall(c, "OnApplicationPause", [&] { c->OnApplicationPause(paused); });
}

// ---------------------------------------------------------------------------------------------
// Scenes

void World::RegisterScene(std::string name, SceneBuilder builder) { codeScenes_[std::move(name)] = std::move(builder); }

std::filesystem::path World::SceneFile(std::string_view name) const {
  return contentRoot_ / "scenes" / (std::string(name) + ".json");
}

// Scenes registered from code come first and may have any non-empty name. For files, a slash or
// ".." is refused, which keeps the path inside the scenes folder.
bool World::SceneExists(std::string_view name) const {
  if (name.empty()) return false;
  if (codeScenes_.count(std::string(name))) return true;
  if (name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos) return false;
  std::error_code ec;
  // The error_code form reports a file system failure as false and does not throw.
  return !contentRoot_.empty() && std::filesystem::is_regular_file(SceneFile(name), ec);
}

bool World::LoadScene(std::string_view name) {
  ENGINE_CHECK_V(SceneExists(name), false, "Scene '" + std::string(name) + "' couldn't be loaded: it is not in the content");
  // Just a request, carried out at the end of Step. A second call in the same frame replaces the
  // first.
  pendingScene_ = std::string(name);
  pendingSceneSet_ = true;
  return true;
}

void World::RetireActiveScene() {
  // Systems hear of it while the scene's objects still exist, so they can let go of them.
  TellSystemsUnloading(*activeScene_);
  DiscardScene(*activeScene_);
  destroyQueue_.clear();
  // The load now under way replaces a request made earlier, including one made by the old scene's
  // OnDestroy.
  pendingSceneSet_ = false;
}

// Replaces the active scene at once: discard the old one, build the new one asleep, then wake it
// and tell the systems. Returns false, leaving the current scene alone, when the name is unknown.
bool World::LoadSceneNow(std::string_view name) {
  ENGINE_CHECK_V(SceneExists(name), false, "Scene '" + std::string(name) + "' couldn't be loaded: it is not in the content");
  Running running(this);
  // Copied before the old scene goes, because name may point at text owned by one of its objects.
  const std::string sceneName(name);
  RetireActiveScene();
  auto scene = std::make_unique<Scene>(sceneName, Scene::Kind::Normal);
  Scene* raw = scene.get();
  activeScene_ = std::move(scene);
  auto it = codeScenes_.find(sceneName);
  // Sends objects created without a parent into this scene while it is built.
  buildTarget_ = raw;
  if (it != codeScenes_.end()) {
    // A copy, so the builder stays intact if its scene name is registered anew while it runs.
    auto builder = it->second;
    SafeCall(nullptr, "scene builder " + sceneName, [&] { builder(*this); });
  } else {
    SceneBuild build(*this, *raw, SceneFile(sceneName));
    build.Parse();
    // The planner gets its turn between parsing and building, when the file has been read but no
    // object has been built from it.
    if (buildPlanner_) SafeCall(nullptr, "build planner " + sceneName, [&] { buildPlanner_(sceneName, build); });
    build.Build();
  }
  buildTarget_ = nullptr;
  ActivateScene(*raw);
  TellSystemsLoaded(*raw);
  NoteLoadEnded();
  return true;
}

void World::NoteLoadEnded() {
  ++scenesLoaded_;
  lastLoadEnded_ = std::chrono::steady_clock::now();
}

// Destroys roots from last to first, reading the list afresh each time because callbacks may
// change it.
void World::DiscardScene(Scene& scene) {
  while (!scene.roots_.empty()) {
    GameObject& r = *scene.roots_.back();
    DestroyNow(r);
    // DestroyNow returns early for a root already being destroyed further up the call stack.
    // Removing it here frees it and lets the loop go on.
    if (!scene.roots_.empty() && scene.roots_.back().get() == &r) scene.roots_.pop_back();
  }
}

void World::SwitchScene() {
  pendingSceneSet_ = false;
  // A copy, since callbacks during the load may set pendingScene_ to another name.
  const std::string name = pendingScene_;
  LoadSceneNow(name);
}

// The result is not null: for an unknown scene it is an operation already marked done. Otherwise
// the caller and asyncOps_ share it, and AdvanceAsync moves it along.
std::shared_ptr<AsyncOperation> World::LoadSceneAsync(std::string_view name) {
  auto op = std::make_shared<AsyncOperation>();
  op->sceneName_ = std::string(name);
  if (!SceneExists(name)) {
    Log::Error("Scene '" + std::string(name) + "' couldn't be loaded: it is not in the content");
    op->done_ = true;
    return op;
  }
  asyncOps_.push_back(op);
  return op;
}

void World::AdvanceAsync() {
  // One stage per frame: read, build (hidden), then hold at 0.9 until activation is allowed.
  for (size_t i = 0; i < asyncOps_.size(); ++i) {
    auto op = asyncOps_[i];
    if (op->done_) continue;
    switch (op->stage_) {
      case 0:
        // A scene registered from code has no file to read, so its early stages only move the
        // progress; LoadSceneNow builds it at activation.
        if (!codeScenes_.count(op->sceneName_)) {
          op->pending_ = std::make_unique<Scene>(op->sceneName_, Scene::Kind::Normal);
          op->build_ = std::make_unique<SceneBuild>(*this, *op->pending_, SceneFile(op->sceneName_));
          op->build_->Parse();
          if (buildPlanner_)
            SafeCall(nullptr, "build planner " + op->sceneName_, [&] { buildPlanner_(op->sceneName_, *op->build_); });
        }
        op->progress_ = 0.3f;
        op->stage_ = 1;
        break;
      case 1:
        if (op->build_) op->build_->Build();
        op->progress_ = 0.6f;
        op->stage_ = 2;
        break;
      case 2:
        op->progress_ = 0.9f;
        op->stage_ = 3;
        break;
      default:
        // Progress reads 0.3, 0.6 and 0.9 after the first three frames, so activation comes in the
        // fourth at the earliest.
        if (!op->allowSceneActivation) break;
        ActivateAsync(*op);
        return;  // the scene changed; other operations belonged to the old one
    }
  }
  std::erase_if(asyncOps_, [](const auto& op) { return op->done_; });
}

void World::ActivateAsync(AsyncOperation& op) {
  // Holds references to the operations, this one included, while the list is emptied. Loads begun
  // by the new scene's callbacks then go into a fresh list and are not cancelled below.
  auto keep = asyncOps_;
  asyncOps_.clear();
  if (!op.pending_) {
    LoadSceneNow(op.sceneName_);
  } else {
    RetireActiveScene();
    // The build is dropped before the scene it refers to changes owner.
    op.build_.reset();
    activeScene_ = std::move(op.pending_);
    // Objects were built into the pending scene; they now belong to the live one.
    ActivateScene(*activeScene_);
    TellSystemsLoaded(*activeScene_);
    NoteLoadEnded();
  }
  op.progress_ = 1;
  op.done_ = true;
  for (auto& other : keep)
    if (other.get() != &op) {
      // The other loads are abandoned along with their hidden scenes. They are marked done as
      // well, so done does not by itself mean that the scene became active.
      other->build_.reset();
      if (other->pending_) DiscardScene(*other->pending_);
      other->pending_.reset();
      other->done_ = true;
    }
}

}  // namespace engine
