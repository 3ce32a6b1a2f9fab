// House ad panel and banner strips built from engine widgets and refreshed from the network each frame.
#include "game/services/house_ad_view.h"

#include <cmath>

#include "engine/core/world.h"
#include "engine/sdk/ads/network.h"
#include "engine/ui/widgets.h"

namespace game {
namespace {

using engine::GameObject;

// Builds a full-screen ad panel and a growing pool of banner strips, and makes them match the ad
// network's state once a frame. Awake creates the canvas and the hidden panel. LateUpdate handles
// Escape, fills the panel from the current ad, then gives the banners to be shown the next strips
// in the pool and hides the strips left over; MakeBanner adds a strip when the pool runs out.
// Clicks and closing go to the network, and the widgets follow when its state is next read.
// banners_ and bannerIds_ are parallel and must grow together.
GameObject& Widget(engine::World& w, const std::string& name, GameObject& parent, glm::vec2 anchorMin,
                   glm::vec2 anchorMax, glm::vec2 pos, glm::vec2 size) {
  auto& go = w.CreateGameObject(name, &parent);
  auto& rt = go.AddComponent<engine::RectTransform>();
  rt.anchorMin = anchorMin;
  rt.anchorMax = anchorMax;
  rt.anchoredPosition = pos;
  rt.sizeDelta = size;
  return go;
}

// Both anchors sit at the parent's centre, so pos is an offset from the middle of the panel; y
// grows downwards, so -200 is above the centre and 120 below it.
engine::Text& Label(engine::World& w, const std::string& name, GameObject& parent, glm::vec2 pos, glm::vec2 size,
                    int fontSize, engine::Color color) {
  auto& go = Widget(w, name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, pos, size);
  auto& t = go.AddComponent<engine::Text>();
  t.fontSize = fontSize;
  t.color = color;
  return t;
}

// Gives the point as fractions of the parent, with {0, 0} the top left and y growing downwards:
// Bottom is {0.5, 1}. The return after the switch treats a value outside the enum as Bottom.
glm::vec2 Anchor(engine::ads::AdPosition p) {
  using P = engine::ads::AdPosition;
  switch (p) {
    case P::Top: return {0.5f, 0};
    case P::Bottom: return {0.5f, 1};
    case P::TopLeft: return {0, 0};
    case P::TopRight: return {1, 0};
    case P::BottomLeft: return {0, 1};
    case P::BottomRight: return {1, 1};
    case P::Center: return {0.5f, 0.5f};
  }
  return {0.5f, 1};
}

}  // namespace

void HouseAdView::Awake() {
  engine::World& w = world();
  gameObject().AddComponent<engine::Canvas>().sortingOrder = 1000;
  // Corner-to-corner anchors with a zero sizeDelta stretch the panel over its whole parent,
  // whatever the window's size.
  GameObject& panel = Widget(w, "HouseAd", gameObject(), {0, 0}, {1, 1}, {0, 0}, {0, 0});
  panel.AddComponent<engine::Image>().color = {0.04f, 0.05f, 0.09f, 1};
  // A click anywhere on the ad is the ad's click, never the game's.
  panel.AddComponent<engine::Button>().onClick.AddListener([] { engine::ads::Network::Click(); });
  kind_ = &Label(w, "Kind", panel, {0, -200}, {900, 40}, 26, {0.7f, 0.75f, 0.85f, 1});
  title_ = &Label(w, "Title", panel, {0, -60}, {1000, 120}, 60, {1, 1, 1, 1});
  countdown_ = &Label(w, "Countdown", panel, {0, 120}, {900, 50}, 30, {1, 0.85f, 0.3f, 1});
  GameObject& close = Widget(w, "Close_Btn", panel, {1, 0}, {1, 0}, {-60, 60}, {80, 80});
  close.AddComponent<engine::Image>().color = {0.85f, 0.2f, 0.2f, 1};
  close_ = &close.AddComponent<engine::Button>();
  close_->onClick.AddListener([] { engine::ads::Network::Close(); });
  GameObject& x = Widget(w, "Text", close, {0, 0}, {1, 1}, {0, 0}, {0, 0});
  auto& xt = x.AddComponent<engine::Text>();
  xt.text = "X";
  xt.fontSize = 40;
  xt.color = {1, 1, 1, 1};
  panel.SetActive(false);
  // LateUpdate tests panel_ alone and then uses the texts and the close button unchecked, so these
  // must stay part of this panel and be created with it.
  panel_ = &panel;
}

GameObject* HouseAdView::MakeBanner() {
  engine::World& w = world();
  GameObject& b = Widget(w, "Banner", gameObject(), {0.5f, 1}, {0.5f, 1}, {0, 0}, {320, 50});
  b.AddComponent<engine::Image>().color = {0.95f, 0.93f, 0.75f, 1};
  b.AddComponent<engine::Button>();
  GameObject& t = Widget(w, "Text", b, {0, 0}, {1, 1}, {0, 0}, {0, 0});
  auto& text = t.AddComponent<engine::Text>();
  text.fontSize = 20;
  text.color = {0.15f, 0.15f, 0.2f, 1};
  banners_.emplace_back(&b);
  // Zero marks a strip with no banner bound yet; the first banner with another id makes LateUpdate
  // attach the click handler.
  bannerIds_.push_back(0);
  return &b;
}

void HouseAdView::LateUpdate() {
  // Escape is the close button's key; late, so the menus under the ad never see it as theirs.
  if (engine::ads::Network::CurrentFullScreenAd() && world().input().GetKeyDown("Escape")) {
    engine::ads::Network::Close();
  }
  // Asked for again after the Escape handling, so an ad closed just above is not drawn from stale
  // state.
  const auto ad = engine::ads::Network::CurrentFullScreenAd();
  if (GameObject* panel = panel_.Get()) {
    panel->SetActive(ad.has_value());
    if (ad) {
      const bool rewarded = ad->format == engine::ads::AdFormat::Rewarded;
      kind_->text = rewarded ? "Rewarded video - watch to the end" : "Advertisement";
      title_->text = ad->title;
      // Rounded up so that the count reaches 0 only when the time is over: 4.2 shows 5, 0.1 shows
      // 1, and a negative remainder counts as 0.
      const int secs = int(std::ceil(std::max(0.0, ad->secondsRemaining)));
      if (secs > 0) countdown_->text = (rewarded ? "Reward in " : "Close in ") + std::to_string(secs) + " s";
      else countdown_->text = rewarded && ad->rewardEarned ? "Reward earned" : "";
      close_->gameObject().SetActive(ad->canClose);
    }
  }
  size_t used = 0;
  engine::ads::Network::Banners(shown_);
  for (const auto& b : shown_) {
    // A full-screen ad covers the screen alone.
    if (!b.loaded || !b.visible || ad) continue;
    // Strips are handed out in order, without gaps: of three banners with the second hidden, the
    // first and third get strips 0 and 1. When used equals the pool's size, MakeBanner appends at
    // exactly that index, so bannerIds_[used] below is valid.
    GameObject* go = used < banners_.size() ? banners_[used].Get() : MakeBanner();
    if (!go) continue;
    const glm::vec2 a = Anchor(b.position);
    auto* rt = go->GetComponent<engine::RectTransform>();
    // Using one point as anchor and pivot lines the strip up with the screen's edge: for {0.5, 1}
    // its bottom centre sits on the bottom centre of the canvas.
    rt->anchorMin = rt->anchorMax = rt->pivot = a;
    rt->sizeDelta = {float(b.size.width), float(b.size.height)};
    go->GetComponentInChildren<engine::Text>(true)->text = b.title;
    // The handler is rebound only when the strip changes banner. The old listeners must go first,
    // or one click would also be reported for the previous banner.
    if (bannerIds_[used] != b.id) {
      auto* button = go->GetComponent<engine::Button>();
      button->onClick.RemoveAllListeners();
      // Copied because the handler runs later, when shown_ may have been refilled and b is gone.
      const int id = b.id;
      button->onClick.AddListener([id] { engine::ads::Network::ClickBanner(id); });
      bannerIds_[used] = b.id;
    }
    go->SetActive(true);
    ++used;
  }
  // Surplus strips are hidden and kept for reuse. While a full-screen ad is up, used stays 0 and
  // this hides the whole pool.
  for (size_t i = used; i < banners_.size(); ++i)
    if (GameObject* go = banners_[i].Get()) go->SetActive(false);
}

// Every call makes another view with its own canvas and panel; the object is kept across scene
// loads, so one call lasts for the run.
GameObject& CreateHouseAdView(engine::World& world) {
  GameObject& go = world.CreateGameObject("HouseAdView");
  go.AddComponent<HouseAdView>();
  world.DontDestroyOnLoad(go);
  return go;
}

}  // namespace game
