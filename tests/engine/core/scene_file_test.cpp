// Scene files, prefabs, references, listeners, asynchronous loads and Instantiate.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/scene_file.h"
#include "engine/core/ui_event.h"
#include "probe.h"
#include "tests/engine/platform/platform_test_support.h"

using namespace engine;

namespace {

enum class Mode { City, HighWay, OffRoad };
// The Mode parameter has no name because only its type matters: it picks this overload. The names
// are the spellings a scene file may use, and a wrong value is answered with them in this order,
// as in "expected one of: City, HighWay, OffRoad".
constexpr auto EnumEntries(Mode) {
  return std::array{std::pair{Mode::City, "City"}, std::pair{Mode::HighWay, "HighWay"},
                    std::pair{Mode::OffRoad, "OffRoad"}};
}

// A record rather than a component: it is described through RecordBuilder and lives inside
// Everything, once as the field First and again as the elements of Stops. Its Point puts an object
// reference one level down, so loading must also resolve references inside records and lists.
struct Stop {
  std::string Name;
  int Passengers = 0;
  Ref<GameObject> Point;
  static void Describe(RecordBuilder<Stop>& r) {
    r.Field("Name", &Stop::Name).Field("Passengers", &Stop::Passengers).Field("Point", &Stop::Point);
  }
};

// Carries one field for each kind of value the tests load, and methods for listeners to call. The
// members from coins on, apart from the methods, are left out of Describe: they are not scene data
// but a record of what a listener did.
class Everything : public Component {
 public:
  bool Flag = false;
  int Count = 0;
  float Speed = 0;
  std::string Title;
  glm::vec3 Offset{0};
  Color Tint;
  Mode GameMode = Mode::City;
  std::vector<int> Numbers;
  Stop First;
  std::vector<Stop> Stops;
  Ref<GameObject> Target;
  Ref<busway_test::Probe> Watcher;
  Ref<GameObject> Template;
  AssetPath Sprite;
  UIEvent onClick;
  int coins = 0;
  std::string said;
  // Adds instead of assigning, so a listener that ran twice would show: 500 coins would become
  // 1000.
  void GiveCoins(int n) { coins += n; }
  void Say(const std::string& s) { said = s; }
  GameObject* opened = nullptr;
  Ref<GameObject> openedRef;
  // Open and OpenRef take the same kind of argument in two forms, a plain pointer and a Ref, so
  // that binding is tested for both signatures.
  void Open(GameObject* panel) { opened = panel; }
  void OpenRef(Ref<GameObject> panel) { openedRef = panel; }

