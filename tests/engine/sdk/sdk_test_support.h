// Helpers shared by the SDK tests: a scratch folder and a recorder of ad notifications.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "engine/sdk/ads/full_screen_ad.h"

namespace sdk_test {

// A fresh folder per test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    static int counter = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "busway_sdk_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
                       (info ? info->name() : "x");
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Notes every notification of a full-screen ad as a short word, in arrival order.
inline void Record(engine::ads::FullScreenAd& ad, std::vector<std::string>& log) {
  ad.OnAdFullScreenContentOpened += [&log] { log.push_back("opened"); };
  ad.OnAdImpressionRecorded += [&log] { log.push_back("impression"); };
  ad.OnAdPaid += [&log](const engine::ads::AdValue& v) {
    log.push_back("paid " + std::to_string(v.valueMicros) + " " + v.currencyCode);
  };
  ad.OnAdClicked += [&log] { log.push_back("clicked"); };
  ad.OnAdFullScreenContentClosed += [&log] { log.push_back("closed"); };
  ad.OnAdFullScreenContentFailed += [&log](const engine::ads::AdError& e) {
    log.push_back("failed " + std::to_string(static_cast<int>(e.code)));
  };
}

}  // namespace sdk_test
