// Traffic of ten vehicles round the city bus driving at 40 km/h on flat ground with a lane out and
// back beside it: the physics of one 0.02 s fixed step (the bus's raycast vehicle and the ten
// kinematic bodies), the lane logic of one frame (following, gaps, the ring, placing the bodies),
// and a whole headless frame at 0.02 s with and without the traffic.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/minimap/minimap.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/render_components/scene_components.h"
#include "engine/traffic/traffic.h"
#include "engine/ui/widgets.h"
#include "engine/vehicle/vehicle_controller.h"

namespace {

constexpr double kDt = 0.02;
constexpr float kRoad = 2400;

struct Street {
  engine::LogCapture quiet;
  std::unique_ptr<engine::World> world;
  engine::VehicleController* bus = nullptr;
  engine::TrafficSystem* traffic = nullptr;
  engine::PhysicsWorld* physics = nullptr;

  explicit Street(bool withTraffic) {
    engine::RegisterUiTypes();
    engine::RegisterRenderTypes();
    engine::RegisterMinimapTypes();
    engine::RegisterVehicleTypes();
    engine::RegisterTrafficTypes();
    world = std::make_unique<engine::World>();
    engine::World& w = *world;
    w.SetContentRoot(BUSWAY_CONTENT_DIR);
    auto& ground = w.CreateGameObject("Ground").AddComponent<engine::MeshCollider>();
    ground.vertices = {{-3000, 0, -3000}, {3000, 0, -3000}, {3000, 0, 3000}, {-3000, 0, 3000}};
    ground.triangles = {0, 1, 2, 0, 2, 3};
    auto& lane = w.CreateGameObject("Lane").AddComponent<engine::TrafficLane>();
    for (float z = 0; z <= kRoad; z += 20) lane.points.push_back({3, 0, z});
    for (float z = kRoad; z >= 0; z -= 20) lane.points.push_back({-3, 0, z});
    lane.loop = true;
    lane.speed = 11;
    engine::GameObject* t = w.LoadTemplate("prefabs/buses/city_bus.json");
    bus = w.Instantiate(*t, {0, 0, 100}, glm::quat(1, 0, 0, 0))->GetComponent<engine::VehicleController>();
    for (int i = 0; i < 50; ++i) w.Step(kDt);
    bus->StartEngine();
    bus->maximumSpeed = 40;
    bus->SetThrottleInput(1);
    physics = &engine::PhysicsWorld::Of(w);
    traffic = &engine::TrafficSystem::Of(w);
    if (withTraffic) {
      std::vector<engine::Ref<engine::GameObject>> models;
      for (const char* m : {"car_red", "car_silver", "car_blue", "hatchback_green", "hatchback_white", "taxi", "van_white",
                            "van_grey", "pickup_orange"})
        models.emplace_back(w.LoadTemplate(std::string("prefabs/traffic/") + m + ".json"));
      engine::TrafficSettings settings;
      settings.spawnMinDistance = 80;
      settings.spawnMaxDistance = 150;
      settings.removeDistance = 180;
      traffic->Start(settings, models, bus->gameObject());
    }
    for (int i = 0; i < 500; ++i) Frame();  // up to speed, the traffic round it
  }

  void Rewind() {
    bus->PlaceAt({0, 0, 100}, glm::quat(1, 0, 0, 0));
    bus->SetThrottleInput(1);
  }

  void Frame() {
    world->Step(kDt);
    if (bus->transform().Position().z > kRoad - 300) Rewind();  // back to the start before the road runs out
  }
};

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The physics of one fixed step: what the physics world does before, in and after it. Each
// iteration first plays a whole frame, untimed (the traffic moves on, removed vehicles are freed),
// then times one more physics step of the world as that frame left it.
void BM_TrafficPhysicsStep(benchmark::State& state) {
  Street s(state.range(0) != 0);
  for (auto _ : state) {
    s.Frame();
    s.bus->FixedUpdate();
    const auto a = std::chrono::steady_clock::now();
    s.physics->Run(engine::Phase::BeforeFixed, kDt);
    s.physics->Run(engine::Phase::Fixed, kDt);
    s.physics->Run(engine::Phase::AfterFixed, kDt);
    const auto b = std::chrono::steady_clock::now();
    state.SetIterationTime(Seconds(a, b));
  }
  state.counters["vehicles"] = s.traffic->VehicleCount();
  state.counters["bus_kmh"] = s.bus->speed;
}
BENCHMARK(BM_TrafficPhysicsStep)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The lane logic of one frame: following, gaps, the ring, the bodies placed. As above, a whole
// frame first, untimed, then one more traffic update timed.
void BM_TrafficLaneLogic(benchmark::State& state) {
  Street s(true);
  for (auto _ : state) {
    s.Frame();
    const auto a = std::chrono::steady_clock::now();
    s.traffic->Run(engine::Phase::Update, kDt);
    const auto b = std::chrono::steady_clock::now();
    state.SetIterationTime(Seconds(a, b));
  }
  state.counters["vehicles"] = s.traffic->VehicleCount();
}
BENCHMARK(BM_TrafficLaneLogic)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A whole headless frame at 0.02 s: the bus alone (0) and with its traffic (1).
void BM_TrafficFrame(benchmark::State& state) {
  Street s(state.range(0) != 0);
  const long long steps0 = s.physics->stats().steps;
  long long n = 0;
  for (auto _ : state) {
    s.Frame();
    ++n;
  }
  state.counters["vehicles"] = s.traffic->VehicleCount();
  state.counters["steps_per_frame"] = double(s.physics->stats().steps - steps0) / double(n);
}
BENCHMARK(BM_TrafficFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
