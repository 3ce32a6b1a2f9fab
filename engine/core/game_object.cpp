// GameObject and Scene: hierarchy queries; activation and ownership changes go through the World.
#include "engine/core/game_object.h"

#include <cxxabi.h>

#include <typeindex>
#include <unordered_map>

#include "engine/core/check.h"
#include "engine/core/log.h"
#include "engine/core/reflection.h"
#include "engine/core/world.h"

namespace engine {
namespace {

// Keeps the object tree consistent and passes activation, indexing, timed calls and coroutines on
// to the World. An object is owned by its parent's children or its scene's roots, and reparenting
// moves that one owning pointer before the World is told. Components are wired up in Attach, and
// calls by method name are resolved through the component's type info before they are scheduled.
// Path lookups share this recursive walk, which tries each sibling of a matching name: if two are
// called "A" and only the second holds "B", "A/B" is still found.
GameObject* WalkPath(const std::vector<std::unique_ptr<GameObject>>& level, std::string_view path) {
  const size_t slash = path.find('/');
  const std::string_view head = path.substr(0, slash);
  for (const auto& g : level) {
    if (g->name() != head) continue;
    if (slash == std::string_view::npos) return g.get();
    if (GameObject* found = WalkPath(g->children(), path.substr(slash + 1))) return found;
  }
  return nullptr;
}

}  // namespace

GameObject::GameObject(World& world, std::string name) : world_(&world), name_(std::move(name)) {
  Bind(world.Slots());
}

GameObject::~GameObject() {
  // Children and components go first, while this object is still whole.
  children_.clear();
  components_.clear();
  // A slot other than kNoSlot means the world's tag list still refers to this object, so that
  // entry must go before the memory does.
  if (tagSlot_ != kNoSlot) world_->ForgetFreed(*this);
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  // Stored before the call, so the World sees the new value of the switch.
  activeSelf_ = active;
  world_->OnActiveChanged(*this);
}

bool GameObject::IsTemplate() const { return scene_ && scene_->kind() == Scene::Kind::Templates; }

// With a null parent the object becomes a root of the active scene, which need not be the scene it
// came from.
void GameObject::SetParent(GameObject* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  // IsChildOf counts the object itself, so this also refuses making an object its own parent. A
  // cycle would make Path() recurse without end.
  ENGINE_CHECK(!newParent || !newParent->IsChildOf(*this),
               "SetParent: " + Path() + " cannot become a child of its own descendant");
  ENGINE_CHECK(!newParent || newParent->world_ == world_,
               "SetParent: " + Path() + " and " + newParent->Path() + " belong to different worlds");
  // Read while the old parent is still linked, because the world pose depends on the parent chain.
  const glm::vec3 pos = transform_.Position();
  const glm::quat rot = transform_.Rotation();
  // Must run before parent_ changes, since DetachFromOwner picks the list to search from parent_.
  // Until the push_back below, this local is the sole owner.
  std::unique_ptr<GameObject> self = DetachFromOwner();
  ENGINE_ASSERT(self, Path() + " is not owned by its parent or scene");
  Scene* target = newParent ? newParent->scene_ : &world_->ActiveScene();
  parent_ = newParent;
  if (newParent) newParent->children_.push_back(std::move(self));
  else target->roots_.push_back(std::move(self));
  if (worldPositionStays) {
    // Only position and rotation are put back; the local scale is left as it was, so the world
    // scale can change under a scaled parent.
    transform_.SetPosition(pos);
    transform_.SetRotation(rot);
  } else {
    transform_.SetLocalPosition(transform_.LocalPosition());  // the world pose moved: count it as a change
  }
  // scene_ has not been changed here, so the target scene is passed along with the object.
  world_->OnReparented(*this, target);
}

std::unique_ptr<GameObject> GameObject::DetachFromOwner() {
  auto& owner = parent_ ? parent_->children_ : scene_->roots_;
  // From the back: a scene unload frees its roots last first, so this stays O(1) there.
  for (auto it = owner.end(); it != owner.begin();) {
    --it;
    if (it->get() == this) {
      std::unique_ptr<GameObject> self = std::move(*it);
      // erase closes the gap, so the remaining siblings keep their order.
      owner.erase(it);
      return self;
    }
  }
  return nullptr;
}

// tag_ is not written here: the World makes the change, since it keeps a list of objects per tag
// that tagSlot_ points into.
void GameObject::SetTag(std::string tag) {
  if (tag == tag_) return;
  world_->RetagObject(*this, std::move(tag));
}

GameObject* GameObject::FindChild(std::string_view path) const {
  // An empty path means this object itself. The cast is needed because the method is const but
  // returns a mutable pointer.
  if (path.empty()) return const_cast<GameObject*>(this);
  return WalkPath(children_, path);
}

// The walk starts at this object, so x.IsChildOf(x) is true.
bool GameObject::IsChildOf(const GameObject& ancestor) const {
  for (const GameObject* p = this; p; p = p->parent_)
    if (p == &ancestor) return true;
  return false;
}

std::string GameObject::Path() const { return parent_ ? parent_->Path() + "/" + name_ : name_; }

// Matches the exact type name only, not base classes, and unlike GetComponent<T> it does not skip
// components queued for destruction.
Component* GameObject::GetComponentByTypeName(std::string_view typeName) const {
  for (const auto& c : components_)
    if (c->TypeName() == typeName) return c.get();
  return nullptr;
}

Component& GameObject::Attach(std::unique_ptr<Component> c, uint8_t callbacks, const TypeInfo* type) {
  // The reference stays good after the pointer is moved into components_, as the component itself
  // does not move.
  Component& ref = *c;
  ref.owner_ = this;
  ref.Bind(world_->Slots());
  ref.callbacks_ = callbacks;
  // typeid on a reference gives the runtime type, so this works for a component handed over as its
  // base class. A type the registry doesn't know is handled in TypeName and MethodCall.
  ref.type_ = type ? type : TypeRegistry::Get().Find(std::type_index(typeid(ref)));
  components_.push_back(std::move(c));
  // Comes last, so the World receives a component whose owner, callbacks and type are set and
  // which is already in the list.
  world_->AttachComponent(*this, ref);
  return ref;
}

GameObject* Scene::FindPath(std::string_view path) const { return WalkPath(roots_, path); }

// ---- Component ----

Transform& Component::transform() const { return owner_->transform(); }
World& Component::world() const { return owner_->world(); }
const Time& Component::time() const { return owner_->world().time(); }
const std::string& Component::name() const { return owner_->name(); }

Component::~Component() {
  // Freed through the world, a component has left every index list; anything else is a bug.
  if (bucket_ && owner_) owner_->world().ForgetFreed(*this);
}

const std::string& Component::TypeName() const {
  if (type_) return type_->name;
  // One name per type, kept for the process: types are code, and a reference stays valid.
  static std::unordered_map<std::type_index, std::string> names;
  const std::type_index key(typeid(*this));
  auto it = names.find(key);
  if (it != names.end()) return it->second;
  int status = 0;
  // The demangled text is allocated with malloc, hence the free below. If demangling fails, the
  // raw name is used.
  char* n = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
  std::string demangled = status == 0 && n ? n : typeid(*this).name();
  std::free(n);
  const size_t colon = demangled.rfind("::");
  // Drops the namespaces: "engine::Text" becomes "Text".
  if (colon != std::string::npos) demangled = demangled.substr(colon + 2);
  // An unordered_map keeps its elements in place when it grows, so references returned earlier
  // remain valid.
  return names.emplace(key, std::move(demangled)).first->second;
}

std::string Component::DebugName() const {
  return TypeName() + " on " + (owner_ ? owner_->Path() : std::string("?"));
}

void Component::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  world().OnComponentEnabledChanged(*this);
}

