// Traffic round a bus: the timed start, the ring and the density cap, following and gaps, the
// frozen bus, the stops' bays, the seed, and a bus that meets a car and drives on.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "traffic_test_support.h"

using namespace engine;
using engine::test::TrafficFixture;

namespace {

// Off the road: destroyed, or switched off and kept for the next vehicle of its kind.
bool OffTheRoad(ObjectId id) {
  // Looked up by id on every call, because a pointer kept from before could dangle once the
  // vehicle is destroyed.
  auto* go = static_cast<GameObject*>(Object::Resolve(id));
  return !go || !go->activeInHierarchy();
}

// Searches the object itself, then its children depth first, and stops at the first of the four
// tags or the first WheelCollider.
bool CarriesWheelParts(const GameObject& g) {
  for (const char* tag : {"FL", "FR", "RL", "RR"})
    if (g.CompareTag(tag)) return true;
  if (g.GetComponent<WheelCollider>()) return true;
  for (const auto& c : g.children())
    if (CarriesWheelParts(*c)) return true;
  return false;
}

TEST_F(TrafficFixture, StartsFiveSecondsInAndKeepsItsVehiclesInTheRing) {
  Loop(1200);
  GameObject& bus = BoxBus({0, 0, 600});
  Manager(5, bus);
  // 4.9 s is 294 frames and the 0.2 s below adds 12, so the two checks sit a tenth of a second
  // either side of the 5 s start.
  Seconds(4.9);
  EXPECT_FALSE(traffic().Running());
  EXPECT_EQ(traffic().VehicleCount(), 0) << "none before 5 s";
  EXPECT_FALSE(traffic().NearestDistance().has_value());
  Seconds(0.2);
  ASSERT_TRUE(traffic().Running());
  const TrafficSettings c = traffic().settings();
  EXPECT_EQ(traffic().VehicleCount(), c.maxVehicles) << "the first fill reaches the cap";
  for (const auto& v : traffic().Vehicles()) {
    const float d = Horizontal(v.object->transform().Position(), bus.transform().Position());
    // About 0.1 s has passed since the first fill, some 1.1 m at the lane's 11 m/s, which the 2 m
    // of slack covers at both edges.
    EXPECT_GE(d, c.spawnMinDistance - 2);  // they have moved on a little
    EXPECT_LE(d, c.spawnMaxDistance + 2);
  }

  int least = 1000, most = 0;
  std::set<std::string> seen;
  float nearest = 1e9f;
  // Runs after each of 5400 frames. A failing ASSERT inside the lambda leaves only that frame's
  // check, so the sampling goes on.
  SecondsChecking(90, [&] {
    const int n = traffic().VehicleCount();
    least = std::min(least, n);
    most = std::max(most, n);
    for (const auto& v : traffic().Vehicles()) {
      seen.insert(v.object->name());
      ASSERT_LE(Horizontal(v.object->transform().Position(), bus.transform().Position()), c.removeDistance + 0.5f);
    }
    // A frame without a distance counts as 1e9 and so cannot lower the minimum.
    nearest = std::min(nearest, traffic().NearestDistance().value_or(1e9f));
  });
  EXPECT_LE(most, c.maxVehicles) << "the density cap";
  EXPECT_GE(least, c.maxVehicles / 2) << "those that drive off are replaced";
  // No more than maxVehicles are on the road at once, so a larger number of names proves that some
  // were replaced.
  EXPECT_GT(seen.size(), size_t(c.maxVehicles)) << "vehicles came and went in 90 s";
  // The lane runs 3 m to either side of the bus's centre, so a vehicle going by comes well within
  // 10 m.
  EXPECT_LT(nearest, 10) << "they drive past the bus";

  for (const auto& v : traffic().Vehicles()) {
    auto* rb = v.object->GetComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr) << v.object->name();
    EXPECT_TRUE(rb->isKinematic) << "a body the bus hits, driven along its lane";
    auto* box = v.object->GetComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isTrigger);
    EXPECT_TRUE(box->registered());
    EXPECT_FALSE(CarriesWheelParts(*v.object)) << v.object->name() << " would count at a stop";
  }
}

