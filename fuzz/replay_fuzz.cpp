// The replay reader on any bytes: the file decoder, and the input stream read frame by frame into
// an Input, never crash; a decoded file encodes back to the same bytes.
#include <string>
#include <string_view>

#include "engine/core/input.h"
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
  } else if (error.empty()) {
    fuzz::Violated("a refused file without a reason");
  }
  ReadStream(bytes);
  return 0;
}
