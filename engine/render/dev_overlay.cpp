// Developer overlay windows in Dear ImGui.
#include "engine/render/dev_overlay.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/reflection.h"
#include "engine/core/world.h"
#include "engine/render/renderer.h"
#include "engine/render_components/scene_components.h"

namespace engine {

namespace {

// A value written in path mode holds a reference where a string starts with '@' (or is null).
bool HoldsReference(const Json& v) {
  // Null counts as a reference since an unset one has no path to show; EditValue draws null as
  // plain text anyway.
  if (v.is_null()) return true;
  if (v.is_string()) return !v.get_ref<const std::string&>().empty() && v.get_ref<const std::string&>()[0] == '@';
  // Searches arrays and records to any depth, so a single reference deep inside a list marks the
  // whole value.
  if (v.is_structured())
    return std::any_of(v.begin(), v.end(), [](const Json& e) { return HoldsReference(e); });
  return false;
}

// One widget per plain value, a tree for arrays and records (an animator's parameters, a
// route's stops); edits `v` in place and says whether the user changed it.
bool EditValue(const char* label, Json& v, bool colour) {
  // The order of the tests matters: integers are caught before floats, so a whole number keeps its
  // integer type, and short numeric arrays are caught before the general tree further down.
  if (v.is_boolean()) {
    bool b = v.get<bool>();
    if (!ImGui::Checkbox(label, &b)) return false;
    v = b;
    return true;
  }
  if (v.is_number_integer()) {
    int i = v.get<int>();
    if (!ImGui::DragInt(label, &i)) return false;
    v = i;
    return true;
  }
  if (v.is_number_float()) {
    float f = v.get<float>();
    if (!ImGui::DragFloat(label, &f, 0.01f)) return false;
    v = f;
    return true;
  }
  if (v.is_string()) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s", v.get<std::string>().c_str());
    // The buffer is refilled from `v` on each call, while ImGui keeps the text being typed as long
    // as the box is active. Only Enter reports a change, so half-typed text never reaches the
    // field.
    if (!ImGui::InputText(label, buf, sizeof buf, ImGuiInputTextFlags_EnterReturnsTrue)) return false;
    v = std::string(buf);
    return true;
  }
  // Two to four numbers are edited as one vector row; one number, five, or a mixed list falls
  // through to the tree.
  if (v.is_array() && v.size() >= 2 && v.size() <= 4 &&
      std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_number(); })) {
    float f[4] = {0, 0, 0, 0};
    const int n = static_cast<int>(v.size());
    for (int i = 0; i < n; ++i) f[i] = v[static_cast<std::size_t>(i)].get<float>();
    bool changed;
    // The colour hint counts only with four components; a three-number colour gets plain drag
    // boxes.
    if (colour && n == 4) changed = ImGui::ColorEdit4(label, f);
    else if (n == 2) changed = ImGui::DragFloat2(label, f, 0.05f);
    else if (n == 3) changed = ImGui::DragFloat3(label, f, 0.05f);
    else changed = ImGui::DragFloat4(label, f, 0.05f);
    if (!changed) return false;
    // The array is rebuilt from floats, so integer elements become floats too: dragging the first
    // of [1, 2] by one step gives [1.05, 2.0].
    v = Json::array();
    for (int i = 0; i < n; ++i) v.push_back(f[i]);
    return true;
  }
  if (v.is_structured() && !v.empty()) {
    // A closed node returns before TreePop, which ImGui expects only after a TreeNode that
    // returned true.
    if (!ImGui::TreeNode(label, "%s (%zu)", label, v.size())) return false;
    bool changed = false;
    int id = 0;
    for (auto it = v.begin(); it != v.end(); ++it) {
      // The position is the ImGui ID, so two entries with the same label keep separate widget
      // state. It is already incremented here, hence `id - 1` in the label: the first element
      // shows as [0].
      ImGui::PushID(id++);
      // A record in a list is labelled by its name, where it has one.
      std::string name = v.is_object() ? it.key() : "[" + std::to_string(id - 1) + "]";
      if (it->is_object() && it->contains("name") && (*it)["name"].is_string())
        name += " " + (*it)["name"].get<std::string>();
      // `|=` evaluates its right side even when `changed` is already true, so the remaining
      // children are still drawn.
      changed |= EditValue(name.c_str(), *it, false);
      ImGui::PopID();
    }
    ImGui::TreePop();
    return changed;
  }
  // Null and empty arrays or records end up here, shown read-only.
  ImGui::TextWrapped("%s: %s", label, v.dump().c_str());
  return false;
}

}  // namespace

