// Heap allocations a frame of the renderer, counted by a replaced global operator new: a
// 500-mesh street with sprites, world texts and a camera drawing into a render target (as the
// rear-view mirror does), through Submit and Render alone, and the whole window frame of a world
// (collecting its components, the 3D passes, the canvas). The goal: none after the first frame.
// Run on a display, or headless:  xvfb-run -a -s "-screen 0 1280x720x24" busway_bench_render_allocs
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "engine/core/world.h"
#include "engine/geometry/mesh_data.h"
#include "engine/platform/application.h"
#include "engine/render/coords.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "engine/render/window_backend.h"
#include "engine/render_components/scene_components.h"
#include "engine/ui/widgets.h"

namespace {
std::atomic<long long> gAllocations{0};
}  // namespace

// Every operator new of the process (the driver's own C allocations are not ours and not counted).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace engine {
namespace {

// Runs `frame` once untimed (the first frame sizes every list), then once per iteration, and
// reports the allocations of the first frame, per frame after it, and the last frame that made
// any (the software driver's shader compiler is C++ too and counts while it builds variants).
template <typename F>
void CountAllocations(benchmark::State& state, F frame) {
  const long long before = gAllocations.load();
  frame();
  state.counters["first_frame_allocs"] = static_cast<double>(gAllocations.load() - before);
  long long steady = 0, frames = 0, last = 0;
  for (auto _ : state) {
    const long long a = gAllocations.load();
    frame();
    ++frames;
    if (gAllocations.load() != a) last = frames + 1;  // frame numbers from 1, the first untimed
    steady += gAllocations.load() - a;
  }
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(steady) / static_cast<double>(frames) : 0.0;
  state.counters["last_frame_with_allocs"] = static_cast<double>(last);
}

void BM_RendererFrameAllocations(benchmark::State& state) {
  setenv("LP_NUM_THREADS", "2", 0);
  Window window;
  WindowConfig config;
  config.vsync = false;
  if (!window.Open(config)) return state.SkipWithError("no display: run under xvfb-run");
  Renderer renderer;
  if (!renderer.Init()) return state.SkipWithError("no OpenGL 3.3");
  renderer.SetQuality(static_cast<int>(state.range(0)));
  std::vector<DrawItem> items;
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> x(-60.0f, 60.0f), z(5.0f, 160.0f), s(0.5f, 4.0f), c(0.2f, 1.0f);
  const PrimitiveMesh kinds[] = {PrimitiveMesh::Box, PrimitiveMesh::Cylinder, PrimitiveMesh::Sphere, PrimitiveMesh::Capsule};
  std::vector<glm::vec3> road;
  for (int i = 0; i <= 40; ++i) road.push_back({8.0f * std::sin(i * 0.15f), 0.02f, i * 5.0f});
  DrawItem strip;
  strip.mesh = renderer.CreateMesh(MakeRoadStrip(road, 8.0f));
  items.push_back(strip);
  for (int i = 0; i < 500; ++i) {
    DrawItem d;
    d.mesh = renderer.Primitive(kinds[i % 4]);
    const float size = s(rng);
    d.model = FromEngine({x(rng), size * 0.5f, z(rng)}, glm::angleAxis(x(rng), glm::vec3(0, 1, 0)), glm::vec3(size));
    d.material.color = {c(rng), c(rng), c(rng), i % 25 == 0 ? 0.5f : 1.0f};  // a few blended
    items.push_back(d);
  }
  std::vector<SpriteItem> sprites(20);
  std::vector<TextItem> texts(10);
  for (int i = 0; i < 20; ++i) sprites[i].model = FromEngine({x(rng), 2, z(rng)}, glm::quat(1, 0, 0, 0), glm::vec3(1));
  for (int i = 0; i < 10; ++i) {
    texts[i].text = "Market Street stop " + std::to_string(i) + "\nnext bus in 4 min";  // past any small-string buffer
    texts[i].model = FromEngine({x(rng), 3, z(rng)}, glm::quat(1, 0, 0, 0), glm::vec3(1));
  }
  std::vector<CameraParams> cameras(2);
  cameras[0].view = ViewFromEngine({0, 3, -5}, glm::angleAxis(glm::radians(8.0f), glm::vec3(1, 0, 0)));
  cameras[1].view = ViewFromEngine({0, 3, 60}, glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 1, 0)));
  cameras[1].target = renderer.CreateRenderTarget(240, 48);
  cameras[1].shadows = false;
  Input input;
  const glm::ivec2 size = window.DrawableSize();
  CountAllocations(state, [&] {
    window.PumpEvents(input);
    renderer.BeginFrame(size.x, size.y);
    for (const auto& item : items) renderer.Submit(item);
    for (const auto& sprite : sprites) renderer.Submit(sprite);
    for (const auto& text : texts) renderer.Submit(text);
    renderer.Render(cameras);
    window.Present();
  });
  state.counters["draw_calls"] = renderer.Stats().drawCalls;
  state.SetLabel("quality " + std::to_string(state.range(0)) + ", 501 meshes, 20 sprites, 10 texts, a render target");
}
BENCHMARK(BM_RendererFrameAllocations)->Arg(1)->Arg(0)->Arg(2)->Iterations(120)->Unit(benchmark::kMillisecond);

// A world's whole window frame: its components collected, the 3D passes and a canvas over them.
void BM_WorldFrameAllocations(benchmark::State& state) {
  setenv("LP_NUM_THREADS", "2", 0);
  World world;
  auto& cam = world.CreateGameObject("Main Camera");
  cam.SetTag("MainCamera");
  cam.transform().SetPosition({0, 3, -5});
  cam.AddComponent<Camera>();
  world.CreateGameObject("Sun").AddComponent<Light>();
  auto& road = world.CreateGameObject("Road").AddComponent<RoadRenderer>();
  for (int i = 0; i <= 40; ++i) road.points.push_back({8.0f * std::sin(i * 0.15f), 0.02f, i * 5.0f});
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> x(-60.0f, 60.0f), z(5.0f, 160.0f);
  for (int i = 0; i < 300; ++i) {
    auto& go = world.CreateGameObject("Prop");
    go.transform().SetPosition({x(rng), 1, z(rng)});
    go.AddComponent<MeshRenderer>().mesh = i % 2 ? PrimitiveType::Cube : PrimitiveType::Sphere;
  }
  auto& canvas = world.CreateGameObject("Canvas");
  canvas.AddComponent<Canvas>();
  for (int i = 0; i < 10; ++i) {
    auto& b = world.CreateGameObject("Button", &canvas);
    auto& rt = b.AddComponent<RectTransform>();
    rt.anchoredPosition = {-500.0f + i * 100.0f, 300};
    rt.sizeDelta = {90, 40};
    b.AddComponent<Image>().color = {0.15f, 0.45f, 0.8f, 1};
    auto& label = world.CreateGameObject("Text", &b);
    label.AddComponent<Text>().text = "Button " + std::to_string(i);
  }
  WindowBackend backend;
  WindowBackendConfig config;
  config.window.vsync = false;
  if (!backend.Open(world, config)) return state.SkipWithError("no display: run under xvfb-run");
  QualitySettings::SetQualityLevel(1);
  CountAllocations(state, [&] {
    backend.PumpEvents(world);
    backend.RenderWorld(world);
    backend.window().Present();
  });
  state.SetLabel("300 meshes and a road under a canvas of 10 buttons, quality 1 (no world step)");
}
BENCHMARK(BM_WorldFrameAllocations)->Iterations(120)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace engine

BENCHMARK_MAIN();
