// Frame time percentiles and peak memory for a 500-mesh scene at 1280x720, quality 1.
// Run on a display, or headless:  xvfb-run -a -s "-screen 0 1920x1080x24" busway_bench_render
// LP_NUM_THREADS defaults to 2 here (Mesa's software renderer), as on the machines we target.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "bench/render/frame_times.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/platform/application.h"
#include "engine/render/coords.h"
#include "engine/render/renderer.h"
#include "engine/render_components/scene_components.h"
#include "engine/render/window.h"
#include "engine/render/window_backend.h"
#include "engine/ui/widgets.h"

namespace engine {
namespace {

// CPU time of the whole process (the render threads included): steadier than wall time on a
// shared machine.
double ProcessCpuMs() {
  // RUSAGE_SELF adds up all threads of the process, so the result can grow faster than the wall
  // clock when several threads are busy.
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // User and system time each come as whole seconds plus microseconds, so the two parts are scaled
  // separately: 1 s and 250000 us in total give 1000 + 250 = 1250 ms.
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// The peak covers the process's life so far and never falls, so a case that runs later also
// reports the memory high point of the cases before it.
double PeakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // Linux gives ru_maxrss in kilobytes, hence a single division by 1024.
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Boxes, cylinders, spheres and capsules spread over a lit ground in front of the camera, with fog
// and a road strip: the shape of a level's street scene.
std::vector<DrawItem> StreetScene(Renderer& r, int meshes) {
  std::vector<DrawItem> items;
  // The fixed seed gives every run and every quality level the same street, so their figures can
  // be compared.
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> x(-60.0f, 60.0f), z(5.0f, 160.0f), s(0.5f, 4.0f), c(0.2f, 1.0f);
  const PrimitiveMesh kinds[] = {PrimitiveMesh::Box, PrimitiveMesh::Cylinder, PrimitiveMesh::Sphere, PrimitiveMesh::Capsule};
  DrawItem ground;
  ground.mesh = r.Primitive(PrimitiveMesh::Plane);
  ground.model = FromEngine({0, 0, 80}, glm::quat(1, 0, 0, 0), glm::vec3(20.0f));
  ground.material.color = {0.35f, 0.45f, 0.3f, 1.0f};
  items.push_back(ground);
  std::vector<glm::vec3> road;
  // 41 points 5 units apart in z, from 0 to 200, swaying up to 8 units to either side: i = 10
  // gives x = 8 * sin(1.5), about 7.98, at z = 50. The height of 0.02 keeps the strip from sharing
  // a plane with the ground at 0, where the two would flicker.
  for (int i = 0; i <= 40; ++i) road.push_back({8.0f * std::sin(i * 0.15f), 0.02f, i * 5.0f});
  DrawItem strip;
  strip.mesh = r.CreateMesh(MakeRoadStrip(road, 8.0f));
  strip.material.color = {0.2f, 0.2f, 0.22f, 1.0f};
  items.push_back(strip);
  // The ground and the strip count towards `meshes`, so 500 means 498 props, starting at i = 2. A
  // count of 2 or less still returns those two items.
  for (int i = static_cast<int>(items.size()); i < meshes; ++i) {
    DrawItem d;
    d.mesh = r.Primitive(kinds[i % 4]);
    const float size = s(rng);
    // The centre is raised by half the scale, so larger props stand higher instead of sinking into
    // the ground. The angle is in radians, so a draw from -60 to 60 covers many full turns.
    d.model = FromEngine({x(rng), size * 0.5f, z(rng)}, glm::angleAxis(x(rng), glm::vec3(0, 1, 0)), glm::vec3(size));
    d.material.color = {c(rng), c(rng), c(rng), 1.0f};
    items.push_back(d);
  }
  return items;
}

void BM_Frame500Meshes(benchmark::State& state) {
  // The final 0 leaves a value already in the environment alone, so the thread count can still be
  // chosen from outside. It has to be set before the window opens, because the software driver
  // reads it when it starts.
  setenv("LP_NUM_THREADS", "2", 0);
  Window window;
  WindowConfig config;
  // With vsync on, Present would wait for the display and the percentiles would show its refresh
  // interval instead of the cost of a frame.
  config.vsync = false;
  if (!window.Open(config)) {
    state.SkipWithError("no display: run under xvfb-run");
    // Returning here also keeps TimeFrames from running without frames: its percentiles index into
    // the recorded times and need at least one.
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

  // Taken after the scene is built, so the setup is not charged to the frames.
  const double cpu0 = ProcessCpuMs();
  const std::size_t frames = busway_bench::TimeFrames(state, [&] {
    window.PumpEvents(input);
    renderer.BeginFrame(size.x, size.y);
    for (const auto& item : items) renderer.Submit(item);
    renderer.Render({cam});
    window.Present();
  });
  state.counters["cpu_ms_per_frame"] = (ProcessCpuMs() - cpu0) / static_cast<double>(frames);
  state.counters["draw_calls"] = renderer.Stats().drawCalls;
  state.counters["triangles"] = static_cast<double>(renderer.Stats().triangles);
  state.counters["peak_rss_MB"] = PeakRssMb();
  state.SetLabel(std::to_string(size.x) + "x" + std::to_string(size.y) + " quality " + std::to_string(state.range(0)));
}
// TimeFrames sets each iteration's time itself, which counts only with UseManualTime. The fixed
// 600 frames give the percentiles enough samples: p95 is the sorted entry 570 and p99 lies about
// six frames from the slowest.
BENCHMARK(BM_Frame500Meshes)->Arg(1)->Arg(0)->Arg(2)->Iterations(600)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same street as scene objects, under a canvas laid out like the driving screen: a top bar,
// nineteen labelled buttons, four panels, status texts, a fuel gauge and a minimap frame.
void BuildLevel(World& world) {
  auto& cam = world.CreateGameObject("Main Camera");
  cam.SetTag("MainCamera");
  cam.transform().SetPosition({0, 3, -5});
  cam.transform().SetEulerAngles({8, 0, 0});
  cam.AddComponent<Camera>();
  auto& sun = world.CreateGameObject("Sun");
  sun.transform().SetEulerAngles({50, 30, 0});
  sun.AddComponent<Light>();
  auto& settings = world.CreateGameObject("Settings").AddComponent<RenderSettings>();
  settings.fog = true;
  settings.fogStartDistance = 80;
  settings.fogEndDistance = 280;
  auto& ground = world.CreateGameObject("Ground");
  ground.transform().SetPosition({0, 0, 80});
  ground.transform().SetLocalScale(glm::vec3(20));
  auto& grass = ground.AddComponent<MeshRenderer>();
  grass.mesh = PrimitiveType::Plane;
  grass.color = {0.35f, 0.45f, 0.3f, 1};
  auto& road = world.CreateGameObject("Road").AddComponent<RoadRenderer>();
  for (int i = 0; i <= 40; ++i) road.points.push_back({8.0f * std::sin(i * 0.15f), 0.02f, i * 5.0f});
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> x(-60.0f, 60.0f), z(5.0f, 160.0f), s(0.5f, 4.0f), c(0.2f, 1.0f);
  const PrimitiveType kinds[] = {PrimitiveType::Cube, PrimitiveType::Cylinder, PrimitiveType::Sphere, PrimitiveType::Capsule};
  // Starts at 2 because the ground and the road stand for the first two of the 500 meshes.
  for (int i = 2; i < 500; ++i) {
    auto& go = world.CreateGameObject("Prop");
    const float size = s(rng);
    go.transform().SetPosition({x(rng), size * 0.5f, z(rng)});
    // Degrees here, unlike StreetScene's radians: -60 to 60 times 3 spans one full turn.
    go.transform().SetEulerAngles({0, x(rng) * 3, 0});
    go.transform().SetLocalScale(glm::vec3(size));
    auto& mr = go.AddComponent<MeshRenderer>();
    mr.mesh = kinds[i % 4];
    mr.color = {c(rng), c(rng), c(rng), 1};
  }

  auto& canvas = world.CreateGameObject("Canvas");
  canvas.AddComponent<Canvas>();
  // One value serves as both anchors and the pivot, so the widget hangs from a single point of its
  // parent, `pos` is the offset from that point and `size` is its full size. An anchor x of 1
  // therefore needs a negative x offset to stay inside.
  auto widget = [&](GameObject& parent, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size) -> GameObject& {
    auto& go = world.CreateGameObject("W", &parent);
    auto& rt = go.AddComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = rt.pivot = anchor;
    rt.anchoredPosition = pos;
    rt.sizeDelta = size;
    return go;
  };
  auto label = [&](GameObject& parent, const std::string& text, int size) {
    auto& go = widget(parent, {0.5f, 0.5f}, {0, 0}, {0, 0});
    auto* rt = go.GetComponent<RectTransform>();
    // Replaces the point anchor set by `widget` with the parent's full extent; with zero offset
    // and size the text area follows the parent, whatever its size.
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    auto& t = go.AddComponent<Text>();
    t.text = text;
    t.fontSize = size;
    t.color = Color::White();
  };
  auto& bar = widget(canvas, {0.5f, 0}, {0, 0}, {1280, 80});
  bar.AddComponent<Image>().color = {0, 0, 0, 0.5f};
  label(bar, "Level 3   Passengers 12/20   04:31", 30);
  for (int i = 0; i < 19; ++i) {
    const bool left = i < 10;
    // Ten buttons go left and nine right, in rows of five, 110 apart across and 100 between rows.
    // Button 7 is on the left in column 2, row 1, at (240, -120); button 13 is on the right in
    // column 3, row 0, at (-350, -20).
    auto& b = widget(canvas, {left ? 0.0f : 1.0f, 1}, {left ? 20.0f + (i % 5) * 110.0f : -20.0f - (i % 5) * 110.0f,
                                                       -20.0f - (i / 5 % 2) * 100.0f},
                     {100, 90});
    b.AddComponent<Image>().color = {0.15f, 0.45f, 0.8f, 0.85f};
    b.AddComponent<Button>();
    label(b, "Btn " + std::to_string(i), 20);
  }
  for (int i = 0; i < 4; ++i) {
    // Panels centred at -450, -150, 150 and 450; being 260 wide, they leave gaps of 40.
    auto& panel = widget(canvas, {0.5f, 0.5f}, {-450.0f + i * 300.0f, -120}, {260, 160});
    panel.AddComponent<Image>().color = {0.1f, 0.1f, 0.12f, 0.7f};
    label(panel, "Panel " + std::to_string(i) + "\nsome status text here", 22);
  }
  auto& gauge = widget(canvas, {1, 0}, {-40, 120}, {160, 160});
  auto& fill = gauge.AddComponent<Image>();
  fill.type = ImageType::Filled;
  fill.fillMethod = FillMethod::Radial360;
  fill.SetFillAmount(0.7f);
  fill.color = {0.2f, 0.9f, 0.3f, 1};
  auto& map = widget(canvas, {0, 0}, {40, 120}, {220, 220});
  map.AddComponent<Image>().color = {0, 0, 0, 0.6f};
  label(map, "88 km/h", 40);
}

void BM_FrameFullCanvas(benchmark::State& state) {
  setenv("LP_NUM_THREADS", "2", 0);
  World world;
  BuildLevel(world);
  WindowBackend backend;
  WindowBackendConfig config;
  config.window.vsync = false;
  if (!backend.Open(world, config)) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  QualitySettings::SetQualityLevel(static_cast<int>(state.range(0)));
  // Second argument: 0 the whole frame, 1 without the canvas, 2 the canvas alone.
  const int part = static_cast<int>(state.range(1));
  // Both lookups depend on the names BuildLevel gives its objects. Part 2 turns off only the
  // camera: the props stay active in the world that is stepped each frame.
  if (part == 1) world.Find("Canvas")->SetActive(false);
  if (part == 2) world.Find("Main Camera")->SetActive(false);
  const double cpu0 = ProcessCpuMs();
  // Unlike BM_Frame500Meshes, the timed frame includes a world step, always of 1/60 s however long
  // the frame really took.
  const std::size_t frames = busway_bench::TimeFrames(state, [&] {
    backend.PumpEvents(world);
    world.Step(1.0 / 60.0);
    backend.RenderWorld(world);
    backend.window().Present();
  });
  // Computed before the optional screenshot, so taking one does not add to the CPU time per frame.
  state.counters["cpu_ms_per_frame"] = (ProcessCpuMs() - cpu0) / static_cast<double>(frames);
  // To look at the scene: BUSWAY_BENCH_SCREENSHOT=file.png
  if (const char* shot = std::getenv("BUSWAY_BENCH_SCREENSHOT")) backend.Screenshot(world, shot);
  state.counters["draw_calls"] = backend.renderer().Stats().drawCalls;
  state.counters["triangles"] = static_cast<double>(backend.renderer().Stats().triangles);
  state.counters["peak_rss_MB"] = PeakRssMb();
  const glm::ivec2 size = backend.window().DrawableSize();
  // Indexed by the second benchmark argument, so a new part needs its own entry here.
  const char* parts[] = {"500 meshes under a full canvas", "500 meshes, canvas off", "the canvas alone"};
  state.SetLabel(std::to_string(size.x) + "x" + std::to_string(size.y) + " quality " + std::to_string(state.range(0)) +
                 ", " + parts[part]);
}
BENCHMARK(BM_FrameFullCanvas)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Iterations(600)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace engine

BENCHMARK_MAIN();
