// The window frontend: SDL window, OpenGL drawing of the world and canvas, real input and sound.
#pragma once

#include <memory>
#include <string>

#include "app/script.h"

namespace busway {

// Null with `error` set when no window can be opened here.
std::unique_ptr<Frontend> MakeWindowFrontend(engine::World& world, std::string& error);

}  // namespace busway
