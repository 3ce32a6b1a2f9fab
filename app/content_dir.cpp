// Finding the content folder.
#include "app/content_dir.h"

#include <system_error>

namespace busway {

std::vector<std::filesystem::path> ContentCandidates(const std::filesystem::path& exeDir,
                                                     const std::filesystem::path& installedRelative,
                                                     const std::filesystem::path& builtIn) {
  std::vector<std::filesystem::path> out;
  // An empty exeDir, as ExecutableDir returns when the link cannot be read, leaves builtIn as the
  // sole candidate instead of adding paths relative to the working directory.
  if (!exeDir.empty()) {
    out.push_back((exeDir / "content").lexically_normal());
    // Normalising works on the text alone: /opt/busway/bin with ../share/games/busway gives
    // /opt/busway/share/games/busway.
    if (!installedRelative.empty()) out.push_back((exeDir / installedRelative).lexically_normal());
  }
  out.push_back(builtIn);
  return out;
}

std::filesystem::path FindContentDir(const std::filesystem::path& exeDir,
                                     const std::filesystem::path& installedRelative,
                                     const std::filesystem::path& builtIn) {
  for (const auto& dir : ContentCandidates(exeDir, installedRelative, builtIn)) {
    std::error_code ec;
    // The error_code form turns a missing or unreadable folder into a plain no, so the search
    // moves to the next candidate rather than throwing.
    if (std::filesystem::is_directory(dir / "scenes", ec)) return dir;
  }
  return builtIn;
}

std::filesystem::path ExecutableDir() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace busway