  // The strings are the keys used in scene files, in prefab overrides and in listeners, so
  // renaming one breaks the JSON that uses it. A field not listed here is reported as an "unknown
  // field of Everything", and a method not listed as "no bindable method".
  static void Describe(TypeBuilder<Everything>& t) {
    t.Field("Flag", &Everything::Flag)
        .Field("Count", &Everything::Count)
        .Field("Speed", &Everything::Speed)
        .Field("Title", &Everything::Title)
        .Field("Offset", &Everything::Offset)
        .Field("Tint", &Everything::Tint)
        .Field("GameMode", &Everything::GameMode)
        .Field("Numbers", &Everything::Numbers)
        .Field("First", &Everything::First)
        .Field("Stops", &Everything::Stops)
        .Field("Target", &Everything::Target)
        .Field("Watcher", &Everything::Watcher)
        .Field("Template", &Everything::Template)
        .Field("Sprite", &Everything::Sprite)
        .Field("onClick", &Everything::onClick)
        .Method("GiveCoins", &Everything::GiveCoins)
        .Method("Say", &Everything::Say)
        .Method("Open", &Everything::Open)
        .Method("OpenRef", &Everything::OpenRef);
  }
};

struct SceneFiles : ::testing::Test {
  // Types are registered before any load, since a scene file names its components by these
  // strings. The trace is cleared because it is not part of the fixture: the validator test counts
  // "p.Awake" from zero and must not see calls from an earlier test.
  void SetUp() override {
    busway_test::RegisterProbes();
    RegisterComponent<Everything>("Everything");
    busway_test::Trace().clear();
    world.SetContentRoot(BUSWAY_TEST_DATA);
  }
  // GoogleTest builds a new fixture for each test, so every test starts with a world that has no
  // scene loaded.
  World world;
};

TEST_F(SceneFiles, FieldsOfEveryKindLoad) {
  LogCapture log;
  ASSERT_TRUE(world.LoadSceneNow("fields"));
  // The message is the first logged entry, which usually tells more than the count; the empty
  // check keeps the index valid when nothing was logged.
  EXPECT_EQ(world.AuthoringErrors(), 0) << (log.Entries().empty() ? "" : log.Entries()[0].message);
  auto* e = world.Find("Holder")->GetComponent<Everything>();
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->Flag);
  EXPECT_EQ(e->Count, 7);
  EXPECT_FLOAT_EQ(e->Speed, 2.5f);
  EXPECT_EQ(e->Title, "Hello");
  EXPECT_EQ(e->Offset, glm::vec3(1, 2, 3));
  EXPECT_EQ(e->Tint, (Color{0, 1, 0, 0.5f}));
  EXPECT_EQ(e->GameMode, Mode::HighWay);
  EXPECT_EQ(e->Numbers, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(e->First.Name, "Depot");
  ASSERT_EQ(e->Stops.size(), 2u);
  EXPECT_EQ(e->Stops[1].Passengers, 4);
  // The reference sits in the second element of a list of records, so this covers resolving
  // through both the list and the record.
  EXPECT_EQ(e->Stops[1].Point.Get(), world.FindPath("Route/Stop2"));
  EXPECT_EQ(e->Target.Get(), world.FindPath("Route/Hidden")) << "references reach inactive objects";
  EXPECT_EQ(e->Watcher.Get(), world.Find("Route")->GetComponent<busway_test::Probe>());
  EXPECT_EQ(e->Sprite.path, "sprites/bus.png");
  ASSERT_TRUE(e->Template);
  EXPECT_TRUE(e->Template->IsTemplate());
  EXPECT_EQ(world.Find(e->Template->name()), nullptr) << "templates are never found";

  // One Invoke runs listeners of different kinds: GiveCoins with a number, Say with a string, and
  // SetActive on the object Route/Stop2 itself instead of on a component.
  e->onClick.Invoke();
  EXPECT_EQ(e->coins, 500);
  EXPECT_EQ(e->said, "hi");
  EXPECT_FALSE(world.FindPath("Route/Stop2")->activeSelf()) << "an object target takes SetActive";
}

// A fault in the data does not fail the load: LoadSceneNow still returns true, each fault is
// logged with its file, object path and field, and the value is skipped.
TEST_F(SceneFiles, FaultsAreLoggedWithFileAndPathAndTheRestLoads) {
  LogCapture log;
  ASSERT_TRUE(world.LoadSceneNow("broken"));
  const struct {
    const char* text;
  } expected[] = {
      {"broken.json: Root/Child: unknown component type NoSuchType"},
      {"broken.json: Root/Child .Nope: unknown field of Everything"},
      {"broken.json: Root/Child .Count: expected a whole number"},
      {"broken.json: Root/Child .GameMode: expected one of: City, HighWay, OffRoad"},
      {"broken.json: Root/Child .Target: broken reference @Nowhere"},
      {"broken.json: Root/Child .onClick: Everything has no bindable method Fly"},
      {"broken.json: Root/Child .onClick: Everything.GiveCoins takes an int, not \"x\""},
      {"broken.json: Root/Child .onClick: the argument of Everything.Open: broken reference @Canvas/Nowhere"},
      {"broken.json: Root/Child .onClick: Everything.Open takes an object \"@Path\", not 5"},
  };
  for (const auto& e : expected) EXPECT_TRUE(log.Contains(LogLevel::Error, e.text)) << e.text;
  // Comparing the total with the length of the list also catches a fault that is counted twice or
  // one that the list does not name. The same file must give the same 9 in the validator test, so
  // a fault added to broken.json changes both tests.
  EXPECT_EQ(world.AuthoringErrors(), int(std::size(expected)));
  auto* e = world.Find("Root/Child")->GetComponent<Everything>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Title, "still read") << "good fields next to bad ones load";
  // The sibling shows that the build went on to other objects after the faulty one.
  EXPECT_NE(world.Find("Root/Sibling"), nullptr);
}

