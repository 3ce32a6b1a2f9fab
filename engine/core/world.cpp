// The frame loop and object lifetime; the order of one frame is written down in world.h.
#include "engine/core/world.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/reflection.h"
#include "engine/core/scene_file.h"

namespace engine {
namespace {

constexpr double kEps = 1e-9;
// Worlds alive, newest last; they need not die in the order they were made (a test replacing
// its world makes the new one before the old one goes).
std::vector<World*>& LiveWorlds() {
  static std::vector<World*> worlds;
  return worlds;
}

int OrderOf(const Component* c) { return c->Type() ? c->Type()->executionOrder : 0; }


void CollectDepthFirst(GameObject& go, std::vector<GameObject*>& out) {
  out.push_back(&go);
  for (const auto& ch : go.children()) CollectDepthFirst(*ch, out);
}

void DestroyRoutineHandle(Routine::Handle h) {
  if (h) h.destroy();  // the promise destroys a nested child it still holds
}

}  // namespace

detail::RoutineClock& detail::CurrentRoutineClock() {
  static RoutineClock clock;
  return clock;
}

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  return std::uniform_int_distribution<int>(minInclusive, maxExclusive - 1)(rng_);
}

float Random::Range(float minInclusive, float maxInclusive) {
  if (maxInclusive <= minInclusive) return minInclusive;
  return std::uniform_real_distribution<float>(minInclusive, maxInclusive)(rng_);
}

World::World() {
  LiveWorlds().push_back(this);
  activeScene_ = std::make_unique<Scene>("", Scene::Kind::Normal);
  activeScene_->live_ = true;
  persistent_.live_ = true;
}

World::~World() {
  // Everything says goodbye (OnDisable, OnDestroy) before anything is freed.
  for (Scene* s : {activeScene_.get(), &persistent_, &templates_}) DiscardScene(*s);
  for (auto& op : asyncOps_) {
    op->build_.reset();
    if (op->pending_) DiscardScene(*op->pending_);
  }
  for (auto& r : routines_) DestroyRoutineHandle(r.handle);
  routines_.clear();
  for (auto& list : phases_) list.clear();
  while (!systems_.empty()) systems_.pop_back();  // newest first
  systemsByType_.clear();
  std::erase(LiveWorlds(), this);
}

World* World::Current() { return LiveWorlds().empty() ? nullptr : LiveWorlds().back(); }

bool World::ByOrder::operator()(const Component* a, const Component* b) const {
  const int oa = OrderOf(a), ob = OrderOf(b);
  if (oa != ob) return oa < ob;
  return a->CreationOrder() < b->CreationOrder();
}

// ---------------------------------------------------------------------------------------------
// Calls

bool World::SafeCall(const Object* target, std::string_view callback, const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (const NullReferenceError& e) {
    Log::Error("NullReferenceException in " + std::string(callback) + " of " +
               (target ? target->DebugName() : std::string("a listener")) + ": " + e.what());
  } catch (const std::exception& e) {
    Log::Error("Exception in " + std::string(callback) + " of " +
               (target ? target->DebugName() : std::string("a listener")) + ": " + e.what());
  }
  return false;
}

void World::CallLifecycle(Component& c, const char* name, void (Component::*fn)()) {
  SafeCall(&c, name, [&] { (c.*fn)(); });
}

void World::ReportAuthoringError(const std::string& message) {
  ++authoringErrors_;
  Log::Error(message);
}

// ---------------------------------------------------------------------------------------------
// Components and activation

void World::AttachComponent(GameObject& go, Component& c) {
  c.seq_ = nextSeq_++;
  auto insert = [&](std::vector<Component*>& list) {
    list.insert(std::upper_bound(list.begin(), list.end(), &c, ByOrder{}), &c);
  };
  if (c.callbacks_ & kHasUpdate) insert(updaters_);
  if (c.callbacks_ & kHasFixedUpdate) insert(fixedUpdaters_);
  if (c.callbacks_ & kHasLateUpdate) insert(lateUpdaters_);
  if (go.activeInHierarchy_) Wake(c);
}

