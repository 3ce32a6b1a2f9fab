// The cab's dashboard: the buttons, panels and switches that the gameplay manager and the bus
// stops reach into. It registers itself with the gameplay manager when it is created.
#pragma once

#include "engine/core/reflection.h"
#include "engine/ui/widgets.h"

namespace game {

// Holds the dashboard's widgets and the flags that go with them; its one action is to register
// itself in Awake. From then on GamePlayManager works on it directly: it reads isWipperOn to run
// the wipers, and ReturnToDriving closes the doors menu and clears its flags.
class GamePlayUIHandler : public engine::Component {
 public:
  engine::Ref<engine::Button> BackMirror_Btn;
  engine::Ref<engine::Button> StartOrKillEngine_Btn;
  engine::Ref<engine::Button> BusDoorsMenu_Btn;
  engine::Ref<engine::Button> Camera_Btn;
  // This button and Baggage_Btn need their lamp, with an Image, as child 1, where ReturnToDriving
  // looks for it to colour it red.
  engine::Ref<engine::Button> FrontDoors_Btn;
  engine::Ref<engine::Button> Baggage_Btn;
  engine::Ref<engine::GameObject> BackMirror;
  engine::Ref<engine::GameObject> BusDoorsMenu;

  bool isMirrorOn = false;
  bool isBusDoorsMenuOpen = false;
  // A record only: setting it moves no door, so whoever changes it must also call the manager's
  // door methods.
  bool isOpenFrontDoors = false;
  bool isOpenBaggages = false;
  bool isWipperOn = false;

  void Awake() override;

  static void Describe(engine::TypeBuilder<GamePlayUIHandler>& t) {
    t.Field("BackMirror_Btn", &GamePlayUIHandler::BackMirror_Btn)
        .Field("StartOrKillEngine_Btn", &GamePlayUIHandler::StartOrKillEngine_Btn)
        .Field("BusDoorsMenu_Btn", &GamePlayUIHandler::BusDoorsMenu_Btn)
        .Field("Camera_Btn", &GamePlayUIHandler::Camera_Btn)
        .Field("FrontDoors_Btn", &GamePlayUIHandler::FrontDoors_Btn)
        .Field("Baggage_Btn", &GamePlayUIHandler::Baggage_Btn)
        .Field("BackMirror", &GamePlayUIHandler::BackMirror)
        .Field("BusDoorsMenu", &GamePlayUIHandler::BusDoorsMenu)
        .Field("isMirrorOn", &GamePlayUIHandler::isMirrorOn)
        .Field("isBusDoorsMenuOpen", &GamePlayUIHandler::isBusDoorsMenuOpen)
        .Field("isOpenFrontDoors", &GamePlayUIHandler::isOpenFrontDoors)
        .Field("isOpenBaggages", &GamePlayUIHandler::isOpenBaggages)
        .Field("isWipperOn", &GamePlayUIHandler::isWipperOn);
  }
};

}  // namespace game
