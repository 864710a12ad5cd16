// Lines from the native bridge's child: any bytes make a message or fail with a reason; what
// makes a message, written back as a call, stays one line that reads back to the same texts.
#include <rapidjson/document.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/runtime/Log.h"
#include "shell/sdk/NativeBridge.h"

namespace {
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_native_bridge_lines: %s\n", what);
    std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetConsole(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto m = NativeBridge::ParseMessage(bytes);
  if (!m) {
    Check(!m.error().empty(), "a failure without a reason");
    return 0;
  }
  const std::string line = NativeBridge::CallLine(m->op, {m->object, m->text});
  Check(line.find('\n') == line.size() - 1, "a call is not one line");
  rapidjson::Document d;
  d.Parse(line.data(), line.size() - 1);
  Check(!d.HasParseError() && d.IsObject(), "a call line does not parse");
  const auto& args = d["args"];
  Check(std::string(d["call"].GetString(), d["call"].GetStringLength()) == m->op &&
            std::string(args[0].GetString(), args[0].GetStringLength()) == m->object &&
            std::string(args[1].GetString(), args[1].GetStringLength()) == m->text,
        "a call line reads back to other texts");
  return 0;
}