void World::Wake(Component& c) {
  GameObject& go = *c.owner_;
  if (!go.activeInHierarchy_ || c.destroyQueued_) return;
  if (!c.awoken_) {
    c.awoken_ = true;
    CallLifecycle(c, "Awake", &Component::Awake);
  }
  if (c.enabled_ && !c.enabledCalled_ && go.activeInHierarchy_ && !c.destroyQueued_) {
    c.enabledCalled_ = true;
    CallLifecycle(c, "OnEnable", &Component::OnEnable);
    if (!c.started_ && !c.startQueued_) {
      c.startQueued_ = true;
      pendingStarts_.push_back(&c);
    }
  }
}

void World::OnComponentEnabledChanged(Component& c) {
  if (c.enabled_) {
    if (c.awoken_) Wake(c);
  } else if (c.enabledCalled_) {
    c.enabledCalled_ = false;
    CallLifecycle(c, "OnDisable", &Component::OnDisable);
  }
}

void World::RecomputeActive(GameObject& go, bool parentActive) {
  // Flags first for the whole subtree, callbacks after, so an Awake sees a consistent hierarchy.
  std::vector<GameObject*> woke, slept;
  std::function<void(GameObject&, bool)> walk = [&](GameObject& g, bool pa) {
    const bool now = g.activeSelf_ && pa && !g.destroyQueued_;
    if (now != g.activeInHierarchy_) (now ? woke : slept).push_back(&g);
    g.activeInHierarchy_ = now;
    for (const auto& ch : g.children_) walk(*ch, now);
  };
  walk(go, parentActive);
  const ObjectId rootId = go.Id();
  for (GameObject* g : slept) {
    for (size_t i = 0; i < g->components_.size(); ++i) {
      Component& c = *g->components_[i];
      StopRoutinesOf(c);
      if (c.enabledCalled_) {
        c.enabledCalled_ = false;
        CallLifecycle(c, "OnDisable", &Component::OnDisable);
      }
    }
  }
  for (GameObject* g : woke) {
    if (!Object::Resolve(rootId)) break;
    for (size_t i = 0; i < g->components_.size(); ++i) Wake(*g->components_[i]);
  }
}

void World::OnActiveChanged(GameObject& go) {
  const bool parentActive = go.parent_ ? go.parent_->activeInHierarchy_ : (go.scene_ && go.scene_->live_);
  RecomputeActive(go, parentActive);
}

void World::SetSceneOf(GameObject& go, Scene* scene) {
  go.scene_ = scene;
  for (const auto& ch : go.children_) SetSceneOf(*ch, scene);
}

void World::OnReparented(GameObject& go, Scene* newScene) {
  if (go.scene_ != newScene) SetSceneOf(go, newScene);
  OnActiveChanged(go);
}

void World::ActivateScene(Scene& scene) {
  // Scene load: every Awake/OnEnable before any Start, by execution order then file order.
  scene.live_ = true;
  std::vector<GameObject*> all;
  for (const auto& r : scene.roots_) CollectDepthFirst(*r, all);
  for (GameObject* g : all) g->activeInHierarchy_ = g->activeSelf_ && (g->parent_ ? g->parent_->activeInHierarchy_ : true);
  std::vector<Component*> comps;
  for (GameObject* g : all)
    if (g->activeInHierarchy_)
      for (const auto& c : g->components_) comps.push_back(c.get());
  std::stable_sort(comps.begin(), comps.end(), ByOrder{});
  std::vector<ObjectId> ids;
  for (Component* c : comps) ids.push_back(c->Id());
  for (const ObjectId& id : ids)
    if (auto* c = static_cast<Component*>(Object::Resolve(id))) Wake(*c);
}

// ---------------------------------------------------------------------------------------------
// Objects

