// A scene object: name, tag, active switch, transform, children and components, all owned here.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"

namespace engine {

// Defines the ownership tree: a GameObject owns its children and components, and a Scene owns its
// root objects, so destroying an owner destroys what hangs below it. The parent, scene and world
// pointers only point back and own nothing. AddComponent builds the component, takes its callback
// flags from the static type and passes it to Attach. The typed component queries use
// dynamic_cast, so asking for a base class finds derived components, and they skip components
// queued for destruction. Component's own queries are defined last because they need the complete
// GameObject.
class Scene;
class World;
class ComponentIndex;

class GameObject : public Object {
 public:
  GameObject(World& world, std::string name);
  ~GameObject() override;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // Writes over the name in place: no allocation while it fits the name's room.
  void AssignName(std::string_view name) { name_.assign(name.data(), name.size()); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag);
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  World& world() const { return *world_; }
  Scene* scene() const { return scene_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);
  // Templates (prefab assets) are never awake and never found.
  bool IsTemplate() const;

  GameObject* parent() const { return parent_; }
  // By default the world position and rotation are kept; with false the local values are kept and
  // the object moves with its new parent.
  void SetParent(GameObject* parent, bool worldPositionStays = true);
  const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
  size_t childCount() const { return children_.size(); }
  // An index past the end gives null, so a caller can loop until null.
  GameObject* GetChild(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  // "A/B/C" below this object, inactive ones included.
  GameObject* FindChild(std::string_view path) const;
  bool IsChildOf(const GameObject& ancestor) const;
  std::string Path() const;
  std::string DebugName() const override { return Path(); }

  template <class T, class... Args>
  T& AddComponent(Args&&... args);
  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  // The same components in the same order, handed to `fn` one by one: no list is made.
  template <class T, class F>
  void ForEachComponentInChildren(bool includeInactive, F&& fn) const;
  template <class T>
  T* GetComponentInParent() const;
  Component* GetComponentByTypeName(std::string_view typeName) const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class World;
  friend class Scene;
  friend class Component;
  friend class SceneBuild;
  friend class ComponentIndex;
  // With a null `type`, Attach looks it up by the component's runtime type.
  Component& Attach(std::unique_ptr<Component> c, uint8_t callbacks, const TypeInfo* type);
  // Takes this object out of its parent's children or its scene's roots; the caller now owns it.
  std::unique_ptr<GameObject> DetachFromOwner();

  // Set once from the constructor's reference. SetParent refuses a parent from another world, so a
  // tree stays within one.
  World* world_;
  // Null until the object is placed in a scene, which is why IsTemplate tests it first.
  Scene* scene_ = nullptr;
  GameObject* parent_ = nullptr;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  // A stored result, not worked out on each read. It starts false, so a new object is passed over
  // by GetComponentInChildren until this is set, unless inactive ones are asked for.
  bool activeInHierarchy_ = false;
  bool destroyQueued_ = false;
  uint32_t tagSlot_ = kNoSlot;  // back-index into the world's list of its tag
  // Declared before the two lists, so it is built before them and destroyed after them.
  Transform transform_{*this};
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

// A loaded scene, or the persistent root, or the template store: owns root objects.
class Scene {
 public:
  enum class Kind { Normal, Persistent, Templates };
  Scene(std::string name, Kind kind) : name_(std::move(name)), kind_(kind) {}

  const std::string& name() const { return name_; }
  Kind kind() const { return kind_; }
  bool live() const { return live_; }
  // False from a load until the first Start pass after it: until then the scene's components
  // have not wired their buttons, so nothing in it takes a press (Button::CanClick).
  bool started() const { return started_; }
  const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
  GameObject* FindPath(std::string_view path) const;  // inactive objects included

 private:
  friend class World;
  friend class GameObject;
  std::string name_;
  Kind kind_;
  bool live_ = false;
  // Starts true, so a Scene counts as started unless something clears this.
  bool started_ = true;
  std::vector<std::unique_ptr<GameObject>> roots_;
};

// ---- templates ----

template <class T, class... Args>
T& GameObject::AddComponent(Args&&... args) {
  // Stops a type that is not a Component at compile time.
  static_assert(std::is_base_of_v<Component, T>);
  auto c = std::make_unique<T>(std::forward<Args>(args)...);
  T& ref = *c;
  // The flags must be worked out here, while T is known; Attach sees only a Component pointer.
  Attach(std::move(c), CallbackFlagsOf<T>(), nullptr);
  return ref;
}

template <class T>
T* GameObject::GetComponent() const {
  // Components are tried in the order they were attached, and the first match wins.
  for (const auto& c : components_)
    if (!c->destroyQueued_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> out;
  for (const auto& c : components_)
    if (!c->destroyQueued_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  return out;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  // An inactive object ends the search for its whole branch, not just for itself.
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (auto* t = GetComponent<T>()) return t;
  // Depth first: this object, then each child's full subtree in order. A match deep under the
  // first child beats one directly on the second.
  for (const auto& ch : children_)
    if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T, class F>
void GameObject::ForEachComponentInChildren(bool includeInactive, F&& fn) const {
  if (!includeInactive && !activeInHierarchy_) return;
  for (const auto& c : components_)
    if (!c->destroyQueued_)
      if (auto* t = dynamic_cast<T*>(c.get())) fn(t);
  for (const auto& ch : children_) ch->ForEachComponentInChildren<T>(includeInactive, fn);
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  // The same pruning as in GetComponentInChildren; results come parent first, then child by child.
  if (!includeInactive && !activeInHierarchy_) return out;
  for (auto* t : GetComponents<T>()) out.push_back(t);
  for (const auto& ch : children_)
    for (auto* t : ch->GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
  return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
  // Starts at this object, not its parent, and pays no heed to whether the objects are active.
  for (const GameObject* g = this; g; g = g->parent_)
    if (auto* t = g->GetComponent<T>()) return t;
  return nullptr;
}

// These forward to the owner, so they need a component that has been attached.
template <class T> T* Component::GetComponent() const { return owner_->GetComponent<T>(); }
template <class T> T* Component::GetComponentInChildren(bool inc) const { return owner_->GetComponentInChildren<T>(inc); }
template <class T> T* Component::GetComponentInParent() const { return owner_->GetComponentInParent<T>(); }

}  // namespace engine
