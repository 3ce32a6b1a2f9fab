// What each kind of bus stop does at the bay, one row a kind, and the legs a passenger walks
// between the bus and the pavement. The trigger handler, the walkers, the route and stop-chain
// checks read these rows, and `busway --dump-stop-kinds` prints them for the tools in tools/ and
// tests/scenes/ (tools/stop_kinds.json). A new kind is a row here, a case in each switch over
// PassengerPoints (the game's folders build with -Werror=switch, so a missing one does not
// compile) and its content.
#pragma once

#include <array>
#include <span>
#include <string>
#include <utility>

namespace game {

// The stop kinds, by the names the scene files store.
enum class PassengerPoints { isPassengerPick = 0, isPassengerStay = 1, isPassengerDrop = 2, isFueling = 3 };
constexpr auto EnumEntries(PassengerPoints) {
  using P = PassengerPoints;
  return std::array{std::pair{P::isPassengerPick, "isPassengerPick"}, std::pair{P::isPassengerStay, "isPassengerStay"},
                    std::pair{P::isPassengerDrop, "isPassengerDrop"}, std::pair{P::isFueling, "isFueling"}};
}

// A passenger's walks, in the order a ride takes them: on at a pick-up, out and back in at a
// break (a stay stop), off at a drop. The walker's four authored flags (In_Bus, StayOut_Bus,
// StayIn_Bus, Out_Bus) are this enum's view, one flag per leg.
enum class WalkerLeg { None, In, StayOut, StayIn, Out };

// How the stop lets its walkers go once the doors are open.
enum class Release {
  None,            // nobody walks (the pump fills the tank instead)
  EnableWaiting,   // the walkers waiting at the shelter all start at once
  CallOff,         // the riders step off one a second
  CallOutAndBack,  // the riders step off one a second, and after a break are called back
};

struct StopKindInfo {
  PassengerPoints kind;
  const char* name;       // the scene files' name
  const char* shortName;  // the level generators' name
  bool opensDoors;        // the doors open and walkers go; else the bus is refuelled and handed back
  Release release;
  // The leg the stop's walkers start here, and the one they are due next at a later stop.
  WalkerLeg legHere;
  // The passenger list comes up once the walkers are done (then the clock waits for Accept).
  bool showsPassengerList;
  // From the park to the bus handed back, as measured: base + perPassenger x walkers. The route
  // check adds it to the drive.
  float baseSeconds;
  float secondsPerPassenger;
};

// In kind order: StopKinds()[int(kind)].kind == kind.
std::span<const StopKindInfo> StopKinds();
const StopKindInfo& StopKindOf(PassengerPoints kind);

// The leg after `leg` (a walker that is due a break walks out after boarding, else it rides to
// its drop); None after the last.
WalkerLeg NextLeg(WalkerLeg leg, bool isStayLevel);
// The leg a rider is due at the next stop after walking this stop's legs.
WalkerLeg LegDueAfter(PassengerPoints kind, bool isStayLevel);
const char* NameOf(WalkerLeg leg);

// The table as JSON, for the Python tools: {"kinds": [{"name": ..., ...}, ...]}.
std::string StopKindsJson();

}  // namespace game
