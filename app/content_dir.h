// Finding the content folder: beside the executable, in the installed share folder, or the
// source tree the build came from.
#pragma once

#include <filesystem>
#include <vector>

namespace busway {

// The folders tried for an executable in `exeDir`, in order: `exeDir`/content (an unpacked
// folder), `exeDir`/`installedRelative` (the share folder of an install), then `builtIn`.
std::vector<std::filesystem::path> ContentCandidates(const std::filesystem::path& exeDir,
                                                     const std::filesystem::path& installedRelative,
                                                     const std::filesystem::path& builtIn);

// The first candidate that holds content (a scenes folder); `builtIn` when none does, so the
// errors that follow name the folder a build tree expects.
std::filesystem::path FindContentDir(const std::filesystem::path& exeDir,
                                     const std::filesystem::path& installedRelative,
                                     const std::filesystem::path& builtIn);

// The folder of the running executable (/proc/self/exe); empty when it cannot be read.
std::filesystem::path ExecutableDir();

}  // namespace busway
