// gameshell-pictures: draws the pictures the docs show that no screenshot gives.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Pictures.h"

namespace {

int Usage() {
  std::fputs(
      "usage: gameshell-pictures eases OUT.png\n"
      "       gameshell-pictures strip OUT.png HEIGHT FRAME.png...\n"
      "  eases   every ease curve of the tween engine, each a small plot with its name\n"
      "  strip   the frames scaled to HEIGHT pixels and joined left to right\n",
      stderr);
  return 2;
}

}  // namespace

// Exits with 2 for a bad command line, 1 when drawing or writing failed, and 0 once the picture is
// written.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Both commands take an output path, so from here on args[0] and args[1] exist.
  if (args.size() < 2) return Usage();
  engine::Result<void> done;
  if (args[0] == "eases" && args.size() == 2) {
    done = gameshell::pictures::DrawEasePlot(args[1]);
  } else if (args[0] == "strip" && args.size() >= 4) {
    char* end = nullptr;
    long height = std::strtol(args[2].c_str(), &end, 10);
    // The whole argument must be a number, so "400px" is refused. strtol clamps a huge value to
    // the limits of long, which the range test then rejects, and the later cast to int loses
    // nothing.
    if (!end || *end || height < 16 || height > 4096) {
      std::fprintf(stderr, "gameshell-pictures: bad height '%s'\n", args[2].c_str());
      return 2;
    }
    done = gameshell::pictures::JoinStrip(
        args[1], std::vector<std::string>(args.begin() + 3, args.end()), int(height));
  } else {
    return Usage();
  }
  if (!done) {
    std::fprintf(stderr, "gameshell-pictures: %s\n", done.error().c_str());
    return 1;
  }
  std::printf("gameshell-pictures: wrote %s\n", args[1].c_str());
  return 0;
}
