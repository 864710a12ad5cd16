// The content tool's "build" and "inspect" commands: a content source folder built into
// bundle files under hashed names plus the manifest, and a listing of a bundle file.
#pragma once

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime/Result.h"
#include "shell/settings/AppSettings.h"

// The bundles (resolved names) a layout's text refers to, read as the player reads layouts;
// fails with the place of the error on text that is not JSON. file names the text in messages.
engine::Result<std::set<std::string>> LayoutDependencies(std::string_view json,
                                                         const std::string& file);

// build SRC OUT [--warnings-as-errors]: every bundle of SRC (bundles/<path>/ folders and the
// lua/ scripts) into OUT under md5FileName names, plus the manifest "Android". Unchanged files
// are not rewritten. The source is checked first (layouts, scripts, the base bundles, and the
// Resources kit when resources is given); an error, or with --warnings-as-errors any finding,
// stops the build. Returns 0 done, 1 failed (unreadable source, bad content), 2 usage error.
int RunBuildCommand(const std::vector<std::string>& args, const LuaFramework::AppSettings& settings,
                    std::ostream& out, std::ostream& err,
                    const std::filesystem::path* resources = nullptr);

// inspect [--json] FILE: the assets of a bundle (name, kind, size), or for the manifest the
// bundles in order with their dependencies. Returns 0 done, 1 unreadable file, 2 usage.
int RunInspectCommand(const std::vector<std::string>& args,
                      const LuaFramework::AppSettings& settings, std::ostream& out,
                      std::ostream& err);
