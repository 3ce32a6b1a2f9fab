// The window frontend: SDL window, OpenGL drawing of the world and canvas, real input and sound.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/script.h"

namespace busway {

// Null with `error` set when no window can be opened here. `content` is the content folder (the
// window opens before the world is booted on it): the window's icon comes from there.
std::unique_ptr<Frontend> MakeWindowFrontend(engine::World& world, const std::filesystem::path& content,
                                             std::string& error);

}  // namespace busway
