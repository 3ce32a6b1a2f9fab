// FuelHandler: the tank per level, the burn, the gauge and the empty tank.
#include "game/bus/fuel_handler.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/core/session.h"
#include "game/gameplay/gameplay_manager.h"

namespace game {
float FuelHandler::RateFor(int level) const {
  for (const LevelFuelRate& r : levelFuelRates)
    if (r.Level == level) return r.fuelConsumptionRate;
  return fuelConsumptionRate;
}

void FuelHandler::Start() {
  Invoke("SpawnPlayer", [this] { SpawnPlayer(); }, 1.0);
  const int level = SessionOf(world()).level;
  maxFuel = TankFor(level);
  fuelConsumptionRate = RateFor(level);
  engine::Log::Info(std::to_string(level));
  currentFuel_ = maxFuel;
  UpdateFuelBar();
  if (GamePlayManager* manager = GamePlayManager::gameplaymanager.Of(world())) {
    manager->tankGauge = fuelBar;
    // A bus spawned already runs on this tank at once, not on its own until it is found.
    LinkBus(manager->CurrentPlayerBus.Get());
  }
}

void FuelHandler::SpawnPlayer() {
  if (GamePlayManager* manager = GamePlayManager::gameplaymanager.Of(world())) carController = manager->CurrentPlayerBus;
  LinkBus(carController.Get());
}

void FuelHandler::LinkBus(engine::VehicleController* bus) {
  if (!bus || bus == linked_.Get()) return;
  if (engine::VehicleController* old = linked_.Get(); old && old->LinkedFuelSupply() == this) old->LinkFuelSupply(nullptr);
  bus->LinkFuelSupply(this);
  linked_ = bus;
}

void FuelHandler::OnDestroy() {
  // The bus outlives its tank (the level is taken down): it keeps the fuel that was left.
  engine::VehicleController* bus = linked_.Get();
  if (bus && bus->LinkedFuelSupply() == this) {
    bus->fuelTank = currentFuel_;
    bus->LinkFuelSupply(nullptr);
  }
}

void FuelHandler::Update() {
  engine::VehicleController* bus = carController.Get();
  if (!bus || !bus->engineRunning || currentFuel_ <= 0 || GamePlayManager::LevelDecided()) return;
  ConsumeFuel(bus->speed * fuelConsumptionRate * float(time().deltaTime));
}

void FuelHandler::DrawFuel(float units) {
  if (currentFuel_ <= 0 || GamePlayManager::LevelDecided()) return;
  ConsumeFuel(units);
}

void FuelHandler::ConsumeFuel(float amount) {
  currentFuel_ = std::clamp(currentFuel_ - amount, 0.0f, maxFuel);
  UpdateFuelBar();
  if (currentFuel_ <= 0) {
    if (engine::VehicleController* bus = carController.Get()) bus->StopEngine();
    SessionOf(world()).Lose(LossReason::LimitReached);
  }
}

void FuelHandler::Refuel(float amount) {
  currentFuel_ = std::clamp(currentFuel_ + amount, 0.0f, maxFuel);
  UpdateFuelBar();
}

void FuelHandler::UpdateFuelBar() {
  if (engine::Image* gauge = fuelBar.Get()) gauge->SetFillAmount(currentFuel_ / 100.0f);
}

}  // namespace game
