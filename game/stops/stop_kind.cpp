// The stop kind table and the walker legs.
#include "game/stops/stop_kind.h"

#include <nlohmann/json.hpp>

namespace game {
namespace {

// Times: 0.2 s to the stop camera, doors at 2.3 s, walkers out 2 s later; then their walks.
constexpr std::array<StopKindInfo, 4> kKinds{{
    {PassengerPoints::isPassengerPick, "isPassengerPick", "pick", true, Release::EnableWaiting, WalkerLeg::In, true,
     5.0f, 1.0f},
    {PassengerPoints::isPassengerStay, "isPassengerStay", "stay", true, Release::CallOutAndBack, WalkerLeg::StayOut,
     true, 17.0f, 2.0f},
    {PassengerPoints::isPassengerDrop, "isPassengerDrop", "drop", true, Release::CallOff, WalkerLeg::Out, false, 9.0f,
     1.5f},
    {PassengerPoints::isFueling, "isFueling", "fuel", false, Release::None, WalkerLeg::None, false, 3.5f, 0.0f},
}};

// Evaluated at compile time only. Row i must hold the kind numbered i and agree with entry i of
// EnumEntries, because StopKindOf indexes by number without searching. The size comparison catches
// a kind listed in the enum's entries but given no row.
constexpr bool InKindOrder() {
  for (size_t i = 0; i < kKinds.size(); ++i)
    if (int(kKinds[i].kind) != int(i) || EnumEntries(PassengerPoints{})[i].first != kKinds[i].kind) return false;
  return kKinds.size() == EnumEntries(PassengerPoints{}).size();
}
static_assert(InKindOrder(), "the stop kind table is indexed by kind and names every kind");

const char* NameOf(Release release) {
  switch (release) {
    case Release::None: return "none";
    case Release::EnableWaiting: return "enable-waiting";
    case Release::CallOff: return "call-off";
    case Release::CallOutAndBack: return "call-out-and-back";
  }
  return "";
}

}  // namespace

std::span<const StopKindInfo> StopKinds() { return kKinds; }

const StopKindInfo& StopKindOf(PassengerPoints kind) {
  // The cast to unsigned lets one comparison cover both ends: -1 becomes a huge index, so it falls
  // back to row 0 just as 4 does.
  const size_t i = size_t(kind);
  return i < kKinds.size() ? kKinds[i] : kKinds[0];  // an unknown number reads as a pick-up, as the loader does
}

// With isStayLevel the chain from In runs StayOut, StayIn, Out, None; without it, Out, None. The
// flag matters only when leaving In, so a walker already on StayOut still comes back in before its
// drop.
WalkerLeg NextLeg(WalkerLeg leg, bool isStayLevel) {
  switch (leg) {
    case WalkerLeg::None: return WalkerLeg::None;
    case WalkerLeg::In: return isStayLevel ? WalkerLeg::StayOut : WalkerLeg::Out;
    case WalkerLeg::StayOut: return WalkerLeg::StayIn;
    case WalkerLeg::StayIn: return WalkerLeg::Out;
    case WalkerLeg::Out: return WalkerLeg::None;
  }
  return WalkerLeg::None;
}

WalkerLeg LegDueAfter(PassengerPoints kind, bool isStayLevel) {
  switch (kind) {
    case PassengerPoints::isPassengerPick: return NextLeg(WalkerLeg::In, isStayLevel);
    // Out and back in at the same stop: the drop is due next.
    case PassengerPoints::isPassengerStay: return NextLeg(WalkerLeg::StayIn, isStayLevel);
    case PassengerPoints::isPassengerDrop: return WalkerLeg::None;
    // Nobody walks at the pump, so None here says nothing about riders still aboard.
    case PassengerPoints::isFueling: return WalkerLeg::None;
  }
  return WalkerLeg::None;
}

// Apart from "none", these match the flag names SinglePassengerAI registers in Describe, so the
// two must change together.
const char* NameOf(WalkerLeg leg) {
  switch (leg) {
    case WalkerLeg::None: return "none";
    case WalkerLeg::In: return "In_Bus";
    case WalkerLeg::StayOut: return "StayOut_Bus";
    case WalkerLeg::StayIn: return "StayIn_Bus";
    case WalkerLeg::Out: return "Out_Bus";
  }
  return "";
}

std::string StopKindsJson() {
  // The ordered type keeps keys in insertion order, so the text changes only when the table or
  // this code does.
  nlohmann::ordered_json kinds = nlohmann::ordered_json::array();
  for (const StopKindInfo& k : kKinds) {
    nlohmann::ordered_json j;
    j["name"] = k.name;
    j["short"] = k.shortName;
    j["value"] = int(k.kind);
    j["opensDoors"] = k.opensDoors;
    j["release"] = NameOf(k.release);
    j["legHere"] = NameOf(k.legHere);
    // Derived from legHere: true for pick, stay and drop, false for fuel.
    j["walks"] = k.legHere != WalkerLeg::None;
    j["showsPassengerList"] = k.showsPassengerList;
    // Floats widen to double here; 1.5 prints exactly, but a value like 0.1f would show extra
    // digits.
    j["baseSeconds"] = k.baseSeconds;
    j["secondsPerPassenger"] = k.secondsPerPassenger;
    kinds.push_back(std::move(j));
  }
  nlohmann::ordered_json doc;
  doc["kinds"] = std::move(kinds);
  return doc.dump(2) + "\n";
}

}  // namespace game