TEST_F(SceneFiles, ListenersHandAnObjectArgumentResolvedAtLoad) {
  LogCapture log;
  ASSERT_TRUE(world.LoadSceneNow("listeners"));
  EXPECT_EQ(world.AuthoringErrors(), 0) << (log.Entries().empty() ? "" : log.Entries()[0].message);
  auto* menu = world.Find("Menu")->GetComponent<Everything>();
  // One Invoke calls both Open and OpenRef, each with its own object argument.
  menu->onClick.Invoke();
  EXPECT_EQ(menu->opened, world.FindPath("Canvas/NoCoins")) << "inactive objects are arguments too";
  EXPECT_EQ(menu->openedRef.Get(), world.FindPath("Canvas/Shop"));
  // In Paths mode a reference is written as its "@" path, so the first listener's argument comes
  // back in the form a scene file uses.
  SaveContext paths{SaveContext::Mode::Paths};
  EXPECT_EQ(FieldCodec<UIEvent>::Write(menu->onClick, paths)[0]["arg"], "@Canvas/NoCoins");

  // "@./Panel" in a prefab is its own panel, and a copy's listener hands the copy's panel.
  GameObject* popup = world.Find("Popup");
  auto* original = popup->GetComponent<Everything>();
  original->onClick.Invoke();
  EXPECT_EQ(original->opened, popup->FindChild("Panel"));
  // The copy is made from a live object whose listener already holds its argument. The argument
  // must be remapped to the copy's own Panel, or the copy would open the original's.
  GameObject* copy = world.Instantiate(*popup);
  auto* copied = copy->GetComponent<Everything>();
  copied->onClick.Invoke();
  EXPECT_EQ(copied->opened, copy->FindChild("Panel"));

  // An argument destroyed since the load is never handed over; the next listener still runs.
  menu->opened = nullptr;
  // Both results are cleared first; otherwise the values left by the earlier Invoke would satisfy
  // or spoil the checks below.
  menu->openedRef.Reset();
  world.Destroy(world.FindPath("Canvas/NoCoins"));
  // A whole frame passes between Destroy and the next Invoke, so the listener meets an argument
  // that is really gone.
  world.Step(1.0 / 60);
  menu->onClick.Invoke();
  EXPECT_EQ(menu->opened, nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Everything on Menu.Open: its argument @Canvas/NoCoins is gone"));
  // OpenRef filled this again after its Reset, which proves that the listener after the refused
  // one was still called.
  EXPECT_EQ(menu->openedRef.Get(), world.FindPath("Canvas/Shop"));
}

TEST_F(SceneFiles, PrefabInstancesTakeOverridesAndRelativeReferences) {
  ASSERT_TRUE(world.LoadSceneNow("prefabs"));
  EXPECT_EQ(world.AuthoringErrors(), 0);
  auto* a = world.Find("LevelA");
  auto* b = world.Find("LevelB");
  ASSERT_TRUE(a && b);
  auto* ea = a->GetComponent<Everything>();
  auto* eb = b->GetComponent<Everything>();
  EXPECT_EQ(ea->Count, 1);
  // LevelA keeps Count 1 while LevelB reads 99: an override changes its own instance and leaves
  // the other one alone.
  EXPECT_EQ(eb->Count, 99) << "override";
  EXPECT_EQ(ea->Target.Get(), a->FindChild("Finish")) << "@./ is relative to the instance root";
  EXPECT_EQ(eb->Target.Get(), b->FindChild("Finish"));
  EXPECT_FALSE(b->FindChild("Finish")->activeSelf()) << "object override";
  EXPECT_EQ(b->transform().LocalPosition(), glm::vec3(100, 0, 0));
  EXPECT_NE(b->FindChild("Extra"), nullptr) << "children added by the instance";
}

TEST_F(SceneFiles, InstantiateCopiesFieldsAndRemapsInnerReferences) {
  ASSERT_TRUE(world.LoadSceneNow("fields"));
  auto* e = world.Find("Holder")->GetComponent<Everything>();
  // glm's quaternion constructor takes w first, so (1, 0, 0, 0) is the identity rotation.
  GameObject* copy = world.Instantiate(*e->Template, glm::vec3(5, 0, 0), glm::quat(1, 0, 0, 0));
  ASSERT_NE(copy, nullptr);
  // The source is a template that world.Find does not return, yet its copy is a normal, active
  // object of the world.
  EXPECT_TRUE(copy->activeInHierarchy());
  auto* ce = copy->GetComponent<Everything>();
  ASSERT_NE(ce, nullptr);
  EXPECT_EQ(ce->Count, 3);
  EXPECT_EQ(ce->Target.Get(), copy->FindChild("Wheel")) << "inner reference points into the copy";
  // Checked as well as the line above, so that a reference left pointing at the template's own
  // Wheel is caught by name.
  EXPECT_NE(ce->Target.Get(), e->Template->FindChild("Wheel"));
  EXPECT_EQ(copy->transform().Position(), glm::vec3(5, 0, 0));
  // A second copy of a live object is independent and outer references stay as they were.
  ce->Count = 42;
  // Watcher now points at an object outside the copied tree. Only references into the tree are
  // remapped, so the second copy must share this one.
  ce->Watcher = world.Find("Route")->GetComponent<busway_test::Probe>();
  GameObject* second = world.Instantiate(*copy);
  auto* se = second->GetComponent<Everything>();
  EXPECT_EQ(se->Count, 42);
  EXPECT_EQ(se->Watcher.Get(), ce->Watcher.Get());
  // The suffix is added to the source's name as it stands.
  EXPECT_EQ(second->name(), copy->name() + "(Clone)");
}

TEST_F(SceneFiles, AsyncLoadHoldsAtNinetyPercentUntilActivationIsAllowed) {
  ASSERT_TRUE(world.LoadSceneNow("prefabs"));
  auto op = world.LoadSceneAsync("fields");
  // Set before the first Step, so the load has no frame in which it could activate by itself.
  op->allowSceneActivation = false;
  float last = 0;
  // Twenty frames are enough for this scene to finish reading. Progress may stand still but must
  // not fall, and it stops at 0.9 while activation is held back.
  for (int i = 0; i < 20; ++i) {
    world.Step(1.0 / 60);
    EXPECT_GE(op->progress(), last);
    last = op->progress();
  }
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  EXPECT_FALSE(op->isDone());
  EXPECT_EQ(world.ActiveSceneName(), "prefabs");
  EXPECT_EQ(world.Find("Holder"), nullptr) << "the new scene is not seen before activation";
  // Setting the flag is only a permission; the switch of scenes happens in the Step that follows,
  // and one is enough.
  op->allowSceneActivation = true;
  world.Step(1.0 / 60);
  EXPECT_TRUE(op->isDone());
  EXPECT_EQ(world.ActiveSceneName(), "fields");
  EXPECT_NE(world.Find("Holder"), nullptr);
  EXPECT_EQ(world.Find("LevelA"), nullptr);
}

TEST_F(SceneFiles, ValidatorCountsFaultsWithoutWakingAnything) {
  LogCapture log;
  EXPECT_EQ(ValidateSceneFile(world, std::string(BUSWAY_TEST_DATA) + "/scenes/fields.json"), 0);
  // fields.json holds a Probe on Route, whose Awake would have left an entry in the trace had the
  // validator started the scene.
  EXPECT_EQ(busway_test::CountOf("p.Awake"), 0);
  EXPECT_EQ(ValidateSceneFile(world, std::string(BUSWAY_TEST_DATA) + "/scenes/broken.json"), 9);
  EXPECT_GT(ValidateSceneFile(world, std::string(BUSWAY_TEST_DATA) + "/scenes/not_json.json"), 0);
}

TEST_F(SceneFiles, ReloadRebuildsTheActiveScene) {
  ASSERT_TRUE(world.LoadSceneNow("fields"));
  // The file says 7, so 1000 can only disappear if the object is built from the file again. The
  // object is looked up anew after the reload, because pointers into the old scene no longer
  // count.
  world.Find("Holder")->GetComponent<Everything>()->Count = 1000;
  world.ReloadActiveScene();
  world.Step(1.0 / 60);
  EXPECT_EQ(world.Find("Holder")->GetComponent<Everything>()->Count, 7);
}

// Scene files written to a scratch content folder, for faults the shipped data has no room for.
struct ScratchScenes : SceneFiles {
  // The base runs first because it sets the content root to the shipped data; in the other order
  // it would undo the scratch folder set here.
  void SetUp() override {
    SceneFiles::SetUp();
    std::filesystem::create_directories(dir.path() / "scenes");
    std::filesystem::create_directories(dir.path() / "prefabs");
    world.SetContentRoot(dir.path());
  }
  // Returns the full path, which is what ValidateSceneFile takes. LoadSceneNow takes the bare
  // scene name instead, so "scenes/x.json" is loaded as "x".
  std::filesystem::path Write(const std::string& rel, const std::string& text) {
    engine::testing::WriteText(dir / rel, text);
    return dir / rel;
  }
  engine::testing::TempDir dir;
};

TEST_F(ScratchScenes, WrongTypedMembersAreLoggedWithFileAndPathAndTheLoadGoesOn) {
  // The prefab has faults of its own, a child named 3 and a component of type 4, so the cases that
  // use it also pass through wrong-typed names inside the prefab.
  Write("prefabs/kid.json", R"({"name": "P", "children": [{"name": 3}],
                               "components": [{"type": 4}, {"type": "Everything"}]})");
  struct Case {
    const char* name;
    std::string scene;
    std::string logged;
  };
  // Each scene ends with a correct object named After. 4294967296 is 2^32, one past the largest
  // unsigned 32-bit value: cut to 32 bits it would quietly become 0, so it must be refused rather
  // than converted. 1e300 fits no integer type at all.
  const Case cases[] = {
      {"$file a number", R"({"objects": [{"name": "A", "$file": 5}, {"name": "After"}]})",
       "x.json: A: \"$file\" must be a string"},
      {"$file an object", R"({"objects": [{"name": "A", "$file": {"x": 1}}, {"name": "After"}]})",
       "x.json: A: \"$file\" must be a string"},
      {"name a number", R"({"objects": [{"name": 5}, {"name": "After"}]})", "x.json: GameObject: name must be a string"},
      {"prefab instance named by a number", R"({"objects": [{"prefab": "prefabs/kid.json", "name": [1]}, {"name": "After"}]})",
       "name must be a string"},
      {"override through wrong-typed names",
       R"({"objects": [{"prefab": "prefabs/kid.json", "overrides": {"X:Everything": {"Count": 1}, ":Everything": {"Count": 2}}},
                       {"name": "After"}]})",
       "override names no object of the prefab: X:Everything"},
      {"int past 32 bits", R"({"objects": [{"name": "A", "components": [{"type": "Everything", "Count": 4294967296}]},
                                           {"name": "After"}]})",
       "x.json: A .Count: expected a whole number"},
      {"int as a huge float", R"({"objects": [{"name": "A", "components": [{"type": "Everything", "Count": 1e300}]},
                                              {"name": "After"}]})",
       "x.json: A .Count: expected a whole number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = Write("scenes/x.json", c.scene);
    LogCapture log;
    // Starts at -1 so that a throw, which skips the assignment, also fails the check for at least
    // one error.
    int errors = -1;
    EXPECT_NO_THROW(errors = ValidateSceneFile(world, file));
    EXPECT_GE(errors, 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, c.logged)) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    LogCapture load;
    EXPECT_NO_THROW(EXPECT_TRUE(world.LoadSceneNow("x")));
    // After stands behind the faulty object, so finding it shows the load got past the fault.
    EXPECT_NE(world.Find("After"), nullptr);
  }
}

