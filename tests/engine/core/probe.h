// A component that writes every callback it gets into a shared trace, for pinning the frame order.
#pragma once

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/reflection.h"
#include "engine/core/world.h"

namespace busway_test {

// Keeps one trace for the whole test program: Probe appends "Label.Callback" to it, and CountOf
// and IndexOf search it for exact entries. Being a static inside an inline function, it is the
// same vector in every source file, and it keeps its contents until a test clears it.
inline std::vector<std::string>& Trace() {
  static std::vector<std::string> t;
  return t;
}

inline int CountOf(const std::string& entry) {
  int n = 0;
  for (const auto& e : Trace()) n += e == entry;
  return n;
}

// Gives the first match only. A missing entry gives -1, which is less than any real position.
inline int IndexOf(const std::string& entry) {
  for (size_t i = 0; i < Trace().size(); ++i)
    if (Trace()[i] == entry) return int(i);
  return -1;
}

class Probe : public engine::Component {
 public:
  std::string Label = "p";
  // Silences just the three per-frame callbacks; the others are traced regardless.
  bool TraceUpdates = true;
  void Awake() override { Add("Awake"); }
  void OnEnable() override { Add("OnEnable"); }
  void Start() override { Add("Start"); }
  void FixedUpdate() override {
    if (TraceUpdates) Add("FixedUpdate");
  }
  void Update() override {
    if (TraceUpdates) Add("Update");
  }
  void LateUpdate() override {
    if (TraceUpdates) Add("LateUpdate");
  }
  void OnDisable() override { Add("OnDisable"); }
  void OnDestroy() override { Add("OnDestroy"); }
  void Add(const std::string& what) { Trace().push_back(Label + "." + what); }

  static void Describe(engine::TypeBuilder<Probe>& t) { t.Field("Label", &Probe::Label); }
};

// Runs before Probe in every frame phase.
class EarlyProbe : public Probe {
 public:
  // A lower number runs earlier. Naming the base also brings in the Label field.
  static void Describe(engine::TypeBuilder<EarlyProbe>& t) { t.Base<Probe>().ExecutionOrder(-100); }
};

// Needed before loading a scene file that names these types; fixtures call it again for each test.
inline void RegisterProbes() {
  engine::RegisterComponent<Probe>("Probe");
  engine::RegisterComponent<EarlyProbe>("EarlyProbe");
}

}  // namespace busway_test
