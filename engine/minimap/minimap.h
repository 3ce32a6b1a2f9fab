// The minimap package: a map centred on a target object, and the marker items it shows.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/reflection.h"
#include "engine/core/world.h"
#include "engine/ui/widgets.h"

namespace engine {

// A marker for the minimap: the object it sits on is shown with an icon while it is active.
class MiniMapItem : public Component {
 public:
  AssetPath icon;
  Color iconColor;
  float iconSize = 24;          // canvas units
  bool rotateWithObject = false;  // the icon turns with the object's heading (the bus arrow)
  // Beyond the map's range the icon sits on the map's edge, in the item's direction, so the way
  // to a far stop shows; off, it shows only within range.
  bool keepAtEdge = true;

  static void Describe(TypeBuilder<MiniMapItem>& t) {
    t.Field("icon", &MiniMapItem::icon)
        .Field("iconColor", &MiniMapItem::iconColor)
        .Field("iconSize", &MiniMapItem::iconSize)
        .Field("rotateWithObject", &MiniMapItem::rotateWithObject)
        .Field("keepAtEdge", &MiniMapItem::keepAtEdge);
  }
};

class MiniMap : public Component {
 public:
  Ref<GameObject> target;       // the map centre, normally the player's bus
  float range = 150;            // world units from the centre to the map's edge
  bool rotateWithTarget = true;  // the target's heading points up; false keeps +Z (north) up
  // Says how far the nearest marked place is (an item that does not turn with its object: a
  // stop, not a vehicle), as "<distanceLabel> 320 m", so a far stop is found in time to brake;
  // empty while there is none.
  Ref<Text> distanceText;
  std::string distanceLabel;

  struct Marker {
    const MiniMapItem* item;
    glm::vec2 point;  // see MapPoint
    float angle;      // icon rotation in degrees, clockwise on the map
    bool inside;      // within the map's range on both axes
  };

  // Where a world point lies on the map: (0, 0) at the target, +-1 at the edges, +y ahead
  // (or north) and +x to the right. Nothing without a live target.
  std::optional<glm::vec2> MapPoint(const glm::vec3& worldPoint) const;
  // MapPoint's projection read once, for a frame that places many points: view(p) is MapPoint(p).
  struct View {
    glm::vec3 centre;
    float c, s, range;
    glm::vec2 operator()(const glm::vec3& worldPoint) const {
      const glm::vec3 rel = worldPoint - centre;
      return glm::vec2{rel.x * c - rel.z * s, rel.x * s + rel.z * c} / range;
    }
  };
  std::optional<View> CurrentView() const;
  // Every active marker item of the world, in world order; empty when MapPoint has nothing.
  std::vector<Marker> Markers() const;
  // The same markers handed to fn one by one, with no list made: what a frame draws with.
  template <class Fn>
  void ForEachMarker(Fn&& fn) const;
  // The flat distance in metres from the target to the nearest marked place, if any.
  std::optional<float> NearestPlaceDistance() const;
  // Whole metres under 100, tens of metres from there.
  static std::string DistanceWords(float metres);
  void Update() override;
  // A map point beyond the edges brought in along its direction to `inset` (0..1) inside them;
  // a point already that far in is left as it is.
  static glm::vec2 AtEdge(glm::vec2 point, float inset);

  static void Describe(TypeBuilder<MiniMap>& t) {
    t.Field("target", &MiniMap::target)
        .Field("range", &MiniMap::range)
        .Field("rotateWithTarget", &MiniMap::rotateWithTarget)
        .Field("distanceText", &MiniMap::distanceText)
        .Field("distanceLabel", &MiniMap::distanceLabel);
  }

 private:
  float Heading() const;
  static float YawOf(const Transform& t);  // an object's heading in degrees  // the target's yaw in degrees, 0 when the map does not rotate
  std::string shownDistance_;  // what distanceText was last given
};

template <class Fn>
void MiniMap::ForEachMarker(Fn&& fn) const {
  const std::optional<View> view = CurrentView();
  if (!view) return;  // as MapPoint: no map to place markers on
  // Drawn every frame: the centre and heading are read once, not once per marker.
  const float heading = Heading();
  world().ForEachEnabled<MiniMapItem>([&](const MiniMapItem& item) {
    const Transform& tr = item.gameObject().transform();
    const glm::vec2 p = (*view)(tr.Position());
    const float angle = item.rotateWithObject ? YawOf(tr) - heading : 0;
    fn(Marker{&item, p, angle, std::abs(p.x) <= 1 && std::abs(p.y) <= 1});
  });
}

void RegisterMinimapTypes();

}  // namespace engine