// A prefab read as a shell is read once per version of its file: loads after the first build the
// same roots (one instance's overrides never reach another's, nor the next load's), and a prefab
// written anew is read again.
TEST_F(ScratchScenes, AShellsPrefabIsReadAgainOnlyWhenItsFileChanges) {
  Write("prefabs/level.json", R"({"name": "L", "components": [{"type": "Everything", "Count": 1}],
      "children": [{"name": "Spawn"}]})");
  Write("scenes/x.json", R"({"objects": [{"name": "Levels", "children": [
      {"prefab": "prefabs/level.json", "name": "B", "overrides": {":Everything": {"Count": 7}}},
      {"prefab": "prefabs/level.json", "name": "C"}]}]})");
  // The planner is given the scene's name and its build, and names by path the instances to build
  // as shells. The name check keeps these paths to the scene that has them.
  world.SetBuildPlanner([](std::string_view scene, SceneBuild& build) {
    if (scene != "x") return;
    build.BuildAsShell("Levels/B");
    build.BuildAsShell("Levels/C");
  });
  auto counts = [&] {
    EXPECT_TRUE(world.LoadSceneNow("x"));
    // The prefab has a child Spawn, so an empty child list proves that C was built as a shell.
    EXPECT_TRUE(world.FindPath("Levels/C")->children().empty());
    return std::pair{world.FindPath("Levels/B")->GetComponent<Everything>()->Count,
                     world.FindPath("Levels/C")->GetComponent<Everything>()->Count};
  };
  EXPECT_EQ(counts(), std::pair(7, 1));
  // The second load must equal the first. If B's override had been written into the prefab that is
  // kept, C would now read 7 instead of 1.
  EXPECT_EQ(counts(), std::pair(7, 1));
  Write("prefabs/level.json", R"({"name": "L", "components": [{"type": "Everything", "Count": 12345}],
      "children": [{"name": "Spawn"}]})");
  // B stays at 7 because its override still wins over the prefab's new value; only C shows the
  // 12345 read from the changed file.
  EXPECT_EQ(counts(), std::pair(7, 12345));
}

