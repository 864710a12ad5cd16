// gameshell-content: the content pipeline's command-line tool.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "AppCommands.h"
#include "ConfigCommands.h"
#include "NewCommand.h"
#include "PackageCommands.h"
#include "PreviewCommand.h"
#include "UtilCommands.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/runtime/Log.h"
#include "shell/content/BundleCommands.h"
#include "shell/content/Project.h"
#include "shell/settings/AppSettings.h"

namespace {
// Printed for --help, when no command is given, and after an unknown command; each command reports
// mistakes in its own arguments.
const char* kUsage =
    "usage: gameshell-content [--app DIR] COMMAND ...\n"
    "  new DIR                      a starter project that builds and boots as it is\n"
    "  hash [--key K] NAME...      print the hashed file name of each NAME\n"
    "  transform [--value E] IN OUT  apply the resource byte transform to IN, write OUT\n"
    "  config build DIR OUT         build a keyed configuration file from DIR's .lua files\n"
    "  config get FILE KEY          print the text stored under KEY\n"
    "  build SRC OUT [--warnings-as-errors]\n"
    "                               check and build the content folder SRC's bundles into OUT\n"
    "  inspect [--json] FILE        list a bundle's assets or the manifest's bundles\n"
    "  app SRC APPDIR [--version V] [--root-url URL] [--settings FILE]\n"
    "                               make an application folder: SRC's bundles packaged in\n"
    "                               StreamingAssets/android.zip, its version file, and\n"
    "                               --app DIR's Resources and gameshell.json (or FILE)\n"
    "  package OLD NEW OUT.zip [--sign KEY.pem] [--releases FILE --channel C]\n"
    "                               an update package of what changed between two app\n"
    "                               folders, signed with an Ed25519 key, recorded in the\n"
    "                               devserver's releases file\n"
    "  preview SRC --bundle NAME --asset NAME --out FILE.png [--screen WxH] [--lang L]\n"
    "          [--outline]          draw one layout of SRC headless as the player does; with\n"
    "                               --outline, outline every object and print its path and\n"
    "                               screen rectangle (x y w h, origin bottom left)\n"
    "Keys and transform values come from --app DIR's gameshell.json; without --app, from\n"
    "the app template of the project (made by `new`) that SRC is in, else an error.\n";
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::optional<std::string> appOption;
  // Taken only ahead of the command. An --app with no word after it stays in args and ends as an
  // unknown command.
  if (args.size() >= 2 && args[0] == "--app") {
    appOption = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  // Help that was asked for goes to stdout with code 0; a call without a command is a usage error,
  // so the same text goes to stderr with code 2.
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  // Turned on before the registry is checked, so that the problems logged below reach the console.
  engine::Log::SetConsole(true);
  // A registration that does not fit its function is a programming error: no start with it.
  if (const auto& problems = engine::reflect::Registry::Instance().Problems(); !problems.empty()) {
    for (const std::string& p : problems) engine::Log::Error("registration: " + p);
    return 1;
  }
  std::string cmd = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  // These four run without loading any settings here. Only "app" is handed the --app folder; for
  // the other three the option has no effect.
  if (cmd == "config") return RunConfigCommand(rest);
  if (cmd == "new") return RunNewCommand(rest, std::cout, std::cerr);
  if (cmd == "app") return RunAppCommand(rest, appOption, std::cout, std::cerr);
  if (cmd == "package") return RunPackageCommand(rest, std::cout, std::cerr);
  // Refuses a mistyped command before settings are looked for, so the user sees the usage and not
  // a complaint about a missing app folder. A new command must be added both here and to the calls
  // at the end, where whatever is not matched runs as inspect.
  if (cmd != "hash" && cmd != "transform" && cmd != "build" && cmd != "inspect" &&
      cmd != "preview") {
    std::fprintf(stderr, "gameshell-content: unknown command '%s'\n%s", cmd.c_str(), kUsage);
    return 2;
  }

  // The settings come from --app, or from the project the command's first path is in; never
  // from another app's keys.
  std::filesystem::path from;
  for (const std::string& a : rest)
    if (!a.starts_with("--")) {
      // The first word without two leading dashes counts as the path, so SRC is expected ahead of
      // options that take a value. For "build SRC OUT" it is SRC.
      from = a;
      break;
    }
  // Lets build and preview take the project's root folder: that word is replaced in rest by the
  // project's content folder. A path deeper inside the project is left as it is. The search in
  // rest finds its word because from was copied from there.
  if ((cmd == "build" || cmd == "preview") && !appOption && !from.empty())
    if (auto project = FindProject(from);
        project && *project && std::filesystem::equivalent((*project)->root, from))
      rest[std::find(rest.begin(), rest.end(), from.string()) - rest.begin()] =
          (*project)->content.string();
  const bool keyGiven = std::find(rest.begin(), rest.end(), "--key") != rest.end() ||
                        std::find(rest.begin(), rest.end(), "--value") != rest.end();
  // The operands of hash and transform are names and plain files, not places in a project, so no
  // path is passed for them.
  auto appDir = AppFolderFor(appOption, (cmd == "hash" || cmd == "transform") ? "" : from, cmd);
  // With the key or value on the command line these two can do without an app folder. The settings
  // are then default-constructed, which means that transform works with the default divisors.
  if (!appDir && keyGiven && (cmd == "hash" || cmd == "transform")) {
    LuaFramework::AppSettings none;
    return cmd == "hash" ? RunHashCommand(rest, none) : RunTransformCommand(rest, none);
  }
  if (!appDir) {
    std::fprintf(stderr, "gameshell-content: %s\n", appDir.error().c_str());
    return 1;
  }
  // Settings that fail to load end the run even when --key or --value was given, since an app
  // folder was found.
  auto settings = LuaFramework::AppSettings::Load(*appDir);
  if (!settings) {
    std::fprintf(stderr, "gameshell-content: %s\n", settings.error().c_str());
    return 1;
  }
  LuaFramework::AppSettings::Apply(settings.value());
  if (cmd == "hash") return RunHashCommand(rest, settings.value());
  if (cmd == "transform") return RunTransformCommand(rest, settings.value());
  if (cmd == "build") return RunBuildCommand(rest, settings.value(), std::cout, std::cerr);
  if (cmd == "preview")
    return RunPreviewCommand(rest, *appDir, settings.value(), std::cout, std::cerr);
  return RunInspectCommand(rest, settings.value(), std::cout, std::cerr);
}
