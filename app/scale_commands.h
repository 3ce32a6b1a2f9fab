// Scaling a scene for trying and measuring it: the level's traffic cap and the number of
// pedestrians on its pavements, as script commands and as calls for the benchmarks.
#pragma once

#include <string>

#include "app/script.h"

namespace engine {
class World;
}

namespace busway {

// Sets the density cap of the scene's traffic: the running traffic takes it at once (vehicles over
// it leave) and every TrafficManager keeps it for its next start. False with `error` when the
// scene has no traffic.
bool SetTrafficCap(engine::World& world, int vehicles, std::string& error);

// Brings the pedestrians on active objects to `people`: copies of the existing ones placed at
// random points of the pavements near them, or the last ones removed. False with `error` when
// there is none to copy, or the pavements have no mesh.
bool SetCrowdSize(engine::World& world, int people, std::string& error);

void RegisterScaleCommands(ScriptCommands& commands);

}  // namespace busway
