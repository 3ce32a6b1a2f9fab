// One physics step (a 0.02 s fixed step of a world with physics: the bodies, the raycast vehicles'
// inputs and rays, the trigger comparison) with the city bus alone on flat ground, and with ten
// more raycast-vehicle buses driving beside it.
#include <benchmark/benchmark.h>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/minimap/minimap.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render_components/scene_components.h"
#include "engine/ui/widgets.h"
#include "engine/vehicle/vehicle_controller.h"

namespace {

void BM_PhysicsStep(benchmark::State& state) {
  engine::LogCapture quiet;
  engine::RegisterUiTypes();
  engine::RegisterRenderTypes();
  engine::RegisterMinimapTypes();
  engine::RegisterVehicleTypes();
  engine::World world;
  world.SetContentRoot(BUSWAY_CONTENT_DIR);
  auto& ground = world.CreateGameObject("Ground").AddComponent<engine::MeshCollider>();
  ground.vertices = {{-3000, 0, -3000}, {3000, 0, -3000}, {3000, 0, 3000}, {-3000, 0, 3000}};
  ground.triangles = {0, 1, 2, 0, 2, 3};
  // A stop's box the buses drive through, as in a level.
  auto& stop = world.CreateGameObject("Stop");
  stop.transform().SetPosition({0, 1.5f, 200});
  auto& box = stop.AddComponent<engine::BoxCollider>();
  box.isTrigger = true;
  box.size = {60, 3, 14};
  engine::GameObject* bus = world.LoadTemplate("prefabs/buses/city_bus.json");
  const int others = int(state.range(0));
  std::vector<engine::VehicleController*> vehicles;
  for (int i = 0; i <= others; ++i) {
    engine::GameObject* b = world.Instantiate(*bus, {float(i) * 5.0f, 0, 0}, glm::quat(1, 0, 0, 0));
    vehicles.push_back(b->GetComponent<engine::VehicleController>());
  }
  for (int i = 0; i < 50; ++i) world.Step(0.02);  // settled on the ground
  for (auto* v : vehicles) {
    v->StartEngine();
    v->maximumSpeed = 40;
    v->SetThrottleInput(1);
    v->SetSteerInput(0.05f);
  }
  for (int i = 0; i < 100; ++i) world.Step(0.02);
  long long steps = 0;
  for (auto _ : state) {
    world.Step(0.02);
    if (++steps % 3000 == 0) {  // back to the start before they drive off the ground
      state.PauseTiming();
      for (size_t i = 0; i < vehicles.size(); ++i) vehicles[i]->PlaceAt({float(i) * 5.0f, 0, 0}, glm::quat(1, 0, 0, 0));
      state.ResumeTiming();
    }
  }
  state.counters["vehicles"] = double(vehicles.size());
  state.counters["km_h"] = vehicles[0]->speed;
}
BENCHMARK(BM_PhysicsStep)->Arg(0)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace
