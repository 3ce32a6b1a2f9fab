// The window backend with a real world: render components and canvases in the screenshot, a click
// through real X input on a real button, the canvas scaled across resizes, and the F1 overlay.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/world.h"
#include "engine/render_components/scene_components.h"
#include "engine/render/window_backend.h"
#include "engine/ui/widgets.h"
#include "tests/window/window_fixture.h"

// After gtest: X11's headers define macros (None, Bool) that gtest's own names collide with.
#include <SDL.h>
#include <SDL_syswm.h>

namespace engine::test {
namespace {

const Color kPanel{0.1f, 0.2f, 0.8f, 1};
const Color kButton{0.9f, 0.6f, 0.1f, 1};

class WindowBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* why = NoDisplayReason()) GTEST_SKIP() << why;
    RegisterUiTypes();  // the inspector shows declared fields
    RegisterRenderTypes();
    BuildScene();
    WindowBackendConfig config;
    config.window.width = 1280;
    config.window.height = 720;
    config.window.vsync = false;
    ASSERT_TRUE(backend.Open(world, config));
    QualitySettings::SetQualityLevel(2);
  }
  void TearDown() override { backend.Close(); }

  GameObject& Widget(const std::string& name, GameObject& parent, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size) {
    auto& go = world.CreateGameObject(name, &parent);
    auto& rt = go.AddComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = rt.pivot = anchor;
    rt.anchoredPosition = pos;
    rt.sizeDelta = size;
    return go;
  }

  void BuildScene() {
    auto& cam = world.CreateGameObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.transform().SetPosition({0, 1, -10});
    cam.AddComponent<Camera>();
    auto& sun = world.CreateGameObject("Sun");
    sun.transform().SetEulerAngles({50, 30, 0});
    sun.AddComponent<Light>();
    auto& settings = world.CreateGameObject("Settings").AddComponent<RenderSettings>();
    settings.skybox.top = {0.1f, 0.2f, 0.9f, 1};
    for (auto [name, x, color] : {std::tuple{"Red", -3.0f, Color::Red()}, std::tuple{"Green", 3.0f, Color::Green()}}) {
      auto& box = world.CreateGameObject(name);
      box.transform().SetPosition({x, 1, 0});
      box.transform().SetLocalScale(glm::vec3(2));
      auto& mr = box.AddComponent<MeshRenderer>();
      mr.color = color;
      mr.unlit = true;
    }

    auto& canvas = world.CreateGameObject("Canvas");
    canvas.AddComponent<Canvas>();
    // A panel in the bottom-left corner, a button in the top-right corner with its label.
    auto& panel = Widget("Panel", canvas, {0, 1}, {20, -20}, {300, 150});
    panel.AddComponent<Image>().color = kPanel;
    panel.GetComponent<Image>()->raycastTarget = false;
    auto& button = Widget("Go_Btn", canvas, {1, 0}, {-40, 40}, {240, 100});
    button.AddComponent<Image>().color = kButton;
    goButton = &button.AddComponent<Button>();
    auto& label = Widget("Label", button, {0.5f, 0.5f}, {0, 0}, {240, 100});
    goLabel = &label.AddComponent<Text>();
    goLabel->text = "Clicks: 0";
    goLabel->fontSize = 32;
    goLabel->color = Color::Black();
    goButton->onClick.AddListener([this] { goLabel->text = "Clicks: " + std::to_string(++clicks); });
  }

  RgbaImage Shot() {
    const std::string path = std::string("backend_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png";
    EXPECT_TRUE(backend.Screenshot(world, path));
    auto img = LoadImageFile(path);
    return img ? *img : RgbaImage{};
  }

  template <typename F>
  bool FramesUntil(F done, int maxFrames = 300) {
    for (int i = 0; i < maxFrames; ++i) {
      if (!backend.Frame(world)) return false;
      if (done()) return true;
    }
    return false;
  }

  std::string XWindowId() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(backend.window().Handle(), &info) || info.subsystem != SDL_SYSWM_X11) return {};
    return std::to_string(static_cast<unsigned long>(info.info.x11.window));
  }

  World world;
  WindowBackend backend;
  Button* goButton = nullptr;
  Text* goLabel = nullptr;
  int clicks = 0;
};

glm::vec3 Rgb(const Color& c) { return {c.r, c.g, c.b}; }

TEST_F(WindowBackendTest, TheScreenshotShowsTheWorldWithItsCanvasOnTop) {
  backend.Frame(world);
  RgbaImage img = Shot();
  ASSERT_EQ(img.width, 1280);
  ASSERT_EQ(img.height, 720);
  // Boxes at x = -3 and 3, ten metres ahead: left and right of the middle.
  EXPECT_TRUE(Near(MeanColor(img, 0.32f, 0.48f, 0.36f, 0.52f), {1, 0, 0}, 0.02f)) << "red box on the left";
  EXPECT_TRUE(Near(MeanColor(img, 0.64f, 0.48f, 0.68f, 0.52f), {0, 1, 0}, 0.02f)) << "green box on the right";
  EXPECT_GT(MeanColor(img, 0.3f, 0.0f, 0.7f, 0.05f).b, 0.6f) << "the scene's sky";
  // Canvas pixels: the panel from (20, 550) to (320, 700), the button from (1000, 40) to (1240, 140).
  EXPECT_TRUE(Near(MeanColor(img, 30 / 1280.f, 560 / 720.f, 310 / 1280.f, 690 / 720.f), Rgb(kPanel), 0.01f));
  EXPECT_TRUE(Near(MeanColor(img, 1005 / 1280.f, 45 / 720.f, 1020 / 1280.f, 60 / 720.f), Rgb(kButton), 0.01f));
  // The label is drawn over the button: dark text pixels in its middle.
  int dark = 0;
  for (int y = 70; y < 110; ++y)
    for (int x = 1040; x < 1200; ++x)
      if (img.At(x, y).r < 80) ++dark;
  EXPECT_GT(dark, 100) << "the label's text";
}

TEST_F(WindowBackendTest, ARealClickOnTheButtonChangesItsLabel) {
  if (!HaveXdotool()) GTEST_SKIP() << "xdotool is not installed";
  const std::string wid = XWindowId();
  ASSERT_FALSE(wid.empty());
  FramesUntil([] { return false; }, 10);  // mapped and drawn
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--window", wid, "1120", "90", "click", "1"}), 0);
  EXPECT_TRUE(FramesUntil([&] { return clicks == 1; }));
  EXPECT_EQ(goLabel->text, "Clicks: 1");
  // A click beside the button does nothing.
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--window", wid, "900", "90", "click", "1"}), 0);
  FramesUntil([] { return false; }, 20);
  EXPECT_EQ(clicks, 1);
  RgbaImage img = Shot();  // look at it: the label reads "Clicks: 1"
  EXPECT_EQ(img.width, 1280);
}

TEST_F(WindowBackendTest, AResizeKeepsTheCanvasScaledAndAnchored) {
  backend.window().SetSize(1920, 1080);
  ASSERT_TRUE(FramesUntil([&] { return backend.window().DrawableSize() == glm::ivec2(1920, 1080); }, 100));
  RgbaImage big = Shot();
  ASSERT_EQ(big.width, 1920);
  // Scale 1.5: the panel spans (30, 825) to (480, 1050); the button keeps to the top-right corner.
  EXPECT_TRUE(Near(MeanColor(big, 40 / 1920.f, 840 / 1080.f, 470 / 1920.f, 1040 / 1080.f), Rgb(kPanel), 0.01f));
  EXPECT_TRUE(Near(MeanColor(big, 1510 / 1920.f, 68 / 1080.f, 1530 / 1920.f, 90 / 1080.f), Rgb(kButton), 0.01f));

  // A wider window at the same height: scale 1, the canvas grows sideways, the button stays right.
  backend.window().SetSize(1600, 720);
  ASSERT_TRUE(FramesUntil([&] { return backend.window().DrawableSize() == glm::ivec2(1600, 720); }, 100));
  RgbaImage wide = Shot();
  EXPECT_TRUE(Near(MeanColor(wide, 1325 / 1600.f, 45 / 720.f, 1340 / 1600.f, 60 / 720.f), Rgb(kButton), 0.01f));
  EXPECT_TRUE(Near(MeanColor(wide, 30 / 1600.f, 560 / 720.f, 310 / 1600.f, 690 / 720.f), Rgb(kPanel), 0.01f));
}

TEST_F(WindowBackendTest, ButtonStatesTintTheirImage) {
  goButton->interactable = false;
  backend.Frame(world);
  RgbaImage img = Shot();
  // Disabled: colour times (0.78, 0.78, 0.78, 0.5) over the sky behind it.
  const glm::vec3 sky = MeanColor(img, 960 / 1280.f, 45 / 720.f, 980 / 1280.f, 60 / 720.f);
  const glm::vec3 expect = 0.5f * Rgb(kButton) * 0.78f + 0.5f * sky;
  EXPECT_TRUE(Near(MeanColor(img, 1005 / 1280.f, 45 / 720.f, 1020 / 1280.f, 60 / 720.f), expect, 0.02f));
  goButton->interactable = true;
  goButton->pressed = true;
  img = Shot();
  EXPECT_TRUE(Near(MeanColor(img, 1005 / 1280.f, 45 / 720.f, 1020 / 1280.f, 60 / 720.f), Rgb(kButton) * 0.78f, 0.02f));
}

TEST_F(WindowBackendTest, FilledImagesShowTheirFillAmount) {
  auto& canvas = *world.Find("Canvas");
  auto& bar = Widget("Bar", canvas, {0.5f, 0.5f}, {-200, 0}, {200, 200});
  auto& barImage = bar.AddComponent<Image>();
  barImage.color = Color::White();
  barImage.type = ImageType::Filled;
  barImage.fillMethod = FillMethod::Horizontal;
  barImage.SetFillAmount(0.5f);
  auto& dial = Widget("Dial", canvas, {0.5f, 0.5f}, {200, 0}, {200, 200});
  auto& dialImage = dial.AddComponent<Image>();
  dialImage.color = Color::White();
  dialImage.type = ImageType::Filled;
  dialImage.fillMethod = FillMethod::Radial360;
  dialImage.SetFillAmount(0.25f);
  RgbaImage img = Shot();
  // The bar spans x 340..540 (y 260..460): its left half is white, its right half is not.
  EXPECT_TRUE(Near(MeanColor(img, 350 / 1280.f, 300 / 720.f, 430 / 1280.f, 420 / 720.f), {1, 1, 1}, 0.01f));
  EXPECT_FALSE(Near(MeanColor(img, 450 / 1280.f, 300 / 720.f, 530 / 1280.f, 420 / 720.f), {1, 1, 1}, 0.1f));
  // The dial spans x 740..940: a quarter clockwise from the bottom is its lower-left quarter.
  EXPECT_TRUE(Near(MeanColor(img, 760 / 1280.f, 380 / 720.f, 830 / 1280.f, 450 / 720.f), {1, 1, 1}, 0.01f));
  EXPECT_FALSE(Near(MeanColor(img, 850 / 1280.f, 270 / 720.f, 930 / 1280.f, 340 / 720.f), {1, 1, 1}, 0.1f));
  EXPECT_FALSE(Near(MeanColor(img, 760 / 1280.f, 270 / 720.f, 830 / 1280.f, 340 / 720.f), {1, 1, 1}, 0.1f));
}

TEST_F(WindowBackendTest, F1TogglesTheDeveloperOverlay) {
  backend.Frame(world);
  RgbaImage before = Shot();
  SDL_Event f1{};
  f1.type = SDL_KEYDOWN;
  f1.key.keysym.sym = SDLK_F1;
  SDL_PushEvent(&f1);
  FramesUntil([&] { return backend.overlay().Visible(); }, 20);
  ASSERT_TRUE(backend.overlay().Visible());
  backend.overlay().Select(world.Find("Go_Btn"));
  backend.Frame(world);
  RgbaImage shown = Shot();
  // ImGui's dark window now covers the top-left corner where the sky was.
  const glm::vec3 a = MeanColor(before, 20 / 1280.f, 40 / 720.f, 300 / 1280.f, 200 / 720.f);
  const glm::vec3 b = MeanColor(shown, 20 / 1280.f, 40 / 720.f, 300 / 1280.f, 200 / 720.f);
  EXPECT_LT(b.b, a.b - 0.2f);
  EXPECT_GT(backend.overlay().AverageMilliseconds(), 0.0f);
}

TEST_F(WindowBackendTest, CameraComponentsKeepTheirDepthRectAndClearFlags) {
  auto& inset = world.CreateGameObject("Inset Camera");
  inset.transform().SetPosition({0, 1, -10});
  Camera& cam = inset.AddComponent<Camera>();
  cam.rect = {0.75f, 0.0f, 0.25f, 0.25f};  // bottom-right corner
  cam.depth = 1;
  cam.clearFlags = CameraClearFlags::SolidColor;
  cam.backgroundColor = {1, 0, 1, 1};
  cam.cullingMask = 0;  // draws no objects: only its clear colour
  RgbaImage img = Shot();
  EXPECT_TRUE(Near(MeanColor(img, 0.8f, 0.8f, 0.98f, 0.98f), {1, 0, 1}, 0.01f)) << "drawn over the main camera";
  EXPECT_TRUE(Near(MeanColor(img, 0.32f, 0.48f, 0.36f, 0.52f), {1, 0, 0}, 0.02f)) << "the main view is untouched";
  cam.SetEnabled(false);
  img = Shot();
  EXPECT_FALSE(Near(MeanColor(img, 0.8f, 0.8f, 0.98f, 0.98f), {1, 0, 1}, 0.2f)) << "a disabled camera draws nothing";
}

TEST_F(WindowBackendTest, SwappingTheSceneSkyOrGivingACameraItsOwnShowsAtOnce) {
  SkyMaterial sunset;
  sunset.top = {0.9f, 0.3f, 0.1f, 1};
  RenderSettings::SetSkybox(world, sunset);
  RgbaImage img = Shot();
  glm::vec3 top = MeanColor(img, 0.3f, 0.0f, 0.7f, 0.05f);
  EXPECT_GT(top.r, top.b + 0.3f) << "the swapped sky";
  SkyMaterial green;
  green.top = {0.1f, 0.9f, 0.1f, 1};
  world.Find("Main Camera")->AddComponent<Skybox>().material = green;
  img = Shot();
  top = MeanColor(img, 0.3f, 0.0f, 0.7f, 0.05f);
  EXPECT_GT(top.g, top.r + 0.3f) << "the camera's own sky wins";
}

TEST_F(WindowBackendTest, RoadsFollowTheirPointsAndGoWithTheirObject) {
  auto& go = world.CreateGameObject("Road");
  auto& road = go.AddComponent<RoadRenderer>();
  road.points = {{0, 0, 0}, {0, 0, 30}};
  road.width = 4;
  road.color = {0.2f, 0.2f, 0.2f, 1};
  // Five metres ahead of the camera's foot, 1 m below its eye and 15 m away: just under the middle.
  const float y = 0.5f + 0.5f * (1.0f / 15.0f) / std::tan(glm::radians(30.0f));
  RgbaImage img = Shot();
  EXPECT_TRUE(Near(MeanColor(img, 0.49f, y - 0.005f, 0.51f, y + 0.005f), {0.2f, 0.2f, 0.2f}, 0.03f)) << "on the road";
  road.points = {{10, 0, 0}, {10, 0, 30}};  // moved from code: the mesh is rebuilt
  img = Shot();
  EXPECT_FALSE(Near(MeanColor(img, 0.49f, y - 0.005f, 0.51f, y + 0.005f), {0.2f, 0.2f, 0.2f}, 0.1f)) << "the road moved away";
  go.transform().SetPosition({-10, 0, 0});  // and back with its object
  img = Shot();
  EXPECT_TRUE(Near(MeanColor(img, 0.49f, y - 0.005f, 0.51f, y + 0.005f), {0.2f, 0.2f, 0.2f}, 0.03f));
}