// Writes into a ring of kHistory slots: `next_` is the slot to overwrite, and `count_` grows until
// the ring is full, then stays there. A frame of 0.016 seconds is stored as 16.
void DevOverlay::RecordFrame(double seconds) {
  frames_[static_cast<std::size_t>(next_)] = static_cast<float>(seconds * 1000.0);
  next_ = (next_ + 1) % kHistory;
  count_ = std::min(count_ + 1, kHistory);
}

float DevOverlay::AverageMilliseconds() const {
  if (count_ == 0) return 0;
  float sum = 0;
  // Slots 0 to count_ - 1 are the filled ones both before and after the ring wraps, and order
  // doesn't matter for a sum, so `next_` is not needed.
  for (int i = 0; i < count_; ++i) sum += frames_[static_cast<std::size_t>(i)];
  return sum / static_cast<float>(count_);
}

float DevOverlay::WorstMilliseconds() const {
  float worst = 0;
  for (int i = 0; i < count_; ++i) worst = std::max(worst, frames_[static_cast<std::size_t>(i)]);
  return worst;
}

void DevOverlay::Draw(World& world, const RenderStats& stats) {
  if (!visible_) return;
  ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(360, 520), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Developer (F1)")) {
    const float avg = AverageMilliseconds();
    ImGui::Text("Frame %.2f ms (%.0f fps), worst %.2f ms", avg, avg > 0 ? 1000.0f / avg : 0.0f, WorstMilliseconds());
    // Oldest first: the ring buffer read from the next slot on.
    char overlay[32];
    // The newest sample sits just before `next_`. Adding kHistory first keeps the index from going
    // negative: with next_ at 0 it gives 239.
    std::snprintf(overlay, sizeof overlay, "%.1f ms", count_ ? frames_[static_cast<std::size_t>((next_ + kHistory - 1) % kHistory)] : 0.0f);
    // Until the ring is full the unused slots are zero and come first, so the history grows in
    // from the right. The scale tops out at 34 ms until a slower frame raises it: a worst of 20
    // keeps 34, a worst of 50 gives 50.
    ImGui::PlotLines("##frames", frames_.data(), kHistory, next_, overlay, 0.0f, std::max(34.0f, WorstMilliseconds()),
                     ImVec2(-1, 70));
    ImGui::Text("Scene %s, %lld frames, time scale %.2f", world.ActiveSceneName().c_str(), world.time().frameCount,
                world.time().timeScale);
    ImGui::Text("%d cameras, %d draw calls, %d drawn, %d culled", stats.cameras, stats.drawCalls, stats.drawn, stats.culled);
    ImGui::Text("%ld triangles, target %dx%d", stats.triangles, stats.targetSize.x, stats.targetSize.y);
    int quality = QualitySettings::GetQualityLevel();
    // The slider's upper bound is inclusive, hence kLevels - 1. The level's name is passed as the
    // format, so it shows in place of the number.
    if (ImGui::SliderInt("Quality", &quality, 0, QualitySettings::kLevels - 1, QualitySettings::Name(quality)))
      QualitySettings::SetQualityLevel(quality);
    ImGui::Separator();
    if (ImGui::BeginChild("tree")) {
      for (Scene* scene : {&world.ActiveScene(), &world.PersistentScene()}) {
        if (scene->roots().empty()) continue;
        ImGui::TextDisabled("%s", scene->name().c_str());
        for (const auto& root : scene->roots()) DrawTree(*root);
      }
    }
    // EndChild and End are called whatever BeginChild and Begin returned, as ImGui requires; only
    // the contents are skipped.
    ImGui::EndChild();
  }
  ImGui::End();

  // Comes after the tree, so a click there opens the inspector in the same frame. Closing the
  // window clears the selection, which is what keeps it closed.
  if (GameObject* go = selected_.Get()) {
    ImGui::SetNextWindowPos(ImVec2(380, 10), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(380, 520), ImGuiCond_FirstUseEver);
    bool open = true;
    if (ImGui::Begin("Inspector", &open)) DrawInspector(world, *go);
    ImGui::End();
    if (!open) selected_.Reset();
  }
}