// Every vehicle is made when the traffic starts (or its cap grows): one that comes in play is a
// kept one switched on again, never a copy of its template; a lower cap sends the extra ones off.
TEST_F(TrafficFixture, VehiclesComeFromAPoolMadeAtTheStart) {
  Loop(1200);
  GameObject& bus = BoxBus({0, 0, 600});
  TrafficSettings c;
  c.maxVehicles = 6;
  StartNow(bus, c);
  auto bodies = [&] { return world.FindObjectsOfType<Rigidbody>(true).size(); };
  const size_t made = bodies();
  EXPECT_GE(traffic().PooledCount() + traffic().VehicleCount(), c.maxVehicles) << "the cap's worth made up front";
  std::set<std::string> seen;
  SecondsChecking(60, [&] {
    ASSERT_EQ(bodies(), made) << "a vehicle was copied in play";
    for (const auto& v : traffic().Vehicles()) seen.insert(v.object->name());
  });
  EXPECT_GT(seen.size(), size_t(c.maxVehicles)) << "each vehicle that comes has a name of its own";

  traffic().SetMaxVehicles(2);
  EXPECT_LE(traffic().VehicleCount(), 2);
  EXPECT_EQ(traffic().settings().maxVehicles, 2);
  traffic().SetMaxVehicles(20);
  const size_t grown = bodies();
  EXPECT_GE(traffic().PooledCount() + traffic().VehicleCount(), 20);
  SecondsChecking(20, [&] { ASSERT_EQ(bodies(), grown) << "a vehicle was copied after the cap grew"; });
  EXPECT_GT(traffic().VehicleCount(), 6) << "the new cap fills";
}

TEST_F(TrafficFixture, VehiclesLeaveAtAnOpenLanesEndAndAllGoWithTheReference) {
  auto& lane = world.CreateGameObject("Open").AddComponent<TrafficLane>();
  lane.points = {{3, 0, 0}, {3, 0, 300}};  // open: no turn at the end
  GameObject& bus = BoxBus({0, 0, 200});
  TrafficSettings c;
  // A cap of 0 keeps the system from adding vehicles itself, so the counts below concern only
  // those put there with SpawnAt.
  c.maxVehicles = 0;
  StartNow(bus, c);
  // 280 m along a 300 m lane at 10 m/s leaves about 2 s of road, so the 3 s below take it past the
  // end.
  GameObject* car = traffic().SpawnAt(0, 280, 10);
  ASSERT_NE(car, nullptr);
  const ObjectId id = car->Id();
  Seconds(3);
  EXPECT_TRUE(OffTheRoad(id)) << "gone at the lane's end";
  EXPECT_EQ(traffic().VehicleCount(), 0);

  // A second vehicle goes in first, since a count of 0 after the bus is destroyed would prove
  // nothing on a road already empty.
  ASSERT_NE(traffic().SpawnAt(0, 100, 5), nullptr);
  world.Destroy(&bus);
  Frames(2);
  EXPECT_FALSE(traffic().Running());
  EXPECT_EQ(traffic().VehicleCount(), 0);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "reference object is gone"));
}

TEST_F(TrafficFixture, NoneBeyondTheRingOnceTheBusIsPlacedFarAway) {
  Loop(3000);
  GameObject& bus = BoxBus({0, 0, 500});
  StartNow(bus);
  Seconds(2);
  const TrafficSettings c = traffic().settings();
  ASSERT_GT(traffic().VehicleCount(), 0);

  // A jump from z = 500 to z = 2500 puts the old traffic far outside the ring at a stroke. A
  // single frame must clear it.
  bus.transform().SetPosition({0, 0, 2500});
  Frames(1);
  for (const auto& v : traffic().Vehicles()) {
    // z = 1500 is halfway between the old and the new place, so anything below it belongs to the
    // traffic round the old one.
    EXPECT_GT(v.object->transform().Position().z, 1500) << "none left behind, 2 km away";
    EXPECT_LE(Horizontal(v.object->transform().Position(), bus.transform().Position()), c.removeDistance);
  }
  // New ones come, in the ring round the new place: none in the close view, none past it.
  std::set<const GameObject*> last;
  // Compares each frame's vehicles with those of the frame before. The set starts empty, so the
  // first pass holds every vehicle to the ring.
  SecondsChecking(5, [&] {
    std::set<const GameObject*> now;
    for (const auto& v : traffic().Vehicles()) {
      now.insert(v.object.Get());
      // The ring limits only where a vehicle appears. Later it may drive right up to the bus, so
      // the distance is checked in its first frame alone.
      if (last.count(v.object.Get())) continue;  // on the road already: not new
      const float d = Horizontal(v.object->transform().Position(), bus.transform().Position());
      EXPECT_GE(d, c.spawnMinDistance - 1) << v.object->name();
      EXPECT_LE(d, c.spawnMaxDistance + 1) << v.object->name();
    }
    last = now;
  });
  EXPECT_GE(traffic().VehicleCount(), c.maxVehicles / 2);
}