// A shell is the prefab's root alone: its own and the instance's root overrides and components,
// references into the unbuilt objects unset and not reported; the other instance is whole. The
// scene's text is not grown by the prefabs: each is expanded as the build reaches it.
TEST_F(ScratchScenes, AShellInstanceIsItsRootAloneAndTheSceneTextStaysUnexpanded) {
  // "@." names the root itself and can be resolved in a shell, while "@./Spawn" and "@./Deep/X"
  // lead to children that a shell does not have. The two instances below use the same prefab, A
  // whole and B as a shell.
  Write("prefabs/level.json", R"({"name": "L", "components": [{"type": "Everything", "Count": 1, "Target": "@.",
      "First": {"Name": "start", "Point": "@./Spawn"}, "Stops": [{"Point": "@./Deep/X"}]}],
      "children": [{"name": "Spawn"}, {"name": "Deep", "children": [{"name": "X"}]}]})");
  Write("scenes/x.json", R"({"objects": [{"name": "Levels", "children": [
      {"prefab": "prefabs/level.json", "name": "A"},
      {"prefab": "prefabs/level.json", "name": "B", "active": false,
       "overrides": {":Everything": {"Count": 7}, "Spawn": {"active": false}, "Deep/X:Everything": {"Count": 2}}}]}]})");
  world.SetBuildPlanner([](std::string_view scene, SceneBuild& build) {
    if (scene == "x") build.BuildAsShell("Levels/B");
  });
  LogCapture log;
  ASSERT_TRUE(world.LoadSceneNow("x"));
  // B also overrides Spawn and Deep/X, which are not built for it. Neither those overrides nor the
  // unset references may be reported as faults.
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
  auto* a = world.FindPath("Levels/A")->GetComponent<Everything>();
  EXPECT_EQ(a->First.Point.Get(), world.FindPath("Levels/A/Spawn"));
  EXPECT_EQ(a->Stops.at(0).Point.Get(), world.FindPath("Levels/A/Deep/X"));
  GameObject* b = world.FindPath("Levels/B");
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->children().empty());
  EXPECT_FALSE(b->activeSelf());
  auto* e = b->GetComponent<Everything>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Count, 7);
  EXPECT_EQ(e->Target.Get(), b);
  EXPECT_EQ(e->First.Name, "start");
  EXPECT_FALSE(e->First.Point);
  // The list keeps its element; only the reference inside it is unset.
  ASSERT_EQ(e->Stops.size(), 1u);
  EXPECT_FALSE(e->Stops[0].Point);

  Scene scratch("t", Scene::Kind::Templates);
  {
    SceneBuild build(world, scratch, dir / "scenes/x.json");
    build.Parse();
    build.Build();
    // Read after Build, when A has already been expanded: its entry must still hold just the two
    // keys that the file gave it.
    const Json& instance = build.Document()["objects"][0]["children"][0];
    EXPECT_EQ(instance, Json::parse(R"({"prefab": "prefabs/level.json", "name": "A"})"));
  }
  // The scene is a local that the world outlives, so the world gives up what was built into it
  // before it goes out of scope.
  world.DiscardScene(scratch);
}

