// A fuel store a vehicle draws on in place of its own tank: a level's tank with its own capacity,
// burn and gauge keeps the one amount that the engine, the gauge and the loss all read.
#pragma once

#include "engine/core/component.h"

namespace engine {

class FuelSupply : public Component {
 public:
  virtual float FuelLeft() const = 0;
  // Fuel the vehicle burnt by itself (its own per-kilometre use); the store clamps it.
  virtual void DrawFuel(float units) = 0;
};

}  // namespace engine