GameObject& World::CreateGameObject(std::string name, GameObject* parent) {
  Scene* target = parent ? parent->scene_ : (buildTarget_ ? buildTarget_ : activeScene_.get());
  return CreateIn(*target, std::move(name), parent);
}

GameObject& World::CreateIn(Scene& scene, std::string name, GameObject* parent) {
  auto go = std::make_unique<GameObject>(*this, std::move(name));
  GameObject& ref = *go;
  ref.scene_ = &scene;
  ref.parent_ = parent;
  ref.activeInHierarchy_ = parent ? parent->activeInHierarchy_ : scene.live_;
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

GameObject* World::CloneInto(const GameObject& original, GameObject* parent, const glm::vec3* position,
                             const glm::quat* rotation) {
  // Built off to the side in the template store (never awake), so no Awake sees half-copied fields.
  std::map<uint64_t, Object*> remap;
  std::vector<std::pair<const Component*, Component*>> pairs;
  std::function<GameObject&(const GameObject&, GameObject*)> clone = [&](const GameObject& src,
                                                                        GameObject* dstParent) -> GameObject& {
    GameObject& dst = CreateIn(templates_, src.name_, dstParent);
    dst.tag_ = src.tag_;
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
      copy.enabled_ = c->enabled_;
      remap[RemapKey(c->Id())] = &copy;
      pairs.emplace_back(c.get(), &copy);
    }
    for (const auto& ch : src.children_) clone(*ch, &dst);
    return dst;
  };
  GameObject& root = clone(original, nullptr);
  if (original.scene_ && original.scene_->kind() != Scene::Kind::Templates) root.name_ += "(Clone)";
  for (auto& [src, dst] : pairs) {
    const TypeInfo* t = src->type_;
    SaveContext save{SaveContext::Mode::Ids};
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
  if (position) root.transform_.SetPosition(*position);
  if (rotation) root.transform_.SetRotation(*rotation);
  OnActiveChanged(root);
  return &root;
}

void World::Destroy(GameObject* object, double delay) {
  if (!object) return;
  destroyQueue_.push_back({object->Id(), time_.time + std::max(0.0, delay)});
}

void World::Destroy(Component* component, double delay) {
  if (!component) return;
  destroyQueue_.push_back({component->Id(), time_.time + std::max(0.0, delay)});
}

void World::ForgetComponent(Component& c) {
  auto drop = [&](std::vector<Component*>& list) {
    auto it = std::find(list.begin(), list.end(), &c);
    if (it != list.end()) list.erase(it);
  };
  drop(updaters_);
  drop(fixedUpdaters_);
  drop(lateUpdaters_);
  drop(pendingStarts_);
  std::replace(scratch_.begin(), scratch_.end(), &c, static_cast<Component*>(nullptr));
  for (auto& inv : invokes_)
    if (inv.target == c.Id()) inv.cancelled = true;
  StopRoutinesOf(c);
}

void World::DestroyNow(GameObject& go) {
  if (go.destroyQueued_) return;
  std::vector<GameObject*> all;
  CollectDepthFirst(go, all);
  for (GameObject* g : all) g->destroyQueued_ = true;
  const ObjectId id = go.Id();
  // OnDisable for what was active, then OnDestroy for what was awake.
  for (GameObject* g : all) {
    g->activeInHierarchy_ = false;
    for (const auto& c : g->components_) {
      StopRoutinesOf(*c);
      if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        CallLifecycle(*c, "OnDisable", &Component::OnDisable);
      }
    }
  }
  for (GameObject* g : all)
    for (const auto& c : g->components_) {
      c->destroyQueued_ = true;
      if (c->awoken_) CallLifecycle(*c, "OnDestroy", &Component::OnDestroy);
    }
  if (!Object::Resolve(id)) return;
  for (GameObject* g : all)
    for (const auto& c : g->components_) ForgetComponent(*c);
  go.DetachFromOwner().reset();
}