// One placing of a stop's bay and what the traffic should make of it: wait short of it when it
// covers the lane, or drive by when it lies beside.
struct BayCase {
  const char* name;
  glm::vec3 at;     // the bay's centre
  bool stopActive;  // the stop's object switched on
  bool onTheLane;
};

class TrafficBays : public TrafficFixture, public ::testing::WithParamInterface<BayCase> {};

TEST_P(TrafficBays, NoVehicleEverEntersAStopBay) {
  const BayCase& bc = GetParam();
  Loop(1200);
  GameObject& stop = world.CreateGameObject("Stop");
  stop.transform().SetPosition(bc.at);
  auto& bay = stop.AddComponent<BoxCollider>();
  bay.isTrigger = true;
  bay.size = {4.5f, 3, 16};
  // The switched-off case expects the same result as the active one: a bay keeps vehicles out
  // whether or not its stop is active.
  stop.SetActive(bc.stopActive);
  // The bay's box as seen from above, worked out by hand from the collider's size: half of 4.5 by
  // 16 m, and 1.5 m up and down. A footprint's second coordinate is world z.
  const Footprint zone = [&] {
    Footprint f;
    f.centre = {bc.at.x, bc.at.z};
    f.half = {2.25f, 8};
    f.yMin = bc.at.y - 1.5f;
    f.yMax = bc.at.y + 1.5f;
    return f;
  }();
  GameObject& bus = BoxBus({0, 0, 540});
  StartNow(bus);
  bool waiting = false, passed = false;
  SecondsChecking(60, [&] {
    for (const auto& v : traffic().Vehicles()) {
      ASSERT_FALSE(FootprintOf(*v.object).Overlaps(zone)) << v.object->name() << " in the bay";
      const glm::vec3 p = v.object->transform().Position();
      // x > 0 picks the outward side of the loop. With the bay at z = 600 and 8 m of half length,
      // a vehicle standing between 580 and 592 is waiting for it.
      if (p.x > 0 && p.z < bc.at.z - 8 && p.z > bc.at.z - 20 && v.speed < 0.01f) waiting = true;
      // Between z = 610 and 615 a vehicle is past the bay's far edge at 608, and above 3 m/s it is
      // really driving.
      if (p.x > 0 && p.z > bc.at.z + 10 && p.z < bc.at.z + 15 && v.speed > 3) passed = true;
    }
  });
  if (bc.onTheLane) {
    // Exactly one message in 60 s: the blocked lane is reported once, not each frame or for each
    // vehicle.
    EXPECT_EQ(log.CountContaining("runs through the keep-out box of Stop"), 1);
    EXPECT_TRUE(waiting) << "a vehicle stands short of the bay";
  } else {
    EXPECT_EQ(log.CountContaining("keep-out"), 0);
    EXPECT_TRUE(passed) << "the lane beside the bay is driven";
  }
}