void DevOverlay::DrawTree(GameObject& go) {
  ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
  if (go.childCount() == 0) flags |= ImGuiTreeNodeFlags_Leaf;
  if (selected_.Get() == &go) flags |= ImGuiTreeNodeFlags_Selected;
  if (!go.activeInHierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  // The object's address is the node's ID, so siblings with the same name open and close
  // independently.
  const bool open = ImGui::TreeNodeEx(static_cast<const void*>(&go), flags, "%s", go.name().c_str());
  if (!go.activeInHierarchy()) ImGui::PopStyleColor();
  // Asks about the last item submitted, so it must stay between the node and its children. A click
  // on the arrow only folds the node and leaves the selection alone.
  if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) selected_ = &go;
  if (open) {
    // Leaf nodes also report open, so they run through here with no children and still need the
    // TreePop.
    for (const auto& child : go.children()) DrawTree(*child);
    ImGui::TreePop();
  }
}

void DevOverlay::DrawInspector(World& world, GameObject& go) {
  ImGui::Text("%s", go.Path().c_str());
  ImGui::TextDisabled("tag %s, layer %d", go.tag().c_str(), go.layer());
  bool active = go.activeSelf();
  if (ImGui::Checkbox("Active", &active)) go.SetActive(active);
  Transform& t = go.transform();
  // Works on copies; each setter runs only when its row was dragged, so merely viewing an object
  // writes nothing to its transform.
  glm::vec3 p = t.LocalPosition(), e = t.LocalEulerAngles(), s = t.LocalScale();
  if (ImGui::DragFloat3("Position", &p.x, 0.05f)) t.SetLocalPosition(p);
  if (ImGui::DragFloat3("Rotation", &e.x, 0.5f)) t.SetLocalEulerAngles(e);
  if (ImGui::DragFloat3("Scale", &s.x, 0.01f)) t.SetLocalScale(s);
  int index = 0;
  for (const auto& c : go.components()) DrawComponent(world, *c, index++);
}

void DevOverlay::DrawComponent(World& /*world*/, Component& c, int index) {
  ImGui::PushID(index);
  // Components that give no type themselves are looked up by their C++ type. If that fails too,
  // only the title and the enabled box are shown.
  const TypeInfo* type = c.Type() ? c.Type() : TypeRegistry::Get().Find(std::type_index(typeid(c)));
  const std::string title = type ? type->name : c.TypeName();
  if (ImGui::CollapsingHeader(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
    bool enabled = c.enabled();
    if (ImGui::Checkbox("enabled", &enabled)) c.SetEnabled(enabled);
    if (!type) {
      ImGui::TextDisabled("(no declared fields)");
    } else {
      // The field accessors take this owner pointer, not the Component pointer, for both write and
      // read.
      void* owner = type->toOwner(&c);
      SaveContext save;
      save.mode = SaveContext::Mode::Paths;
      for (const FieldInfo& f : type->AllFields(owner)) {
        // Each field makes a round trip every frame: written out to JSON, edited there, and read
        // back only if the user changed it.
        Json edited = f.write(owner, save);
        const bool changed = EditValue(f.name.c_str(), edited, f.typeName == std::string("color"));
        // References need a scene to resolve, so a field that holds any is shown, not written back.
        const bool reference = f.typeName.find("reference") != std::string::npos || HoldsReference(edited);
        if (changed && !reference) {
          LoadContext ctx;  // no world: a bad value is logged, not counted as an authoring error
          ctx.objectPath = c.gameObject().Path();
          ctx.field = f.name;
          int errors = 0;
          ctx.errors = &errors;
          f.read(owner, edited, ctx);
        }
      }
    }
  }
  ImGui::PopID();
}

}  // namespace engine
