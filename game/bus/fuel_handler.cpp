// FuelHandler: the tank per level, the burn, the gauge and the empty tank.
#include "game/bus/fuel_handler.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_source.h"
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
  currentFuel_ = maxFuel;
  warned_ = 0;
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
  Blink();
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
  if (currentFuel_ > 0) {
    if (warned_ < 2 && currentFuel_ <= maxFuel * kVeryLowShare) Warn(2);
    else if (warned_ < 1 && currentFuel_ <= maxFuel * kLowShare) Warn(1);
  }
  if (currentFuel_ <= 0) {
    if (engine::VehicleController* bus = carController.Get()) bus->StopEngine();
    SessionOf(world()).Lose(LossReason::LimitReached);
  }
}

void FuelHandler::Refuel(float amount) {
  currentFuel_ = std::clamp(currentFuel_ + amount, 0.0f, maxFuel);
  UpdateFuelBar();
  // Filled up again: the warnings come again when it runs low.
  if (currentFuel_ > maxFuel * kLowShare) warned_ = 0;
  else if (currentFuel_ > maxFuel * kVeryLowShare) warned_ = std::min(warned_, 1);
}

void FuelHandler::Warn(int level) {
  warned_ = level;
  warningText_ = level >= 2 ? "Fuel very low: a tenth of the tank left! Finish the route or find a fuel stop."
                            : "Fuel low: a quarter of the tank left.";
  engine::Log::Info("Low fuel: " + std::to_string(int(std::round(currentFuel_))) + " of " +
                    std::to_string(int(maxFuel)) + " left");
  if (engine::Text* bar = instructionText.Get()) {
    if (warningUntil_ < 0) replacedText_ = bar->text;
    bar->text = warningText_;
    warningUntil_ = time().time + kWarningSeconds;
  }
  if (!warningSound.empty()) {
    engine::AudioSource* source = GetComponent<engine::AudioSource>();
    if (!source) source = &gameObject().AddComponent<engine::AudioSource>();
    source->PlayOneShot(warningSound);
  }
}

void FuelHandler::Blink() {
  // The instruction bar goes back to what it said, unless the level has moved it on meanwhile.
  if (warningUntil_ >= 0 && time().time >= warningUntil_) {
    if (engine::Text* bar = instructionText.Get(); bar && bar->text == warningText_) bar->text = replacedText_;
    warningUntil_ = -1;
  }
  engine::Image* gauge = fuelBar.Get();
  if (!gauge) return;
  if (!gaugeColourKept_) {
    gaugeColour_ = gauge->color;
    gaugeColourKept_ = true;
  }
  if (warned_ == 0 || currentFuel_ <= 0) {
    gauge->color = gaugeColour_;
    return;
  }
  // Faster the lower it is; red and the gauge's own colour by turns.
  const double period = warned_ >= 2 ? 0.5 : 1.0;
  const bool on = std::fmod(time().unscaledTime, period) < period / 2;
  gauge->color = on ? engine::Color{0.95f, 0.15f, 0.1f, 1} : gaugeColour_;
}

void FuelHandler::UpdateFuelBar() {
  if (engine::Image* gauge = fuelBar.Get()) gauge->SetFillAmount(currentFuel_ / 100.0f);
}

}  // namespace game