// The lane is at x = 3. The first two bays span x = 0.75 to 5.25 and cover it; the third starts at
// 5.25 and leaves 2.25 m beside the lane's line.
INSTANTIATE_TEST_SUITE_P(Cases, TrafficBays,
                         ::testing::Values(BayCase{"OnTheLane", {3, 1.5f, 600}, true, true},
                                           BayCase{"OnTheLaneStopSwitchedOff", {3, 1.5f, 600}, false, true},
                                           BayCase{"BesideTheLane", {7.5f, 1.5f, 600}, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A bus standing in its lane for a minute with a queue behind it: the first car stands 6 m or more
// behind it, the others keep their gaps, and after a few seconds each pulls round it through the
// empty lane to the left and drives on; none waits 20 s, none comes nearer than 6 m.
TEST_F(TrafficFixture, AQueueBehindAStandingBusKeepsItsDistanceAndPassesIt) {
  Loop(1200);
  GameObject& bus = BoxBus({3, 0, 600});  // standing in the right-hand lane, facing along it
  TrafficSettings c;
  c.maxVehicles = 0;  // only the vehicles put there below
  StartNow(bus, c);
  std::vector<ObjectId> cars;
  for (float s : {440.0f, 462.0f, 484.0f, 506.0f}) {
    GameObject* car = traffic().SpawnAt(0, s, 11);
    ASSERT_NE(car, nullptr);
    cars.push_back(car->Id());
  }
  const Footprint standing = FootprintOf(bus);
  const float rear = standing.centre.y - standing.half.y;
  float nearest = 1e9f, closest = 1e9f;
  int mostWaiting = 0;
  SecondsChecking(60, [&] {
    std::vector<TrafficSystem::Vehicle> vs = traffic().Vehicles();
    std::sort(vs.begin(), vs.end(), [](const auto& a, const auto& b) { return a.along < b.along; });
    for (size_t i = 0; i < vs.size(); ++i) {
      const Footprint f = FootprintOf(*vs[i].object);
      ASSERT_FALSE(f.Overlaps(standing)) << vs[i].object->name() << " drove into the standing bus";
      const bool inItsLane = std::abs(f.centre.x - 3) < 0.5f;
      if (inItsLane && f.centre.y < standing.centre.y) nearest = std::min(nearest, rear - (f.centre.y + f.half.y));
      if (i + 1 < vs.size() && inItsLane && std::abs(FootprintOf(*vs[i + 1].object).centre.x - 3) < 0.5f) {
        const Footprint g = FootprintOf(*vs[i + 1].object);
        if (g.centre.y < standing.centre.y) closest = std::min(closest, (g.centre.y - g.half.y) - (f.centre.y + f.half.y));
      }
    }
    mostWaiting = std::max(mostWaiting, traffic().WaitingBehindReference());
  });
  EXPECT_GE(nearest, 6.0f) << "the nearest any car came to the standing bus's rear";
  EXPECT_LE(nearest, 9.0f) << "the first one waited close behind it";
  EXPECT_GE(closest, 1.5f) << "bumper to bumper in the queue";
  EXPECT_GE(mostWaiting, 2) << "they queued";
  for (ObjectId id : cars) {
    auto* car = static_cast<GameObject*>(Object::Resolve(id));
    if (!car || !car->activeInHierarchy()) continue;  // turned off
    const glm::vec3 p = car->transform().Position();
    EXPECT_TRUE(p.z > 610 || p.x < 0) << car->name() << " is still behind the bus at z " << p.z;
  }
  EXPECT_EQ(traffic().WaitingBehindReference(), 0);
  EXPECT_GT(traffic().LongestWaitSeconds(), 4.0f);
  EXPECT_LT(traffic().LongestWaitSeconds(), 20.0f);
  EXPECT_TRUE(log.Contains("pulls round Bus"));
}

// The bus backs up 30 m towards a car waiting behind it: the car never lets it come nearer than
// the standing gap, backing off as it comes, and the bus never touches it.
TEST_F(TrafficFixture, ACarBehindAReversingBusKeepsItsDistance) {
  Loop(1200);
  GameObject& bus = BoxBus({3, 0, 600});
  TrafficSettings c;
  c.maxVehicles = 0;
  c.passAfterSeconds = 60;  // it waits, so the reversing is what it answers
  c.turnOffSeconds = 60;
  StartNow(bus, c);
  GameObject* car = traffic().SpawnAt(0, 520, 11);
  ASSERT_NE(car, nullptr);
  Seconds(15);  // it comes up behind and stands
  auto gap = [&] {
    const Footprint b = FootprintOf(bus), f = FootprintOf(*car);
    return (b.centre.y - b.half.y) - (f.centre.y + f.half.y);
  };
  ASSERT_GE(gap(), 6.0f);
  ASSERT_LE(gap(), 9.0f);
  const float carAt = car->transform().Position().z;
  float nearest = 1e9f;
  for (int i = 0; i < 60 * 15; ++i) {  // 2 m/s backwards for 15 s
    bus.transform().SetPosition({3, 0, 600 - 2.0f * float(i + 1) / 60});
    Frames(1);
    nearest = std::min(nearest, gap());
  }
  Seconds(3);
  nearest = std::min(nearest, gap());
  EXPECT_GE(nearest, 6.0f) << "the closest the reversing bus came";
  EXPECT_LT(car->transform().Position().z, carAt - 25) << "the car backed off";
  EXPECT_NEAR(car->transform().Position().x, 3, 0.1f) << "in its lane";
}

// Builds a whole world of its own, runs it for 40 s and returns the traffic as text, so two runs
// can be compared as strings and share no world state.
std::string Replay(uint64_t seed) {
  LogCapture quiet;
  RegisterUiTypes();
  RegisterRenderTypes();
  RegisterMinimapTypes();
  RegisterVehicleTypes();
  RegisterTrafficTypes();
  World w;
  w.SetContentRoot(BUSWAY_CONTENT_DIR);
  // Seeded before the traffic starts, so that its random choices draw on this seed from the first
  // one on.
  w.random().Seed(seed);
  auto& mesh = w.CreateGameObject("Ground").AddComponent<MeshCollider>();
  mesh.vertices = {{-3000, 0, -3000}, {3000, 0, -3000}, {3000, 0, 3000}, {-3000, 0, 3000}};
  mesh.triangles = {0, 1, 2, 0, 2, 3};
  auto& lane = w.CreateGameObject("Lane").AddComponent<TrafficLane>();
  lane.points = {{3, 0, 0}, {3, 0, 2000}, {-3, 0, 2000}, {-3, 0, 0}};
  lane.loop = true;
  GameObject& bus = w.CreateGameObject("Bus");
  auto& m = w.CreateGameObject("Traffic").AddComponent<TrafficManager>();
  for (const char* name : {"car_red", "taxi", "van_white"}) m.vehicles.emplace_back(w.LoadTemplate(std::string("prefabs/traffic/") + name + ".json"));
  m.Invoke("StartTraffic", [&m, &bus] { m.StartTraffic(bus); }, 1);
  std::ostringstream out;
  for (int i = 0; i < 60 * 40; ++i) {
    // The position follows from the frame number alone, 10 m/s from z = 300, so the reference
    // takes the same path in each run.
    bus.transform().SetPosition({0, 0, 300 + 10 * float(i) / 60});  // the bus drives along at 36 km/h
    w.Step(1.0 / 60);
    // Frames 299, 599 and so on to 2399: a snapshot every 5 s, eight in all, with distances cut to
    // whole centimetres.
    if (i % 300 == 299)
      for (const auto& v : TrafficSystem::Of(w).Vehicles())
        if (v.object) out << v.object->name() << "@" << v.lane << ":" << int(v.along * 100) << " ";
  }
  return out.str();
}

TEST(TrafficSeed, TheSameSeedReplaysTheSameTraffic) {
  const std::string a = Replay(7);
  // Two empty strings would also be equal, so the comparison means something only once vehicles
  // were recorded.
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, Replay(7));
  EXPECT_NE(a, Replay(8)) << "another seed, other traffic";
}

struct HitCase {
  const char* name;
  bool carRunsIntoTheBus;  // else the bus runs into a waiting car
};

class TrafficHits : public TrafficFixture, public ::testing::WithParamInterface<HitCase> {};

TEST_P(TrafficHits, ABusThatMeetsACarStaysDrivable) {
  Loop(1200);
  TrafficSettings c;
  c.maxVehicles = 0;
  VehicleController* bus = nullptr;
  GameObject* car = nullptr;
  if (GetParam().carRunsIntoTheBus) {
    // Across the lane, its side to a car coming at 43 km/h too close to stop.
    bus = &RealBus({3, 0, 600}, 90);
    StartNow(bus->gameObject(), c);
    // 600 - 1.25 - 2.6 - 4 = 592.15, which puts the car's centre 7.85 m from the bus's. At 12 m/s
    // it covers the last 4 m in a third of a second.
    car = traffic().SpawnAt(0, 600 - 1.25f - 2.6f - 4, 12, 0);
    ASSERT_NE(car, nullptr);
    Seconds(2);
  } else {
    // A car waits short of a keep-out box; the bus comes up behind it at 30 km/h.
    GameObject& block = world.CreateGameObject("Block");
    block.transform().SetPosition({3, 1.5f, 700});
    auto& box = block.AddComponent<BoxCollider>();
    box.isTrigger = true;
    box.size = {4, 3, 6};
    bus = &RealBus({3, 0, 630}, 0);
    StartNow(bus->gameObject(), c);
    // Starts at rest 40 m ahead of the bus and pulls up short of the box, whose near face is at z
    // = 697.
    car = traffic().SpawnAt(0, 670, 0, 0);
    ASSERT_NE(car, nullptr);
    bus->StartEngine();
    bus->maximumSpeed = 30;
    bus->SetThrottleInput(1);
    float fastest = 0;
    // Ends when the speed falls 5 below the highest seen, which marks the blow: from a peak of 29,
    // at 24 or less. 20 s is the limit otherwise.
    for (int i = 0; i < 60 * 20 && bus->speed > fastest - 5; ++i) {
      Frames(1);
      fastest = std::max(fastest, bus->speed);
    }
    EXPECT_GT(fastest, 25) << "it was going when it met the car";
    // Without this the throttle would go on pushing the bus against the car while the two come to
    // rest.
    bus->ReleaseInputs();
    Seconds(2);
  }
  GameObject& b = bus->gameObject();
  const glm::vec3 carAt = car->transform().Position();
  EXPECT_NEAR(carAt.x, 3, 0.05f) << "the car keeps to its lane";
  EXPECT_GT(b.transform().Up().y, 0.95f) << "upright";
  EXPECT_EQ(bus->WheelsOnGround(), 4);
  EXPECT_LT(b.transform().Position().y, 0.5f) << "not launched";
  EXPECT_LT(bus->speed, 6);
  // The blow must leave the body dynamic, as a kinematic one would not answer to its wheels.
  EXPECT_FALSE(b.GetComponent<Rigidbody>()->isKinematic);

  // Driven off: forwards away from the car's path, or backwards away from the car.
  const glm::vec3 from = b.GetComponent<Rigidbody>()->position();
  // When the car ran into the bus, this is the first time the test starts the engine.
  bus->StartEngine();
  if (GetParam().carRunsIntoTheBus) {
    bus->SetThrottleInput(1);
  } else {
    bus->ReleaseInputs();
    Frames(2);
    bus->SetBrakeInput(1);  // pressed afresh at a standstill: reverse
  }
  Seconds(4);
  bus->ReleaseInputs();
  EXPECT_GT(Horizontal(b.GetComponent<Rigidbody>()->position(), from), 3) << "it drives away";
  // Only here was the bus in the car's way. In the other case the car still waits at its box, so
  // it is not expected to move on.
  if (GetParam().carRunsIntoTheBus) {
    Seconds(6);
    EXPECT_GT(car->transform().Position().z, carAt.z + 5) << "the car goes on once the bus is clear";
  }
}

// Head on: the car stops for the bus, the bus drives on into it and holds it there. Neither would
// ever give way; the car does, by leaving, and the bus drives on.
TEST_F(TrafficFixture, ACarTheBusHoldsAtItsNoseGivesWay) {
  auto& lane = world.CreateGameObject("Oncoming").AddComponent<TrafficLane>();
  // Driven towards falling z, so the distance along is 900 - z and 270 gives z = 630, 130 m ahead
  // of the bus.
  lane.points = {{0, 0, 900}, {0, 0, 0}};
  VehicleController& bus = RealBus({0, 0, 500}, 0);
  TrafficSettings c;
  c.maxVehicles = 0;
  StartNow(bus.gameObject(), c);
  GameObject* car = traffic().SpawnAt(0, 270, 8);  // at z = 630, coming down the bus's path
  ASSERT_NE(car, nullptr);
  const ObjectId id = car->Id();
  bus.StartEngine();
  bus.maximumSpeed = 20;
  bus.SetThrottleInput(0.6f);
  bool gone = false;
  float stood = 0;
  // Up to 25 s, ending early once the car has gone. The last z read while it was on the road stays
  // in stood.
  for (int i = 0; i < 60 * 25 && !gone; ++i) {
    Frames(1);
    if (OffTheRoad(id)) gone = true;
    else stood = static_cast<GameObject*>(Object::Resolve(id))->transform().Position().z;
  }
  ASSERT_TRUE(gone) << "the car gave way";
  EXPECT_LT(stood, 600) << "it stood where the bus held it";
  // A car taken off for another reason would also count as gone; the message shows that it gave
  // way.
  EXPECT_TRUE(log.Contains("and leaves"));
  // The throttle is still held from before, so the bus needs no new input to drive on.
  Seconds(10);
  EXPECT_GT(bus.transform().Position().z, stood + 10) << "the bus drove on through where the car stood";
  EXPECT_GT(bus.transform().Up().y, 0.95f);
}

// A queue of oncoming cars on a one-lane track stands at the nose of a bus standing in their way:
// every one of them pulls round it or turns off within 20 s of standing, and the wait the scripts
// read counts them.
TEST_F(TrafficFixture, AnOncomingQueueAtTheStandingBusesNoseClearsWithinTwentySeconds) {
  auto& lane = world.CreateGameObject("Track").AddComponent<TrafficLane>();
  lane.points = {{0, 0, 900}, {0, 0, 0}};
  GameObject& bus = BoxBus({0, 0, 500});  // facing +z: the track comes at its nose
  TrafficSettings c;
  c.maxVehicles = 0;
  StartNow(bus, c);
  std::vector<ObjectId> cars;
  for (float s : {300.0f, 316.0f, 332.0f, 348.0f, 364.0f}) {
    GameObject* car = traffic().SpawnAt(0, s, 8);
    ASSERT_NE(car, nullptr);
    cars.push_back(car->Id());
  }
  const Footprint standing = FootprintOf(bus);
  const float nose = standing.centre.y + standing.half.y;
  std::vector<float> stoodFor(cars.size(), 0);
  std::vector<glm::vec3> was(cars.size(), glm::vec3(0));
  float mostStood = 0;
  SecondsChecking(60, [&] {
    for (size_t i = 0; i < cars.size(); ++i) {
      auto* car = static_cast<GameObject*>(Object::Resolve(cars[i]));
      if (!car || !car->activeInHierarchy()) continue;
      ASSERT_FALSE(FootprintOf(*car).Overlaps(standing)) << car->name() << " drove into the bus";
      const glm::vec3 p = car->transform().Position();
      // Standing in its lane ahead of the bus, not yet by it: held there by it.
      const bool stands = Horizontal(p, was[i]) < 0.3f / 60;
      was[i] = p;
      const bool atTheNose = std::abs(p.x) < 0.5f && p.z > nose && stands;
      stoodFor[i] = atTheNose ? stoodFor[i] + 1.0f / 60 : 0;
      mostStood = std::max(mostStood, stoodFor[i]);
    }
  });
  EXPECT_LT(mostStood, 20.0f) << "the longest a car stood in front of the bus";
  for (size_t i = 0; i < cars.size(); ++i) {
    auto* car = static_cast<GameObject*>(Object::Resolve(cars[i]));
    if (!car || !car->activeInHierarchy()) continue;  // turned off
    EXPECT_LT(car->transform().Position().z, nose) << car->name() << " is still in front of the bus";
  }
  EXPECT_GT(traffic().LongestWaitSeconds(), 4.0f) << "cars held at the nose count as waiting";
  EXPECT_LT(traffic().LongestWaitSeconds(), 20.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrafficHits,
                         ::testing::Values(HitCase{"ACarRunsIntoTheBusSide", true},
                                           HitCase{"TheBusRunsIntoAWaitingCar", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
