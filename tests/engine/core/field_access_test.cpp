// Fields read by name through the Describe declarations: every kind, the two pseudo-types, run-time
// fields, script values and the errors that name what is missing.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "engine/core/field_access.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "probe.h"

using namespace engine;

namespace {

// Loads the field_kinds scene into a fresh World for each test and reads its components back by
// object path, type name and field name. A read goes through ReadFieldOf into a FieldValue, and
// ParseExpectedValue then turns script text into JSON to compare with it. Parsing needs the value
// that was read, because the field's kind decides what the text means. Types have to be registered
// before the scene loads, since the scene file names them. The error tests use the same two calls
// and check the message instead of the value.
struct Seat {
  std::string Name;
  int Row = 0;
  Ref<GameObject> Point;
  static void Describe(RecordBuilder<Seat>& r) {
    r.Field("Name", &Seat::Name).Field("Row", &Seat::Row).Field("Point", &Seat::Point);
  }
};

// Every kind of field, and run-time bool fields named by `Parameters`, as an animator's are.
class Kinds : public Component {
 public:
  bool Flag = false;
  int Count = 0;
  float Speed = 0;
  std::string Title;
  // One scalar fills all three components, so this starts as (0, 0, 0).
  glm::vec3 Offset{0};
  Color Tint;
  // glm takes w first, so this is the identity rotation.
  glm::quat Turn{1, 0, 0, 0};
  Ref<GameObject> Target;
  Ref<Kinds> Peer;
  std::vector<Seat> Seats;
  std::vector<std::string> Parameters;
  // Storage behind the run-time fields. It is not described itself, so a name can be read only
  // while Parameters lists it, and a listed name without an entry here reads as false.
  std::map<std::string, bool> values;

