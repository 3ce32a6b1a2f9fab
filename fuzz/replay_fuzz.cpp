// The replay reader on any bytes: the file decoder, the input stream read frame by frame into an
// Input, and the ghost's pose track, never crash; a decoded file encodes back to the same bytes;
// a track read gives finite poses at any time.
#include <cmath>
#include <string>
#include <string_view>

#include "engine/core/input.h"
#include "engine/replay/pose_track.h"
#include "engine/replay/replay_file.h"
#include "engine/replay/replay_stream.h"
#include "fuzz/fuzz_support.h"

namespace {

void ReadStream(std::string_view stream) {
  engine::replay::StreamReader reader(stream);
  engine::Input input;
  engine::replay::Frame frame;
  std::string error;
  // A stream of idle runs can promise billions of frames: the reader must answer each one cheaply,
  // and the fuzzer stops after a bounded number.
  for (int i = 0; i < 100000 && reader.Next(frame, error); ++i) {
    if (!reader.Apply(frame, input, error)) fuzz::Violated("a frame Next accepted did not apply: " + error);
    input.BeginFrame();
  }
}

void ReadTrack(std::string_view bytes) {
  engine::replay::PoseTrack track;
  std::string error;
  if (!engine::replay::DecodeTrack(bytes, track, error)) {
    if (error.empty()) fuzz::Violated("a refused track without a reason");
    return;
  }
  for (double t : {-1.0, 0.0, 0.05, 1.0, 17.3, 1e6}) {
    const engine::replay::Pose p = track.At(t);
    for (int i = 0; i < 3; ++i)
      if (!std::isfinite(p.position[i])) fuzz::Violated("a track gave a pose off any world");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  if (auto file = engine::replay::Decode(bytes, error)) {
    if (engine::replay::Encode(*file) != bytes) {
      // The header is JSON: a file whose header is spelled differently re-encodes differently, but
      // its re-encoding must decode to the same file.
      std::string again;
      auto back = engine::replay::Decode(engine::replay::Encode(*file), again);
      if (!back || back->stream != file->stream || back->frames != file->frames) fuzz::Violated("a decoded file did not re-encode");
    }
    ReadStream(file->stream);
    ReadTrack(file->track);
  } else if (error.empty()) {
    fuzz::Violated("a refused file without a reason");
  }
  ReadStream(bytes);
  ReadTrack(bytes);
  return 0;
}
