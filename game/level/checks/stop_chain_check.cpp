// CheckStopChains: walks each level's stops in objective order with its walkers' leg flags.
#include "game/level/checks/stop_chain_check.h"

#include <algorithm>
#include <map>
#include <vector>

#include "game/bus/bus_handler.h"
#include "game/stops/passengers_trigger_handler.h"
#include "game/stops/single_passenger_ai.h"
#include "game/level/zrk_game_controller.h"

namespace game {

namespace {

// A rider on board and the leg it is due at a later stop.
struct Rider {
  // Compared with the leg of each later stop that lists this walker; a break moves it on, and
  // getting off removes the whole entry.
  WalkerLeg next;
};

// The shortest path of any bus: a walker's Points must not be longer.
size_t ShortestBusPath(const ZRK_GameController& controller) {
  // With no BusHandler among the templates this stays SIZE_MAX, so no walker's Points can then be
  // too long.
  size_t shortest = SIZE_MAX;
  for (const auto& bus : controller.allPlayers) {
    const BusHandler* rig = bus ? bus->GetComponent<BusHandler>() : nullptr;
    if (!rig) continue;
    // All four paths of each bus count, since a level may be played with any of them: lengths 5,
    // 4, 6 and 5 give 4.
    for (const auto* path : {&rig->In_Points, &rig->Out_Points, &rig->StayOut_Points, &rig->StayIn_Points})
      shortest = std::min(shortest, path->size());
  }
  return shortest;
}

}  // namespace

// Plays each level on paper from an empty bus, moving walkers on and off `aboard` as the stops'
// kinds direct. A fault doesn't end the walk, so one run reports faults from all levels.
int CheckStopChains(const ZRK_GameController& controller, const std::function<void(const std::string&)>& report) {
  int faults = 0;
  auto fault = [&](const std::string& what) {
    ++faults;
    report(what);
  };
  for (const auto& bus : controller.allPlayers)
    if (bus && !bus->GetComponent<BusHandler>()) fault(bus->Path() + ": a bus template without a BusHandler");
  const size_t pathLength = ShortestBusPath(controller);

  for (size_t li = 0; li < controller.Levels.size(); ++li) {
    const Level_Data& level = controller.Levels[li];
    const std::string name = "level " + std::to_string(li + 1);
    std::map<const engine::GameObject*, Rider> aboard;
    // Gathered before the walk, because a walker must not sit under any stop of the level,
    // including ones still to come.
    std::vector<const engine::GameObject*> stops;
    for (const auto& objective : level.Objectives)
      if (objective.FinishPoint) stops.push_back(objective.FinishPoint.Get());

    for (size_t si = 0; si < level.Objectives.size(); ++si) {
      const engine::GameObject* point = level.Objectives[si].FinishPoint.Get();
      const auto* stop = point ? point->GetComponent<PassengersTriggerHandler>() : nullptr;
      // Skipped objectives still count in `si`, so "stop 3" in a report is the third objective,
      // not the third bus stop.
      if (!stop) continue;  // not a bus stop
      const std::string where = name + ", stop " + std::to_string(si + 1) + " (" + point->Path() + ")";
      const PassengerPoints kind = stop->currentPassengerPoint;
      if (point->childCount() < 3) fault(where + ": needs its camera points, final pose and waiting marker as children 0-2");
      const StopKindInfo& info = StopKindOf(kind);
      // A stop of this kind leaves `aboard` as it is: riders stay due for the same leg at a later
      // stop.
      if (info.legHere == WalkerLeg::None) {
        if (!stop->Passengers.empty()) fault(where + ": a " + info.shortName + " stop walks nobody, but lists passengers");
        continue;
      }
      if (stop->Passengers.empty()) fault(where + ": lists no passengers, so nobody walks");
      for (const auto& entry : stop->Passengers) {
        const engine::GameObject* go = entry.Get();
        const auto* ai = go ? go->GetComponent<SinglePassengerAI>() : nullptr;
        if (!ai) {
          fault(where + ": a Passengers entry is not a walker with a SinglePassengerAI");
          continue;
        }
        const std::string who = where + ": " + go->Path();
        // With a shortest path of 4, walkers with 1 to 4 Points pass; 0 or 5 is a fault.
        if (ai->Points.empty() || ai->Points.size() > pathLength)
          fault(who + " has " + std::to_string(ai->Points.size()) + " Points; it needs 1 to " +
                std::to_string(pathLength) + " (the bus paths' length)");
        for (const engine::GameObject* s : stops)
          if (go->IsChildOf(*s)) fault(who + " sits under a stop, so it is switched off with it");
        const auto rider = aboard.find(go);
        const WalkerLeg after = LegDueAfter(kind, ai->isStayLevel);
        switch (info.legHere) {
          case WalkerLeg::In:
            // A walker that fails here is not put on board, so a later stop listing it reports it
            // too. One listed twice at the same boarding stop fails the second time, being on
            // board already.
            if (rider != aboard.end() || !ai->In_Bus || ai->StayOut_Bus || ai->StayIn_Bus || ai->Out_Bus)
              fault(who + " is not waiting to board (In_Bus alone, and not on board already)");
            else if (ai->enabled())
              fault(who + " must wait with its walker switched off until the doors open");
            else
              aboard[go] = {after};
            break;
          case WalkerLeg::StayOut:
          case WalkerLeg::StayIn:
          case WalkerLeg::Out:
            // The end() test must come first, as it guards the dereference. On a mismatch the due
            // leg stays unchanged, and later stops are still held to it.
            if (rider == aboard.end() || rider->second.next != info.legHere)
              fault(who + (info.legHere == WalkerLeg::Out ? " is not on board and due to get off here"
                                                          : " is not on board and due a break here"));
            else if (after == WalkerLeg::None)
              aboard.erase(rider);
            else
              rider->second.next = after;
            break;
          case WalkerLeg::None:
            break;
        }
      }
      // Counted once the whole stop is done, so an overfull bus is reported again at each later
      // stop with a leg until enough riders are off.
      if (aboard.size() > size_t(BusHandler::kSeats))
        fault(where + ": " + std::to_string(aboard.size()) + " riders on board, the bus seats " +
              std::to_string(BusHandler::kSeats));
    }
  }
  return faults;
}

}  // namespace game