  static void Describe(TypeBuilder<Kinds>& t) {
    t.Field("Flag", &Kinds::Flag)
        .Field("Count", &Kinds::Count)
        .Field("Speed", &Kinds::Speed)
        .Field("Title", &Kinds::Title)
        .Field("Offset", &Kinds::Offset)
        .Field("Tint", &Kinds::Tint)
        .Field("Turn", &Kinds::Turn)
        .Field("Target", &Kinds::Target)
        .Field("Peer", &Kinds::Peer)
        .Field("Seats", &Kinds::Seats)
        .Field("Parameters", &Kinds::Parameters)
        .DynamicFields([](const Kinds& k) {
          // The descriptors are built from this object's current Parameters, so two objects of the
          // same type can have different fields and a changed list gives a changed result.
          std::vector<FieldInfo> out;
          // Each accessor captures the name by copy, because the loop variable is a reference into
          // Parameters and a descriptor may be kept after that list changes. The object comes in
          // as an argument, so a descriptor is not tied to the object that produced it.
          for (const std::string& n : k.Parameters)
            out.push_back(MakeField<Kinds, bool>(
                n, [n](const Kinds& o) { return o.values.count(n) ? o.values.at(n) : false; },
                [n](Kinds& o, const bool& v) { o.values[n] = v; }));
          return out;
        });
  }
};

// A derived type takes its base's run-time fields too.
class MoreKinds : public Kinds {
 public:
  static void Describe(TypeBuilder<MoreKinds>& t) { t.Base<Kinds>(); }
};

struct Fields : ::testing::Test {
  // A fatal failure here makes the test framework skip the test body, so no test reads from a
  // world that did not load.
  void SetUp() override {
    busway_test::RegisterProbes();
    RegisterComponent<Kinds>("Kinds");
    RegisterComponent<MoreKinds>("MoreKinds");
    world.SetContentRoot(BUSWAY_TEST_DATA);
    ASSERT_TRUE(world.LoadSceneNow("field_kinds"));
    // The tests compare against values written in the scene file, so authoring errors are ruled
    // out before anything is read.
    ASSERT_EQ(world.AuthoringErrors(), 0);
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value: after a failed
  // read the test goes on with whatever v holds. The path must name an existing object, since the
  // result is dereferenced directly.
  FieldValue Read(const std::string& path, const std::string& type, const std::string& field) {
    FieldValue v;
    std::string error;
    EXPECT_TRUE(ReadFieldOf(*world.FindPath(path), type, field, v, error)) << error;
    return v;
  }
  World world;
};

TEST_F(Fields, EveryKindReadsAsTheSceneFileWritesAndComparesWithScriptValues) {
  const struct {
    const char* path;
    const char* type;
    const char* field;
    // Text fields are written without quotes: Route 5 is taken as a string because Title is one,
    // while the printed form is quoted JSON.
    const char* value;  // as a script writes it
    // Empty asks for the default comparison. A difference equal to the tolerance still matches:
    // Count is 7, so 8 fails without one and passes with 1.0.
    std::optional<double> tolerance;
    // Rows that must not match matter as much as the others: they show that a comparison is not
    // simply accepting everything, as with 0.1001 against a Speed of 0.1.
    bool matches;
    const char* printed;  // print-field's line; null: not checked
  } cases[] = {
      {"Bus", "Kinds", "Flag", "true", {}, true, "true"},
      {"Bus", "Kinds", "Flag", "false", {}, false, nullptr},
      {"Bus", "Kinds", "Count", "7", {}, true, "7"},
      {"Bus", "Kinds", "Count", "7.0", {}, true, nullptr},
      {"Bus", "Kinds", "Count", "8", {}, false, nullptr},
      {"Bus", "Kinds", "Count", "8", 1.0, true, nullptr},
      {"Bus", "Kinds", "Speed", "0.1", {}, true, "0.1"},  // a float field equals its decimal at float precision
      {"Bus", "Kinds", "Speed", "0.1001", {}, false, nullptr},
      {"Bus", "Kinds", "Speed", "0.1001", 0.001, true, nullptr},
      {"Bus", "Kinds", "Title", "Route 5", {}, true, "\"Route 5\""},
      {"Bus", "Kinds", "Title", "Route", {}, false, nullptr},
      {"Bus", "Kinds", "Offset", "[1,2.5,-3]", {}, true, "[1.0,2.5,-3.0]"},
      {"Bus", "Kinds", "Offset", "[1,2.5]", {}, false, nullptr},
      {"Bus", "Kinds", "Tint", "#00FF00", {}, true, "[0.0,1.0,0.0,1.0]"},
      {"Bus", "Kinds", "Tint", "[0,1,0,1]", {}, true, nullptr},
      {"Bus", "Kinds", "Tint", "#00FF0080", {}, false, nullptr},
      {"Bus", "Kinds", "Turn", "[0,-90,0]", {}, true, nullptr},  // the same orientation as [0, 270, 0]
      {"Bus", "Kinds", "Turn", "[0,-89,0]", {}, false, nullptr},
      {"Bus", "Kinds", "Turn", "[0,-89,0]", 2.0, true, nullptr},
      {"Bus", "Kinds", "Target", "@Stops/Hidden", {}, true, "\"@Stops/Hidden\""},
      {"Bus", "Kinds", "Target", "null", {}, false, nullptr},
      {"Bus", "Kinds", "Peer", "@Bus:Kinds", {}, true, nullptr},
      {"Bus", "Kinds", "Seats[1].Row", "2", {}, true, "2"},
      {"Bus", "Kinds", "Seats[0].Point", "@Stops/Hidden", {}, true, nullptr},
      {"Bus", "Kinds", "Seats[1].Point", "null", {}, true, "null"},
      {"Bus", "Kinds", "Seats[1]", R"({"Name":"B","Row":2,"Point":null})", {}, true, nullptr},
      {"Bus", "Kinds", "Open", "true", {}, true, "true"},  // run-time fields, set from the file
      {"Bus", "Kinds", "Wipe", "false", {}, true, nullptr},
      {"Bus/Door", "Probe", "Label", "door", {}, true, nullptr},
      {"Bus", "Transform", "scale", "[0.8,0.8,0]", {}, true, "[0.8,0.8,0.0]"},
      {"Bus", "Transform", "position", "[1,2,3]", {}, true, nullptr},
      {"Bus", "Transform", "rotation", "[0,270,0]", {}, true, nullptr},
      {"Bus/Door", "Transform", "worldPosition", "[1,2,3]", {}, true, nullptr},
      {"Bus", "GameObject", "tag", "Player", {}, true, nullptr},
      {"Bus", "GameObject", "name", "Bus", {}, true, nullptr},
      {"Stops/Hidden", "GameObject", "activeInHierarchy", "false", {}, true, nullptr},
  };
  for (const auto& c : cases) {
    // All rows share the same assertion lines, so the trace is what tells which row failed.
    SCOPED_TRACE(std::string(c.path) + " " + c.type + "." + c.field + " " + c.value);
    const FieldValue actual = Read(c.path, c.type, c.field);
    Json expected;
    std::string error;
    // A row that cannot be parsed ends the whole test, since there would be no expected value to
    // compare.
    ASSERT_TRUE(ParseExpectedValue(actual, c.value, expected, error)) << error;
    EXPECT_EQ(FieldMatches(actual, expected, c.tolerance), c.matches) << FieldJson(actual.value);
    if (c.printed) {
      EXPECT_EQ(FieldJson(actual.value), c.printed);
    }
  }
}

// Order is part of the check: the run-time names take the last two places, in the order Parameters
// gives them.
TEST_F(Fields, RunTimeFieldsAreListedAfterTheDeclaredOnesAndCopiedByInstantiate) {
  auto* kinds = world.Find("Bus")->GetComponent<Kinds>();
  EXPECT_TRUE(kinds->values["Open"]) << "set in the file before the list that declares it";
  const std::vector<FieldInfo> all = kinds->Type()->AllFields(kinds);
  // Without two entries the index size() - 2 below would wrap around, as the size is unsigned.
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[all.size() - 2].name, "Open");
  EXPECT_EQ(all.back().name, "Wipe");
  // The scene file leaves Wipe false. Changing it on the live object first shows that Instantiate
  // copies the present state and does not go back to the file.
  kinds->values["Wipe"] = true;
  GameObject* copy = world.Instantiate(*world.Find("Bus"));
  EXPECT_TRUE(copy->GetComponent<Kinds>()->values["Wipe"]);
  EXPECT_TRUE(copy->GetComponent<Kinds>()->values["Open"]);