TEST_F(ScratchScenes, FilesNestedPastTheDepthLimitAreRefusedNotOverflowed) {
  // Each level opens an object and its "children" array, so it adds two levels of JSON. nest(20)
  // reaches 2 + 2 * 20 + 1 = 43, counting the outer object and array and the leaf, and stays under
  // 64.
  auto nest = [](int levels) {
    std::string text = R"({"objects": [)";
    for (int i = 0; i < levels; ++i) text += R"({"name": "N", "children": [)";
    text += R"({"name": "Leaf"})";
    for (int i = 0; i < levels; ++i) text += "]}";
    return text + "]}";
  };
  const auto deep = Write("scenes/deep.json", nest(20000));
  LogCapture log;
  EXPECT_EQ(ValidateSceneFile(world, deep), 1);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "deep.json: nested deeper than 64 levels"));
  // The load call itself succeeds; the refused file simply gives a scene without objects.
  EXPECT_TRUE(world.LoadSceneNow("deep"));
  EXPECT_EQ(world.Find("N"), nullptr);

  // As a prefab, and in a field's value.
  Write("prefabs/deep.json", nest(20000).substr(13, std::string::npos));
  // The 13 characters cut from the prefab's text are the opening {"objects": [, so that it starts
  // at the first nested object.
  const auto viaPrefab = Write("scenes/via.json", R"({"objects": [{"prefab": "prefabs/deep.json"}, {"name": "After"}]})");
  EXPECT_EQ(ValidateSceneFile(world, viaPrefab), 1);
  const auto field = Write("scenes/field.json", R"({"objects": [{"name": "A", "components": [{"type": "Everything", "Numbers": )" +
                                                    std::string(20000, '[') + std::string(20000, ']') + "}]}]}");
  EXPECT_EQ(ValidateSceneFile(world, field), 1);

  // Within the limit, deep nesting still loads.
  const auto fine = Write("scenes/fine.json", nest(20));
  EXPECT_EQ(ValidateSceneFile(world, fine), 0);
}

