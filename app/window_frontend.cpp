// Opens the game window once the render backend provides one.
#include "app/window_frontend.h"

namespace busway {

std::unique_ptr<Frontend> MakeWindowFrontend(engine::World&, std::string& error) {
  error = "the window backend is not built into this binary yet";
  return nullptr;
}

}  // namespace busway
