// The application facade: quit, URL opening, frame-rate and screen-sleep settings, device facts.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/system.h"
#include <vector>

namespace engine {

// Values of Application::ScreenSleepTimeout() besides a number of seconds.
struct SleepTimeout {
  static constexpr int NeverSleep = -1;
  static constexpr int SystemSetting = -2;
};

// Its settings belong to the current world (engine/core/context.h): a fresh world starts with
// no quit request, the default settings and opener, nothing recorded.
class Application {
 public:
  // Asks the frame loop to stop after the current frame.
  static void Quit();
  static bool QuitRequested();

  // Opens an http://, https:// or market:// address with the system opener, started with
  // an argument vector (no shell) and not waited for. Anything else is logged and refused.
  static bool OpenURL(std::string_view url);
  static bool IsOpenableURL(std::string_view url);
  // Every address OpenURL accepted this run, in order; recorded whether or not an opener ran.
  static const std::vector<std::string>& OpenedURLs();
  // Off: OpenURL records and starts nothing (headless runs and tests open no browser).
  static void SetUrlOpeningEnabled(bool enabled);
  // The opener program: the value set here, else $BUSWAY_URL_OPENER, else "xdg-open".
  // An empty value clears the setting.
  static void SetUrlOpener(std::string program);
  static std::string UrlOpener();
  // Collects openers that have finished, so none is left a zombie. OpenURL calls it too;
  // the frame loop calls it once a frame. Returns how many are still running.
  static int ReapOpeners();

  // Frames per second the loop paces to; -1 is the platform's default.
  static int TargetFrameRate();
  static void SetTargetFrameRate(int framesPerSecond);

  // Seconds of inactivity before the screen may sleep, or a SleepTimeout value.
  static int ScreenSleepTimeout();
  static void SetScreenSleepTimeout(int timeout);

  // The device's memory in MiB: the override if set, else $BUSWAY_MEMORY_MB, else MemTotal
  // of /proc/meminfo; 0 when unknown.
  static int SystemMemorySizeMB();
  // Pretends the device has `mb` MiB (the --memory-mb flag); 0 or less clears it.
  static void SetSystemMemoryOverrideMB(int mb);
  // MemTotal of a /proc/meminfo text, in MiB; 0 when it has none.
  static int ParseMemTotalMB(std::string_view meminfo);

  // The application's package identifier, set by the app from its configuration.
  static std::string Identifier();
  static void SetIdentifier(std::string identifier);

  static std::string Platform();
  static bool isMobilePlatform();

  // The data folder as text.
  static std::string PersistentDataPath();
};

// Reaps the URL openers that finished, once a frame, so none lingers as a zombie.
class ApplicationSystem final : public System {
 public:
  std::string_view Name() const override { return "Application"; }
  void OnCreated() override;
  void Run(Phase phase, double dt) override;
};

}  // namespace engine
