// Version files from outside: any bytes, read plain and through the transform, must parse
// into a VersionConfig or fail cleanly; what parses must write back to text that reads back
// to the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/reflect/TypeInfo.h"
#include "engine/runtime/Log.h"
#include "shell/settings/AppSettings.h"
#include "shell/settings/VersionConfig.h"
#include "shell/util/Util.h"
#include "shell/version/VersionResponse.h"

namespace {

using LuaFramework::Util;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_read_json_file: %s\n", what);
    std::abort();
  }
}

void ParseAndRewrite(std::string_view bytes, bool needDecrypt) {
  const auto& type = engine::reflect::TypeOf<VersionSpace::VersionConfig>();
  auto parsed = Util::ParseJsonRecord(type, bytes, needDecrypt);
  if (!parsed) {
    Check(!parsed.error().empty(), "a failure without a message");
    return;
  }
  const std::string text = Util::ToJsonText(type, parsed.value().get());
  auto again = Util::ParseJsonRecord(type, text, false);
  Check(again.ok(), "written text does not read back");
  Check(Util::ToJsonText(type, again.value().get()) == text, "rewrite changed the record");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetConsole(false);
  LuaFramework::AppSettings s;
  s.encryptionValue = 37;
  s.encryptionDivisor1 = 7;
  s.encryptionDivisor2 = 13;
  LuaFramework::AppSettings::Apply(s);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ParseAndRewrite(bytes, false);
  ParseAndRewrite(bytes, true);
  VersionSpace::VersionResponse::ParseAnswer(bytes);
  return 0;
}
