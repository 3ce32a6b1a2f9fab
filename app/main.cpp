// busway: the game's entry point.
#include <iostream>

#include "app/game_app.h"
#include "game/core/modes.h"
#include "game/stops/stop_kind.h"

int main(int argc, char** argv) {
  std::string error;
  auto options = busway::ParseOptions(argc, argv, error);
  // --help alone skips CheckOptions, so the help prints even when a folder or script is bad. Parse
  // and check failures share exit code 2.
  if (!options || (!options->help && !busway::CheckOptions(*options, error))) {
    std::cerr << "busway: " << error << "\n";
    return 2;
  }
  // The first mode set in this order wins: --version with --replay prints the version and plays
  // nothing. The Run functions' results become the exit code.
  if (options->version) {
    std::cout << "busway " << busway::Version() << "\n";
    return 0;
  }
  if (options->dumpModes) {
    std::cout << game::ModesJson();
    return 0;
  }
  if (options->dumpStopKinds) {
    std::cout << game::StopKindsJson();
    return 0;
  }
  if (options->help) {
    busway::PrintHelp(std::cout);
    return 0;
  }
  if (options->validate) return busway::RunValidate(*options);
  if (options->analyticsReport) return busway::RunAnalyticsReport(*options);
  if (options->replay) return busway::RunReplay(*options);
  return busway::RunGame(*options);
}
