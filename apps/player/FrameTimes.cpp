/*
 * Keeps one start and work time per frame in a process-wide list, filled by a render-phase system
 * and written out on request.
 */
#include "FrameTimes.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/runtime/FrameLoop.h"

namespace gameshell {

namespace {

struct Frame {
  double start;  // Unix time, s
  double work;   // s
};

std::vector<Frame>& Frames() {
  static std::vector<Frame> frames;
  return frames;
}

}  // namespace

void RecordFrameTimes() {
  // Room for 4096 frames up front, so the list does not reallocate while those are being measured.
  Frames().reserve(4096);
  engine::FrameLoop::AddSystem(engine::FramePhase::Render, "frame-times", [] {
    const double work = engine::FrameLoop::clock().Now() - engine::FrameLoop::frameStart();
    const double unixNow =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The start is worked back from the wall clock, as the engine clock only supplies the
    // duration.
    Frames().push_back({unixNow - work, work});
  });
}

bool WriteFrameTimes(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(path.c_str(), "w"), std::fclose);
  if (!out) return false;
  for (const Frame& f : Frames())
    if (std::fprintf(out.get(), "%.6f %.3f\n", f.start, f.work * 1000) < 0) return false;
  // Flushing here reports a failed buffered write, which the deleter's fclose would hide.
  return std::fflush(out.get()) == 0;
}

}  // namespace gameshell
