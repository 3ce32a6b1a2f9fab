// Field lookup by name, script values and their comparison.
#include "engine/core/field_access.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <glm/gtc/quaternion.hpp>

namespace engine {
namespace {

using GO = GameObject;

// Both tables here take the GameObject as owner, which lets ReadFieldOf pass the same pointer for
// either. activeInHierarchy gets no setter.
const std::vector<FieldInfo>& GameObjectFields() {
  static const std::vector<FieldInfo> fields = {
      MakeField<GO, std::string>("name", [](const GO& g) { return g.name(); }, [](GO& g, const std::string& v) { g.SetName(v); }),
      MakeField<GO, std::string>("tag", [](const GO& g) { return g.tag(); }, [](GO& g, const std::string& v) { g.SetTag(v); }),
      MakeField<GO, int>("layer", [](const GO& g) { return g.layer(); }, [](GO& g, const int& v) { g.SetLayer(v); }),
      MakeField<GO, bool>("active", [](const GO& g) { return g.activeSelf(); }, [](GO& g, const bool& v) { g.SetActive(v); }),
      MakeField<GO, bool>("activeInHierarchy", [](const GO& g) { return g.activeInHierarchy(); }),
  };
  return fields;
}

// The plain names are local to the parent; the world variants have a getter and no setter.
const std::vector<FieldInfo>& TransformFields() {
  static const std::vector<FieldInfo> fields = {
      MakeField<GO, glm::vec3>("position", [](const GO& g) { return g.transform().LocalPosition(); },
                               [](GO& g, const glm::vec3& v) { g.transform().SetLocalPosition(v); }),
      MakeField<GO, glm::quat>("rotation", [](const GO& g) { return g.transform().LocalRotation(); },
                               [](GO& g, const glm::quat& v) { g.transform().SetLocalRotation(v); }),
      MakeField<GO, glm::vec3>("scale", [](const GO& g) { return g.transform().LocalScale(); },
                               [](GO& g, const glm::vec3& v) { g.transform().SetLocalScale(v); }),
      MakeField<GO, glm::vec3>("worldPosition", [](const GO& g) { return g.transform().Position(); }),
      MakeField<GO, glm::quat>("worldRotation", [](const GO& g) { return g.transform().Rotation(); }),
  };
  return fields;
}

std::string Names(const std::vector<FieldInfo>& fields) {
  std::string s;
  for (const FieldInfo& f : fields) s += (s.empty() ? "" : ", ") + f.name;
  return s.empty() ? "none" : s;
}

std::string ComponentNames(const GameObject& go) {
  std::string s;
  for (const auto& c : go.components()) s += (s.empty() ? "" : ", ") + c->TypeName();
  return s.empty() ? "no components" : s;
}

// Walks ".member" and "[index]" steps from `value`; `typeName` follows into array elements.
bool Step(std::string_view steps, std::string_view field, FieldValue& v, std::string& error, bool& lasting) {
  // The part of the path already walked, for error messages. `steps` must be the tail of `field`:
  // for "items[2].id" with steps "[2].id" this starts as "items".
  std::string at(field.substr(0, field.size() - steps.size()));
  while (!steps.empty()) {
    if (steps[0] == '.') {
      size_t end = 1;
      while (end < steps.size() && steps[end] != '.' && steps[end] != '[') ++end;
      const std::string member(steps.substr(1, end - 1));
      if (member.empty()) {
        error = "not a field name: " + std::string(field) + " (steps are .member and [index])";
        lasting = true;
        return false;
      }
      if (!v.value.is_object()) {
        error = at + " is not a record: no member \"" + member + "\"";
        lasting = true;
        return false;
      }
      if (!v.value.contains(member)) {
        std::string members;
        for (auto it = v.value.begin(); it != v.value.end(); ++it) members += (members.empty() ? "" : ", ") + it.key();
        error = at + " has no member \"" + member + "\" (its members: " + (members.empty() ? "none" : members) + ")";
        lasting = true;
        return false;
      }
      // The child lives inside v.value, so it is copied out before its parent is replaced.
      Json next = v.value[member];
      v.value = std::move(next);
      // A record doesn't tell its members' types, so from here a value compares by its JSON shape
      // alone; a rotation in a record is matched number by number.
      v.typeName.clear();
      at += "." + member;
      steps.remove_prefix(end);
    } else if (steps[0] == '[') {
      const size_t close = steps.find(']');
      size_t index = 0;
      // For "[12]" close is 3, so two characters are taken. Without a closing bracket the view is
      // empty and the check below rejects it.
      const std::string_view digits = steps.substr(1, close == std::string_view::npos ? 0 : close - 1);
      const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
      // Parsing into an unsigned type refuses "-1", the error code catches overflow, and the end
      // pointer catches trailing text such as "1x".
      if (close == std::string_view::npos || digits.empty() || ec != std::errc() || p != digits.data() + digits.size()) {
        error = "not an element index in " + std::string(field) + ": [" + std::string(digits) + "]";
        lasting = true;
        return false;
      }
      if (!v.value.is_array()) {
        error = at + " is not an array";
        lasting = true;
        return false;
      }
      if (index >= v.value.size()) {
        // Lists grow as a game runs: a later frame may have the element.
        error = at + " has no element [" + std::to_string(index) + "] (it has " + std::to_string(v.value.size()) + ")";
        return false;
      }
      Json next = v.value[index];
      v.value = std::move(next);
      // Drops the nine characters of "array of ", one level for each index: "array of array of
      // int" becomes "array of int". An untyped array gives untyped elements.
      v.typeName = v.typeName.starts_with("array of ") ? v.typeName.substr(9) : "";
      at += "[" + std::to_string(index) + "]";
      steps.remove_prefix(close + 1);
    } else {
      error = "not a field name: " + std::string(field) + " (steps are .member and [index])";
      lasting = true;
      return false;
    }
  }
  return true;
}

// Accepts text that strtod consumes to its end, so "1.5x" fails. The finite test turns away "inf",
// "nan" and overflow such as "1e999".
bool ParseDouble(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(out);
}

bool IsVec3(const Json& j) {
  return j.is_array() && j.size() == 3 && j[0].is_number() && j[1].is_number() && j[2].is_number();
}

// The same Z, X, then Y order as QuatFromEuler, in double so comparing loses nothing to float.
glm::dquat EulerQuat(const Json& degrees) {
  const double x = glm::radians(degrees[0].get<double>()), y = glm::radians(degrees[1].get<double>()),
               z = glm::radians(degrees[2].get<double>());
  return glm::angleAxis(y, glm::dvec3(0, 1, 0)) * glm::angleAxis(x, glm::dvec3(1, 0, 0)) *
         glm::angleAxis(z, glm::dvec3(0, 0, 1));
}

// The angle of the turn that takes a to b, from 0 to 180. From [0,0,0] to [0,90,0] the vector part
// and w are both about 0.7071, so atan2 gives 45 and the result is 90. The absolute value of w
// matters because q and -q are the same rotation: 350 and -10 degrees about one axis differ by 0.
double DegreesBetween(const Json& a, const Json& b) {
  const glm::dquat d = glm::inverse(EulerQuat(a)) * EulerQuat(b);
  return glm::degrees(2.0 * std::atan2(glm::length(glm::dvec3(d.x, d.y, d.z)), std::fabs(d.w)));
}

// Compares by kind, recursing into arrays and records with the same tolerance for each number.
// Rotations come first, since different Euler triples can mean the same orientation; their
// tolerance is in degrees, 0.01 unless given.
bool Match(const Json& a, const Json& e, std::optional<double> tol, std::string_view typeName) {
  if (typeName == "rotation" && IsVec3(a) && IsVec3(e)) return DegreesBetween(a, e) <= tol.value_or(0.01);
  if (a.is_number() && e.is_number()) {
    const double x = a.get<double>(), y = e.get<double>();
    if (tol) return std::fabs(x - y) <= *tol;
    // Integers compare exactly, because as floats 16777217 and 16777216 would be equal.
    if (a.is_number_integer() && e.is_number_integer()) return a.get<int64_t>() == e.get<int64_t>();
    // A float field holding 0.1 widens to 0.10000000149, which differs from the double 0.1 typed
    // by a caller. Narrowing both sides makes them equal again.
    return static_cast<float>(x) == static_cast<float>(y);
  }
  if (a.is_array() && e.is_array()) {
    if (a.size() != e.size()) return false;
    const std::string_view element = typeName.starts_with("array of ") ? typeName.substr(9) : "";
    for (size_t i = 0; i < a.size(); ++i)
      if (!Match(a[i], e[i], tol, element)) return false;
    return true;
  }
  if (a.is_object() && e.is_object()) {
    // With equal sizes, finding every expected key in the actual record proves the key sets are
    // the same, whatever their order.
    if (a.size() != e.size()) return false;
    for (auto it = e.begin(); it != e.end(); ++it)
      if (!a.contains(it.key()) || !Match(a[it.key()], it.value(), tol, "")) return false;
    return true;
  }
  return a == e;
}

// Makes widened floats readable: 0.10000000149011612 is exactly a float, whose shortest text is
// "0.1", and that is parsed back as a double. A double that no float holds exactly is kept as it
// is.
Json Tidy(const Json& j) {
  if (j.is_number_float()) {
    const double d = j.get<double>();
    const float f = static_cast<float>(d);
    if (std::isfinite(d) && static_cast<double>(f) == d) {
      char buf[32];
      const auto r = std::to_chars(buf, buf + sizeof buf, f);
      return std::strtod(std::string(buf, r.ptr).c_str(), nullptr);
    }
    return j;
  }
  if (j.is_array() || j.is_object()) {
    Json out = j;
    for (auto& e : out) e = Tidy(e);
    return out;
  }
  return j;
}

}  // namespace

// Splits the path at its first '.' or '[', finds the named field in the type's table, turns its
// value into JSON and lets Step follow the rest. On failure `error` says why and `lasting`, which
// may be null, whether a later try is pointless. Use `out` only after true: a failed step leaves
// it at the last value reached.
bool ReadFieldOf(const GameObject& go, std::string_view type, std::string_view field, FieldValue& out,
                 std::string& error, bool* lasting) {
  bool stays = false;
  auto fail = [&](std::string message, bool isLasting) {
    error = std::move(message);
    if (lasting) *lasting = isLasting;
    return false;
  };
  size_t nameEnd = 0;
  while (nameEnd < field.size() && field[nameEnd] != '.' && field[nameEnd] != '[') ++nameEnd;
  const std::string_view name = field.substr(0, nameEnd);
  if (name.empty()) return fail("no field name in \"" + std::string(field) + "\"", true);

  std::vector<FieldInfo> fields;
  const void* owner = &go;
  bool canGrow = false;  // a type with run-time fields may make this one later
  if (type == "GameObject") {
    fields = GameObjectFields();
  } else if (type == "Transform") {
    fields = TransformFields();
  } else {
    const TypeInfo* info = TypeRegistry::Get().Find(type);
    if (!info)
      return fail("no component type " + std::string(type) + " is registered (or use GameObject or Transform)", true);
    Component* c = go.GetComponentByTypeName(type);
    // Not lasting, since the object may gain the component later.
    if (!c) return fail(go.Path() + " has no " + std::string(type) + " (it has " + ComponentNames(go) + ")", false);
    // The field functions take an untyped owner, so they must get the pointer this type's own
    // toOwner yields.
    owner = info->toOwner(c);
    fields = info->AllFields(owner);
    canGrow = bool(info->dynamicFields);
  }
  // The loop doesn't stop at a match, so the last field of that name wins.
  const FieldInfo* f = nullptr;
  for (const FieldInfo& fi : fields)
    if (fi.name == name) f = &fi;
  // Reached when the type declares no "enabled" of its own. The owner test leaves out GameObject
  // and Transform, which are read through the object itself.
  if (!f && name == "enabled" && owner != &go) {
    // Every component's own switch, as scene files write it ("enabled": false).
    if (nameEnd != field.size()) return fail("enabled is a bool; it has no members", true);
    out.value = go.GetComponentByTypeName(type)->enabled();
    out.typeName = "bool";
    if (lasting) *lasting = false;
    return true;
  }
  if (!f)
    return fail(std::string(type) + " has no field " + std::string(name) + " (its fields: " + Names(fields) + ")",
                !canGrow);

  SaveContext paths{SaveContext::Mode::Paths};
  out.value = f->write(owner, paths);
  out.typeName = f->typeName;
  // For "items[2].id" the steps are "[2].id"; for a bare name they are empty and Step succeeds at
  // once.
  if (!Step(field.substr(nameEnd), field, out, error, stays)) return fail(error, stays);
  if (lasting) *lasting = false;
  return true;
}

// The actual value decides how the text is read, so "12" stays text against a string field and
// becomes a number against a numeric one. The order of the cases matters: null and references come
// before plain strings.
bool ParseExpectedValue(const FieldValue& actual, const std::string& text, Json& expected, std::string& error) {
  const Json& a = actual.value;
  const bool reference = actual.typeName.find("reference") != std::string::npos;
  // Empty text or "null" expects an unset reference, even when the reference is set now. In an
  // ordinary string field "null" is just those four letters.
  if ((reference || a.is_null()) && (text.empty() || text == "null")) {
    expected = nullptr;
    return true;
  }
  if (a.is_string() || (reference && a.is_null())) {
    expected = text;
    return true;
  }
  if (a.is_boolean()) {
    if (text != "true" && text != "false") return (error = "a bool field is true or false, not " + text, false);
    expected = text == "true";
    return true;
  }
  if (a.is_number()) {
    double d = 0;
    if (!ParseDouble(text, d)) return (error = "a number field wants a number, not " + text, false);
    const Json parsed = Json::parse(text, nullptr, false);
    // "5" stays an integer and so compares exactly with an integer field. "5.0", or text that
    // strtod takes and JSON doesn't, such as "+5", becomes a double.
    expected = !parsed.is_discarded() && parsed.is_number_integer() ? parsed : Json(d);
    return true;
  }
  if (actual.typeName == "color" && text.starts_with("#")) {
    const bool hex = (text.size() == 7 || text.size() == 9) &&
                     text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    if (!hex) return (error = "not a colour: " + text + " (#RRGGBB, #RRGGBBAA or [r,g,b,a])", false);
    Color c;
    LoadContext ctx;
    // Reading and writing through the field's codec gives the expected colour the same JSON form
    // as the actual one.
    FieldCodec<Color>::Read(Json(text), c, ctx);
    expected = FieldCodec<Color>::Write(c, SaveContext{});
    return true;
  }
  // What is left, such as arrays and records, must be written as JSON. Parsing without exceptions
  // reports bad text as a discarded value.
  expected = Json::parse(text, nullptr, false);
  if (expected.is_discarded()) {
    // A string where the field is null (an unset reference inside a record) compares as text.
    if (a.is_null()) {
      expected = text;
      return true;
    }
    return (error = "not a JSON value: " + text, false);
  }
  return true;
}

// The type name goes along so that rotations, and arrays of them, compare by angle. The tolerance
// is inclusive.
bool FieldMatches(const FieldValue& actual, const Json& expected, std::optional<double> tolerance) {
  return Match(actual.value, expected, tolerance, actual.typeName);
}

std::string FieldJson(const Json& value) { return Tidy(value).dump(); }

}  // namespace engine
