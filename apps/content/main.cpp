// gameshell-content: the content pipeline's command-line tool.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "AppCommands.h"
#include "BundleCommands.h"
#include "ConfigCommands.h"
#include "PackageCommands.h"
#include "UtilCommands.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/runtime/Log.h"
#include "shell/settings/AppSettings.h"

namespace {
const char* kUsage =
    "usage: gameshell-content [--app DIR] COMMAND ...\n"
    "  hash [--key K] NAME...      print the hashed file name of each NAME\n"
    "  transform [--value E] IN OUT  apply the resource byte transform to IN, write OUT\n"
    "  config build DIR OUT         build a keyed configuration file from DIR's .lua files\n"
    "  config get FILE KEY          print the text stored under KEY\n"
    "  build SRC OUT                build the content folder SRC's bundles into OUT\n"
    "  inspect [--json] FILE        list a bundle's assets or the manifest's bundles\n"
    "  app SRC APPDIR [--version V] [--root-url URL] [--settings FILE]\n"
    "                               make an application folder: SRC's bundles packaged in\n"
    "                               StreamingAssets/android.zip, its version file, and\n"
    "                               --app DIR's Resources and gameshell.json (or FILE)\n"
    "  package OLD NEW OUT.zip [--sign KEY.pem] [--releases FILE --channel C]\n"
    "                               an update package of what changed between two app\n"
    "                               folders, signed with an Ed25519 key, recorded in the\n"
    "                               devserver's releases file\n"
    "Keys and transform values default to those of --app DIR's gameshell.json\n"
    "(default: the built-in demo app).\n";
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string appDir = GS_DEFAULT_APP_DIR;
  if (args.size() >= 2 && args[0] == "--app") {
    appDir = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  engine::Log::SetConsole(true);
  // A registration that does not fit its function is a programming error: no start with it.
  if (const auto& problems = engine::reflect::Registry::Instance().Problems(); !problems.empty()) {
    for (const std::string& p : problems) engine::Log::Error("registration: " + p);
    return 1;
  }
  std::string cmd = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (cmd == "config") return RunConfigCommand(rest);
  if (cmd == "app") return RunAppCommand(rest, appDir, std::cout, std::cerr);
  if (cmd == "package") return RunPackageCommand(rest, std::cout, std::cerr);

  auto settings = LuaFramework::AppSettings::Load(appDir);
  if (cmd == "hash" || cmd == "transform") {
    if (!settings) {
      std::fprintf(stderr, "gameshell-content: %s\n", settings.error().c_str());
      return 1;
    }
    LuaFramework::AppSettings::Apply(settings.value());
    return cmd == "hash" ? RunHashCommand(rest, settings.value())
                         : RunTransformCommand(rest, settings.value());
  }
  if (cmd == "build" || cmd == "inspect") {
    if (!settings) {
      std::fprintf(stderr, "gameshell-content: %s\n", settings.error().c_str());
      return 1;
    }
    LuaFramework::AppSettings::Apply(settings.value());
    return cmd == "build" ? RunBuildCommand(rest, settings.value(), std::cout, std::cerr)
                          : RunInspectCommand(rest, settings.value(), std::cout, std::cerr);
  }
  std::fprintf(stderr, "gameshell-content: unknown command '%s'\n%s", cmd.c_str(), kUsage);
  return 2;
}