  // This object is made in code with its own list, so Horn can be found only through the base
  // type's function run on this very object.
  auto& more = world.CreateGameObject("More").AddComponent<MoreKinds>();
  more.Parameters = {"Horn"};
  more.values["Horn"] = true;
  EXPECT_EQ(FieldJson(Read("More", "MoreKinds", "Horn").value), "true");
}

TEST_F(Fields, ErrorsNameWhatIsMissingAndWhetherALaterFrameCouldHelp) {
  const struct {
    const char* path;
    const char* type;
    const char* field;
    // Looked for anywhere in the message, so a row may give just the part that matters, such as a
    // field list cut off after Speed.
    const char* error;
    // True when waiting cannot help, as with a misspelt declared field. Seats[5] is false because
    // a list of 2 may still grow, and so is a missing component, which may still be added.
    bool lasting;
  } cases[] = {
      {"Bus", "Probe", "Label", "Bus has no Probe (it has Kinds)", false},
      {"Bus", "Nope", "x", "no component type Nope is registered", true},
      {"Bus/Door", "Probe", "Lable", "Probe has no field Lable (its fields: Label)", true},
      {"Bus", "Kinds", "Speeed", "Kinds has no field Speeed (its fields: Flag, Count, Speed,", false},  // run-time fields may come
      {"Bus", "GameObject", "nmae", "GameObject has no field nmae (its fields: name, tag, layer, active, activeInHierarchy)", true},
      {"Bus", "Kinds", "Seats[5].Row", "Seats has no element [5] (it has 2)", false},
      {"Bus", "Kinds", "Seats[0].Seat", "Seats[0] has no member \"Seat\" (its members: Name, Row, Point)", true},
      {"Bus", "Kinds", "Count.x", "Count is not a record", true},
      {"Bus", "Kinds", "Seats[x]", "not an element index in Seats[x]", true},
  };
  for (const auto& c : cases) {
    FieldValue v;
    std::string error;
    // Starts as the opposite of the expected answer, so a call that leaves it untouched fails the
    // check below.
    bool lasting = !c.lasting;
    EXPECT_FALSE(ReadFieldOf(*world.FindPath(c.path), c.type, c.field, v, error, &lasting)) << c.field;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(lasting, c.lasting) << error;
  }
  // The second table covers the other half of a comparison: the field reads well, but the script's
  // text does not suit its kind.
  const struct {
    const char* field;
    const char* value;
    const char* error;
  } values[] = {
      {"Flag", "yes", "a bool field is true or false, not yes"},
      {"Count", "seven", "a number field wants a number, not seven"},
      {"Tint", "#XYZ", "not a colour: #XYZ"},
      {"Offset", "[1, 2", "not a JSON value: [1, 2"},
  };
  for (const auto& c : values) {
    Json expected;
    std::string error;
    EXPECT_FALSE(ParseExpectedValue(Read("Bus", "Kinds", c.field), c.value, expected, error)) << c.value;
    // Only the beginning is fixed, which leaves room for further detail after it.
    EXPECT_TRUE(error.starts_with(c.error)) << error;
  }
}

}  // namespace

// Not declared by any type, but every component has it.
TEST_F(Fields, EveryComponentReadsItsOwnSwitchAsEnabled) {
  // Fetched as a plain Component, since the switch belongs to the base class and not to Kinds.
  Component* kinds = world.FindPath("Bus")->GetComponentByTypeName("Kinds");
  EXPECT_EQ(Read("Bus", "Kinds", "enabled").value, Json(true));
  kinds->SetEnabled(false);
  // Read again after the change: a FieldValue holds the JSON as it was when read.
  const FieldValue off = Read("Bus", "Kinds", "enabled");
  EXPECT_EQ(off.value, Json(false));
  EXPECT_EQ(off.typeName, "bool");
  FieldValue v;
  std::string error;
  // A bool has nothing inside it, so a path that goes one step further must be refused for this
  // field too.
  EXPECT_FALSE(ReadFieldOf(*world.FindPath("Bus"), "Kinds", "enabled.x", v, error));
}

