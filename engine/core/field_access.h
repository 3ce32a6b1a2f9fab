// Reads declared fields of live objects by name, through the same Describe declarations as scene
// files: the script commands expect-field, print-field and wait-until stand on this.
//
// TYPE is a component type as scene files name it ("Text", "ZRK_LevelSelection"), or one of two
// pseudo-types for what every object has:
//   GameObject  name, tag, layer, active (its own switch), activeInHierarchy (read-only)
//   Transform   position, rotation, scale (local, as in scene files), worldPosition, worldRotation
// FIELD is a field name (a type's dynamic fields included, e.g. an animator's parameters; every
// component also has "enabled", its own switch), then
// any ".member" and "[index]" steps into records and arrays: "Stops[1].Passengers".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/reflection.h"

namespace engine {

struct FieldValue {
  Json value;            // as a scene file holds it; references as "@Path", null when unset
  std::string typeName;  // the declared type ("float", "vec3", "color", "rotation", ...); "" inside records
};

// False with `error` naming what is missing (the component, the field with the fields there are,
// the element). `lasting` tells whether a later frame could change that: a type or field that
// isn't declared never appears, a missing component or array element might.
bool ReadFieldOf(const GameObject& go, std::string_view type, std::string_view field, FieldValue& out,
                 std::string& error, bool* lasting = nullptr);

// Reads an expected value written in a script, by the kind of the field: strings, enums and
// references as written ("" or null for no reference), true/false, numbers, colours also as
// "#RRGGBB" or "#RRGGBBAA", anything else as JSON ("[1,1,0]").
bool ParseExpectedValue(const FieldValue& actual, const std::string& text, Json& expected, std::string& error);

// Numbers match within `tolerance`, or without one when equal at float precision; rotations
// compare as orientations ([0,-90,0] is [0,270,0]) with the tolerance in degrees; arrays and
// records element by element.
bool FieldMatches(const FieldValue& actual, const Json& expected, std::optional<double> tolerance);

// One line of JSON; numbers that came from float fields print at float precision (0.8, not
// 0.800000011920929).
std::string FieldJson(const Json& value);

}  // namespace engine