void World::DestroyComponentNow(Component& c) {
  if (c.destroyQueued_) return;
  c.destroyQueued_ = true;
  StopRoutinesOf(c);
  if (c.enabledCalled_) {
    c.enabledCalled_ = false;
    CallLifecycle(c, "OnDisable", &Component::OnDisable);
  }
  if (c.awoken_) CallLifecycle(c, "OnDestroy", &Component::OnDestroy);
  ForgetComponent(c);
  auto& list = c.owner_->components_;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->get() == &c) {
      std::unique_ptr<Component> doomed = std::move(*it);
      list.erase(it);
      break;
    }
}

void World::FreeDestroyed() {
  // OnDestroy may destroy more; keep going until the queue holds only later deadlines.
  for (int round = 0; round < 16; ++round) {
    std::vector<PendingDestroy> due, later;
    for (const auto& p : destroyQueue_) (p.due <= time_.time + kEps ? due : later).push_back(p);
    if (due.empty()) break;
    destroyQueue_ = std::move(later);
    for (const auto& p : due) {
      Object* o = Object::Resolve(p.target);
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
  if (g && !includeInactive && !g->activeInHierarchy_) return nullptr;
  return g;
}

GameObject* World::Find(std::string_view nameOrPath) const {
  if (nameOrPath.find('/') != std::string_view::npos) {
    std::string_view p = nameOrPath.starts_with('/') ? nameOrPath.substr(1) : nameOrPath;
    if (GameObject* g = FindIn(*activeScene_, p, false)) return g;
    return FindIn(persistent_, p, false);
  }
  GameObject* found = nullptr;
  ForEachObject([&](GameObject& g) {
    if (!found && g.name_ == nameOrPath) found = &g;
  }, false);
  return found;
}

GameObject* World::FindPath(std::string_view path, bool includeInactive) const {
  if (GameObject* g = FindIn(*activeScene_, path, includeInactive)) return g;
  return FindIn(persistent_, path, includeInactive);
}

GameObject* World::FindWithTag(std::string_view tag) const {
  GameObject* found = nullptr;
  ForEachObject([&](GameObject& g) {
    if (!found && g.tag_ == tag) found = &g;
  }, false);
  return found;
}

std::vector<GameObject*> World::FindGameObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  ForEachObject([&](GameObject& g) {
    if (g.tag_ == tag) out.push_back(&g);
  }, false);
  return out;
}

void World::ForEachObject(const std::function<void(GameObject&)>& fn, bool includeInactive) const {
  std::function<void(GameObject&)> walk = [&](GameObject& g) {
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
  invokes_.push_back({c.Id(), std::move(name), std::move(fn), time_.time + std::max(0.0, delay), rate, invokeSeq_++});
}

void World::CancelInvokes(const Component& c, std::string_view name, bool all) {
  for (auto& inv : invokes_)
    if (inv.target == c.Id() && (all || inv.name == name)) inv.cancelled = true;
}

bool World::HasInvoke(const Component& c, std::string_view name, bool any) const {
  for (const auto& inv : invokes_)
    if (!inv.cancelled && inv.target == c.Id() && (any || inv.name == name)) return true;
  return false;
}

void World::RunInvokes() {
  const double now = time_.time + kEps;
  std::vector<std::pair<double, uint64_t>> due;
  for (const auto& inv : invokes_)
    if (!inv.cancelled && inv.due <= now) due.emplace_back(inv.due, inv.seq);
  std::sort(due.begin(), due.end());
  for (const auto& [when, seq] : due) {
    for (int guard = 0; guard < 1000; ++guard) {
      auto it = std::find_if(invokes_.begin(), invokes_.end(), [seq = seq](const Invocation& i) { return i.seq == seq; });
      if (it == invokes_.end() || it->cancelled || it->due > now) break;
      auto* target = static_cast<Component*>(Object::Resolve(it->target));
      if (!target || target->destroyQueued_) {
        it->cancelled = true;
        break;
      }
      const std::function<void()> fn = it->fn;  // the list may grow while it runs
      const std::string name = it->name;
      if (it->rate > 0) it->due += it->rate;
      else it->cancelled = true;
      SafeCall(target, name, fn);
    }
  }
  std::erase_if(invokes_, [](const Invocation& i) { return i.cancelled; });
}

// ---------------------------------------------------------------------------------------------
// Routines

bool World::WaitDone(const detail::WaitState& w) const {
  using detail::WaitKind;
  switch (w.kind) {
    case WaitKind::None: return true;
    case WaitKind::Scaled: return time_.time + kEps >= w.until;
    case WaitKind::Realtime: return time_.unscaledTime + kEps >= w.until;
    case WaitKind::Frame: return time_.frameCount > w.frame;
    case WaitKind::Until: return !w.predicate || w.predicate();
    case WaitKind::Child: return !w.child || WaitDone(w.child.promise().wait);
  }
  return true;
}

bool World::StepHandle(Routine::Handle h, const Object* owner) {
  auto& wait = h.promise().wait;
  if (wait.kind == detail::WaitKind::Child && wait.child) {
    if (!StepHandle(wait.child, owner)) return false;
    wait.child.destroy();
    wait.child = {};
  }
  for (;;) {
    wait.kind = detail::WaitKind::None;
    auto& clock = detail::CurrentRoutineClock();
    clock = {time_.time, time_.unscaledTime, time_.frameCount};
    h.resume();
    if (h.promise().error) {
      auto err = std::exchange(h.promise().error, nullptr);
      SafeCall(owner, "routine", [&] { std::rethrow_exception(err); });
      return true;
    }
    if (h.done()) return true;
    if (wait.kind != detail::WaitKind::Child || !wait.child) return false;
    if (!StepHandle(wait.child, owner)) return false;  // the child runs at once up to its first wait
    wait.child.destroy();
    wait.child = {};
  }
}

RoutineId World::StartRoutine(Component& c, Routine routine) {
  Routine::Handle h = routine.Release();
  if (!h) return 0;
  const RoutineId id = nextRoutine_++;
  if (!c.owner_->activeInHierarchy_) {
    Log::Error("Coroutine couldn't be started because " + c.owner_->Path() + " is inactive");
    h.destroy();
    return 0;
  }
  routines_.push_back({id, c.Id(), h});
  if (StepHandle(h, &c)) {
    // Finished before its first wait. The entry may have moved; find it by id.
    for (auto& r : routines_)
      if (r.id == id) r.finished = true;
  }
  return id;
}

void World::StopRoutine(RoutineId id) {
  for (auto& r : routines_)
    if (r.id == id) r.finished = true;
}

void World::StopRoutinesOf(const Component& c) {
  for (auto& r : routines_)
    if (r.owner == c.Id()) r.finished = true;
}

void World::RunRoutines() {
  const size_t n = routines_.size();
  for (size_t i = 0; i < n && i < routines_.size(); ++i) {
    if (routines_[i].finished) continue;
    const ObjectId owner = routines_[i].owner;
    auto* c = static_cast<Component*>(Object::Resolve(owner));
    if (!c || c->destroyQueued_ || !c->owner_->activeInHierarchy_) {
      routines_[i].finished = true;
      continue;
    }
    Routine::Handle h = routines_[i].handle;
    if (!WaitDone(h.promise().wait)) continue;
    const RoutineId id = routines_[i].id;
    if (StepHandle(h, c))
      for (auto& r : routines_)
        if (r.id == id) r.finished = true;
  }
  CollectRoutines();
}

void World::CollectRoutines() {
  std::vector<Routine::Handle> dead;
  std::erase_if(routines_, [&](const RoutineEntry& r) {
    if (r.finished) dead.push_back(r.handle);
    return r.finished;
  });
  for (auto h : dead) DestroyRoutineHandle(h);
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

void World::AdoptSystem(std::type_index type, std::unique_ptr<System> system) {
  system->world_ = this;
  systemsByType_[type] = system.get();
  System& added = *system;
  systems_.push_back(std::move(system));
  SafeCall(nullptr, added.Name(), [&] { added.OnCreated(); });
}

void World::RunIn(System& system, Phase phase) {
  auto& list = phases_[int(phase)];
  if (std::find(list.begin(), list.end(), &system) == list.end()) list.push_back(&system);
}

std::vector<const System*> World::SystemsIn(Phase phase) const {
  return {phases_[int(phase)].begin(), phases_[int(phase)].end()};
}

void World::RunPhase(Phase phase, double dt) {
  const auto& list = phases_[int(phase)];
  if (list.empty()) return;
  // A system registered during the pass runs from the next one.
  phaseScratch_.assign(list.begin(), list.end());
  for (System* s : phaseScratch_) {
    if (!SafeCall(nullptr, s->Name(), [&] { s->Run(phase, dt); }))
      Log::Error(std::string("System ") + std::string(s->Name()) + " failed in phase " + PhaseName(phase));
  }
  phaseScratch_.clear();
}

void World::TellSystemsLoaded(Scene& scene) {
  for (auto& s : systems_) SafeCall(nullptr, s->Name(), [&] { s->OnSceneLoaded(scene); });
}

void World::TellSystemsUnloading(Scene& scene) {
  for (auto& s : systems_) SafeCall(nullptr, s->Name(), [&] { s->OnSceneUnloading(scene); });
}

void World::RunList(std::vector<Component*>& list, const char* name, void (Component::*fn)()) {
  scratch_ = list;
  for (size_t i = 0; i < scratch_.size(); ++i) {
    Component* c = scratch_[i];
    if (!c || !c->enabledCalled_ || !c->started_ || c->destroyQueued_) continue;
    CallLifecycle(*c, name, fn);
  }
  scratch_.clear();
}

void World::RunStarts() {
  if (pendingStarts_.empty()) return;
  std::vector<Component*> batch;
  batch.swap(pendingStarts_);
  std::stable_sort(batch.begin(), batch.end(), ByOrder{});
  std::vector<ObjectId> ids;
  for (Component* c : batch) ids.push_back(c->Id());
  for (const ObjectId& id : ids) {
    auto* c = static_cast<Component*>(Object::Resolve(id));
    if (!c) continue;
    c->startQueued_ = false;
    if (c->started_ || c->destroyQueued_ || !c->enabledCalled_) continue;  // re-queued on its next OnEnable
    c->started_ = true;
    CallLifecycle(*c, "Start", &Component::Start);
  }
}

void World::Step(double realDt) {
  if (realDt < 0) realDt = 0;
  ++time_.frameCount;
  time_.unscaledDeltaTime = realDt;
  time_.unscaledTime += realDt;
  const double scale = std::max(0.0, time_.timeScale);
  time_.deltaTime = std::min(realDt, time_.maximumDeltaTime) * scale;
  time_.time += time_.deltaTime;

  input_.BeginFrame();
  RunPhase(Phase::FrameStart, realDt);

  fixedAccumulator_ += time_.deltaTime;
  const double frameDelta = time_.deltaTime;
  while (fixedAccumulator_ + kEps >= time_.fixedDeltaTime && time_.fixedDeltaTime > 0) {
    fixedAccumulator_ -= time_.fixedDeltaTime;
    time_.fixedTime += time_.fixedDeltaTime;
    time_.inFixedStep = true;
    time_.deltaTime = time_.fixedDeltaTime;
    RunPhase(Phase::BeforeFixed, time_.fixedDeltaTime);
    RunList(fixedUpdaters_, "FixedUpdate", &Component::FixedUpdate);
    RunPhase(Phase::Fixed, time_.fixedDeltaTime);
    RunPhase(Phase::AfterFixed, time_.fixedDeltaTime);
    time_.inFixedStep = false;
    time_.deltaTime = frameDelta;
  }

  RunStarts();
  RunList(updaters_, "Update", &Component::Update);
  RunPhase(Phase::Update, time_.deltaTime);
  RunInvokes();
  RunRoutines();
  RunList(lateUpdaters_, "LateUpdate", &Component::LateUpdate);
  RunPhase(Phase::Late, time_.deltaTime);
  RunPhase(Phase::Render, realDt);
  FreeDestroyed();
  CollectRoutines();
  AdvanceAsync();
  if (pendingSceneSet_) SwitchScene();
}

void World::SetApplicationPaused(bool paused) {
  if (appPaused_ == paused) return;
  appPaused_ = paused;
  if (paused) input_.ReleaseAll();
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

bool World::SceneExists(std::string_view name) const {
  if (name.empty()) return false;
  if (codeScenes_.count(std::string(name))) return true;
  if (name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos) return false;
  std::error_code ec;
  return !contentRoot_.empty() && std::filesystem::is_regular_file(SceneFile(name), ec);
}

bool World::LoadScene(std::string_view name) {
  if (!SceneExists(name)) {
    Log::Error("Scene '" + std::string(name) + "' couldn't be loaded: it is not in the content");
    return false;
  }
  pendingScene_ = std::string(name);
  pendingSceneSet_ = true;
  return true;
}

void World::RetireActiveScene() {
  TellSystemsUnloading(*activeScene_);
  DiscardScene(*activeScene_);
  destroyQueue_.clear();
  pendingSceneSet_ = false;
}

bool World::LoadSceneNow(std::string_view name) {
  if (!SceneExists(name)) {
    Log::Error("Scene '" + std::string(name) + "' couldn't be loaded: it is not in the content");
    return false;
  }
  const std::string sceneName(name);
  RetireActiveScene();
  auto scene = std::make_unique<Scene>(sceneName, Scene::Kind::Normal);
  Scene* raw = scene.get();
  activeScene_ = std::move(scene);
  auto it = codeScenes_.find(sceneName);
  buildTarget_ = raw;
  if (it != codeScenes_.end()) {
    auto builder = it->second;
    SafeCall(nullptr, "scene builder " + sceneName, [&] { builder(*this); });
  } else {
    SceneBuild build(*this, *raw, SceneFile(sceneName));
    build.Parse();
    build.Build();
  }
  buildTarget_ = nullptr;
  ActivateScene(*raw);
  TellSystemsLoaded(*raw);
  return true;
}

void World::DiscardScene(Scene& scene) {
  while (!scene.roots_.empty()) {
    GameObject& r = *scene.roots_.back();
    DestroyNow(r);
    if (!scene.roots_.empty() && scene.roots_.back().get() == &r) scene.roots_.pop_back();
  }
}

void World::SwitchScene() {
  pendingSceneSet_ = false;
  const std::string name = pendingScene_;
  LoadSceneNow(name);
}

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
        if (!codeScenes_.count(op->sceneName_)) {
          op->pending_ = std::make_unique<Scene>(op->sceneName_, Scene::Kind::Normal);
          op->build_ = std::make_unique<SceneBuild>(*this, *op->pending_, SceneFile(op->sceneName_));
          op->build_->Parse();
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
        if (!op->allowSceneActivation) break;
        ActivateAsync(*op);
        return;  // the scene changed; other operations belonged to the old one
    }
  }
  std::erase_if(asyncOps_, [](const auto& op) { return op->done_; });
}

void World::ActivateAsync(AsyncOperation& op) {
  auto keep = asyncOps_;
  asyncOps_.clear();
  if (!op.pending_) {
    LoadSceneNow(op.sceneName_);
  } else {
    RetireActiveScene();
    op.build_.reset();
    activeScene_ = std::move(op.pending_);
    // Objects were built into the pending scene; they now belong to the live one.
    ActivateScene(*activeScene_);
    TellSystemsLoaded(*activeScene_);
  }
  op.progress_ = 1;
  op.done_ = true;
  for (auto& other : keep)
    if (other.get() != &op) {
      other->build_.reset();
      if (other->pending_) DiscardScene(*other->pending_);
      other->pending_.reset();
      other->done_ = true;
    }
}

}  // namespace engine
