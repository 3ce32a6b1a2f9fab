// Frame time percentiles and peak memory for a 500-mesh scene at 1280x720, quality 1.
// Run on a display, or headless:  xvfb-run -a -s "-screen 0 1920x1080x24" busway_bench_render
// LP_NUM_THREADS defaults to 2 here (Mesa's software renderer), as on the machines we target.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/coords.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"

namespace engine {
namespace {

double PeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Boxes, cylinders, spheres and capsules spread over a lit ground in front of the camera, with fog
// and a road strip: the shape of a level's street scene.
std::vector<DrawItem> StreetScene(Renderer& r, int meshes) {
  std::vector<DrawItem> items;
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> x(-60.0f, 60.0f), z(5.0f, 160.0f), s(0.5f, 4.0f), c(0.2f, 1.0f);
  const PrimitiveMesh kinds[] = {PrimitiveMesh::Box, PrimitiveMesh::Cylinder, PrimitiveMesh::Sphere, PrimitiveMesh::Capsule};
  DrawItem ground;
  ground.mesh = r.Primitive(PrimitiveMesh::Plane);
  ground.model = FromEngine({0, 0, 80}, glm::quat(1, 0, 0, 0), glm::vec3(20.0f));
  ground.material.color = {0.35f, 0.45f, 0.3f, 1.0f};
  items.push_back(ground);
  std::vector<glm::vec3> road;
  for (int i = 0; i <= 40; ++i) road.push_back({8.0f * std::sin(i * 0.15f), 0.02f, i * 5.0f});
  DrawItem strip;
  strip.mesh = r.CreateMesh(MakeRoadStrip(road, 8.0f));
  strip.material.color = {0.2f, 0.2f, 0.22f, 1.0f};
  items.push_back(strip);
  for (int i = static_cast<int>(items.size()); i < meshes; ++i) {
    DrawItem d;
    d.mesh = r.Primitive(kinds[i % 4]);
    const float size = s(rng);
    d.model = FromEngine({x(rng), size * 0.5f, z(rng)}, glm::angleAxis(x(rng), glm::vec3(0, 1, 0)), glm::vec3(size));
    d.material.color = {c(rng), c(rng), c(rng), 1.0f};
    items.push_back(d);
  }
  return items;
}

void BM_Frame500Meshes(benchmark::State& state) {
  setenv("LP_NUM_THREADS", "2", 0);
  Window window;
  WindowConfig config;
  config.vsync = false;
  if (!window.Open(config)) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  Renderer renderer;
  if (!renderer.Init()) {
    state.SkipWithError("no OpenGL 3.3");
    return;
  }
  renderer.SetQuality(static_cast<int>(state.range(0)));
  Environment env;
  env.fog = {true, {0.7f, 0.78f, 0.85f}, 80.0f, 280.0f};
  renderer.SetEnvironment(env);
  const std::vector<DrawItem> items = StreetScene(renderer, 500);
  CameraParams cam;
  cam.view = ViewFromEngine({0, 3, -5}, glm::angleAxis(glm::radians(8.0f), glm::vec3(1, 0, 0)));
  Input input;
  const glm::ivec2 size = window.DrawableSize();

  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    window.PumpEvents(input);
    renderer.BeginFrame(size.x, size.y);
    for (const auto& item : items) renderer.Submit(item);
    renderer.Render({cam});
    window.Present();
    const double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(dt);
    ms.push_back(dt * 1000.0);
  }
  std::sort(ms.begin(), ms.end());
  auto pct = [&](double p) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * ms.size()))]; };
  state.counters["p50_ms"] = pct(0.50);
  state.counters["p95_ms"] = pct(0.95);
  state.counters["p99_ms"] = pct(0.99);
  state.counters["draw_calls"] = renderer.Stats().drawCalls;
  state.counters["peak_rss_MB"] = PeakRssMb();
  state.SetLabel(std::to_string(size.x) + "x" + std::to_string(size.y) + " quality " + std::to_string(state.range(0)));
}
BENCHMARK(BM_Frame500Meshes)->Arg(1)->Arg(0)->Arg(2)->Iterations(600)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace engine

BENCHMARK_MAIN();