TEST_F(ScratchScenes, AssetPathsOutsideContentAreRefusedAndReported) {
  // Two paths are absolute and one climbs out at once. The third starts inside a content folder:
  // the first ".." cancels "sounds" and the other two lead above the root, so looking only at the
  // start of a path would miss it.
  for (const char* outside : {"/tmp/x.wav", "../../x.wav", "sounds/../../../etc/passwd", "/etc/passwd"}) {
    SCOPED_TRACE(outside);
    const auto file = Write("scenes/x.json", R"({"objects": [{"name": "A", "components": [{"type": "Everything", "Sprite": ")" +
                                                 std::string(outside) + R"("}]}]})");
    LogCapture log;
    EXPECT_EQ(ValidateSceneFile(world, file), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "x.json: A .Sprite: asset path must be relative to content/: " + std::string(outside)));
    ASSERT_TRUE(world.LoadSceneNow("x"));
    // The refused path is left empty, while the object and its component are still built.
    EXPECT_EQ(world.Find("A")->GetComponent<Everything>()->Sprite.path, "");
  }
  const auto inside = Write("scenes/x.json", R"({"objects": [{"name": "A", "components": [{"type": "Everything", "Sprite": "sprites/ui/a.png"}]}]})");
  // No such image exists in the scratch folder, so the validator judges the form of the path and
  // not whether the file is there.
  EXPECT_EQ(ValidateSceneFile(world, inside), 0);
}

}  // namespace