// A second camera drawing into a named texture, shown by a RawImage in the top-left corner: the
// picture is the camera's, the right way up, mirrored by a negative uv width; the screen keeps the
// main camera's view.
TEST_F(WindowBackendTest, ACameraDrawsIntoItsTextureAndARawImageShowsIt) {
  auto& mirrorCam = world.CreateGameObject("Mirror Camera");
  mirrorCam.transform().SetPosition({0, 1, -10});
  auto& cam = mirrorCam.AddComponent<Camera>();
  cam.targetTexture = "Mirror";
  cam.targetSize = {64, 32};
  cam.depth = -1;
  auto& glass = Widget("Glass", *world.Find("Canvas"), {0, 0}, {20, 20}, {256, 128});
  auto& raw = glass.AddComponent<RawImage>();
  raw.texture = "Mirror";
  auto px = [](float x, float y) { return glm::vec2(x / 1280.f, y / 720.f); };
  auto at = [&](const RgbaImage& img, float u0, float v0, float u1, float v1) {  // in the glass, v down
    const glm::vec2 a = px(20 + 256 * u0, 20 + 128 * v0), b = px(20 + 256 * u1, 20 + 128 * v1);
    return MeanColor(img, a.x, a.y, b.x, b.y);
  };
  backend.Frame(world);
  RgbaImage img = Shot();
  EXPECT_TRUE(Near(at(img, 0.33f, 0.45f, 0.40f, 0.55f), {1, 0, 0}, 0.1f)) << "the red box on the glass's left";
  EXPECT_TRUE(Near(at(img, 0.60f, 0.45f, 0.67f, 0.55f), {0, 1, 0}, 0.1f)) << "the green box on its right";
  const glm::vec3 top = at(img, 0.1f, 0.02f, 0.9f, 0.08f), bottom = at(img, 0.1f, 0.92f, 0.9f, 0.98f);
  EXPECT_GT(top.b - top.r, 0.4f) << "the sky's blue top at the glass's top";
  EXPECT_LT(bottom.b - bottom.r, 0.2f) << "and its ground colour at the bottom";
  EXPECT_TRUE(Near(MeanColor(img, 0.32f, 0.48f, 0.36f, 0.52f), {1, 0, 0}, 0.02f)) << "the screen keeps its view";
  raw.uvRect = {1, 0, -1, 1};
  img = Shot();
  EXPECT_TRUE(Near(at(img, 0.33f, 0.45f, 0.40f, 0.55f), {0, 1, 0}, 0.1f)) << "mirrored: green on the left";
  EXPECT_TRUE(Near(at(img, 0.60f, 0.45f, 0.67f, 0.55f), {1, 0, 0}, 0.1f)) << "and red on the right";
}

TEST_F(WindowBackendTest, TheQualityLevelReachesTheRenderer) {
  QualitySettings::SetQualityLevel(0);
  backend.Frame(world);
  EXPECT_EQ(backend.renderer().Stats().targetSize, glm::ivec2(768, 432));
  EXPECT_FALSE(backend.renderer().Profile().shadows);
  QualitySettings::SetQualityLevel(2);
  backend.Frame(world);
  EXPECT_EQ(backend.renderer().Stats().targetSize, glm::ivec2(1280, 720));
  EXPECT_TRUE(backend.renderer().Profile().shadows);
}

// A synchronous load that takes 400 ms: the next window frame is timed from the end of the load,
// so the new scene does not start with a burst of catch-up fixed steps.
TEST_F(WindowBackendTest, TheFrameAfterASlowSceneLoadIsAnOrdinaryFrame) {
  struct Steps : Component {
    int fixed = 0;
    void FixedUpdate() override { ++fixed; }
  };
  auto& keeper = world.CreateGameObject("Keeper");
  auto& steps = keeper.AddComponent<Steps>();
  world.DontDestroyOnLoad(keeper);
  world.RegisterScene("Slow", [](World& w) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    w.CreateGameObject("Main Camera").AddComponent<Camera>();
  });
  for (int i = 0; i < 3; ++i) backend.Frame(world);
  ASSERT_TRUE(world.LoadScene("Slow"));
  backend.Frame(world);  // the load ends this frame's step
  ASSERT_EQ(world.ActiveSceneName(), "Slow");
  steps.fixed = 0;
  backend.Frame(world);
  EXPECT_LT(backend.LastFrameSeconds(), 0.2);
  EXPECT_LE(steps.fixed, 10) << "a frame of drawing, not the 400 ms of the load (20 steps, capped at 16)";
}

}  // namespace
}  // namespace engine::test