bool Component::isActiveAndEnabled() const { return enabled_ && owner_->activeInHierarchy(); }

void Component::Invoke(std::string name, std::function<void()> call, double delay) {
  // The rate of -1 stands for a single call. InvokeRepeating insists on a rate above 0, so the two
  // cannot be confused.
  world().ScheduleInvoke(*this, std::move(name), std::move(call), delay, -1);
}

void Component::InvokeRepeating(std::string name, std::function<void()> call, double delay, double rate) {
  ENGINE_CHECK(rate > 0, "InvokeRepeating " + name + " on " + DebugName() + ": the rate must be above 0");
  world().ScheduleInvoke(*this, std::move(name), std::move(call), delay, rate);
}

static std::function<void()> MethodCall(Component& c, const std::string& method) {
  const MethodInfo* m = c.Type() ? c.Type()->FindMethod(method) : nullptr;
  ENGINE_CHECK_V(m && m->arg == ArgKind::None, nullptr,
                 "Invoke: " + c.DebugName() + " has no method " + method + " without arguments");
  // The callable is copied into the closure, so the scheduled call does not depend on `m`.
  auto call = m->call;
  Component* self = &c;  // the scheduler skips calls whose component is gone
  return [call, self] { call(*self, Json()); };
}

void Component::Invoke(std::string methodName, double delay) {
  // An empty function from MethodCall schedules nothing. The method name also becomes the name
  // that CancelInvoke and IsInvoking look for.
  if (auto fn = MethodCall(*this, methodName)) Invoke(methodName, std::move(fn), delay);
}

void Component::InvokeRepeating(std::string methodName, double delay, double rate) {
  if (auto fn = MethodCall(*this, methodName)) InvokeRepeating(methodName, std::move(fn), delay, rate);
}

// The last argument selects all of this component's calls, whatever their name; the overload below
// passes false to match by name.
void Component::CancelInvoke() { world().CancelInvokes(*this, "", true); }
void Component::CancelInvoke(std::string_view name) { world().CancelInvokes(*this, name, false); }
bool Component::IsInvoking(std::string_view name) const { return world().HasInvoke(*this, name, false); }
bool Component::IsInvoking() const { return world().HasInvoke(*this, "", true); }

RoutineId Component::StartCoroutine(Routine routine) { return world().StartRoutine(*this, std::move(routine)); }
void Component::StopCoroutine(RoutineId id) { world().StopRoutine(id); }
void Component::StopAllCoroutines() { world().StopRoutinesOf(*this); }

}  // namespace engine
