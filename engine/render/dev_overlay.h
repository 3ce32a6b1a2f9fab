// The developer overlay (F1): frame times with a graph, the scene tree, and the fields of the
// selected object's components, read and edited through the same declarations as scene files.
#pragma once

#include <array>
#include <string>

#include "engine/core/object.h"

namespace engine {

class World;
class GameObject;
class Component;
struct RenderStats;

class DevOverlay {
 public:
  static constexpr int kHistory = 240;

  bool Visible() const { return visible_; }
  void SetVisible(bool on) { visible_ = on; }
  void Toggle() { visible_ = !visible_; }

  // Every frame, shown or not, so the graph has history when it opens.
  void RecordFrame(double seconds);
  float AverageMilliseconds() const;
  float WorstMilliseconds() const;

  // Builds the overlay's ImGui windows; call between ImGui::NewFrame and ImGui::Render.
  void Draw(World& world, const RenderStats& stats);

  GameObject* Selected() const { return selected_.Get(); }
  void Select(GameObject* go) { selected_ = go; }

 private:
  void DrawTree(GameObject& go);
  void DrawInspector(World& world, GameObject& go);
  void DrawComponent(World& world, Component& c, int index);

  bool visible_ = false;
  std::array<float, kHistory> frames_{};
  int next_ = 0;
  int count_ = 0;
  Ref<GameObject> selected_;
};

}  // namespace engine
