/*
 * Reports facts about the device, taken from Linux system files, uname and the engine's screen.
 * ModelOf, ProcessorOf and SystemOf work only on the text they are given, while the property
 * functions read the files and pass the text in. Model, processor and system are worked out on the
 * first call and kept in function statics, so later changes to the files go unnoticed; the screen
 * size is asked for on each call.
 */
#include "shell/sdk/AppUtil.h"

#include <sys/utsname.h>

#include <fstream>
#include <sstream>

#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Screen.h"

namespace {
// Kernel files report no size (/proc) or a page (/sys): read them as streams, bounded.
std::string ReadSmallFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives the same empty text as an empty one, which leads the
  // callers to their fallbacks.
  if (!in) return {};
  std::string text(64 * 1024, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  // A file shorter than the buffer puts the stream in a failed state, so the byte count, not the
  // stream state, tells how much arrived. Anything past 64 KiB is dropped.
  text.resize(size_t(in.gcount()));
  return text;
}

std::string_view Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  // Blank text leaves here, before the missing position could be used in the length below.
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The value of "key<spaces>: value" (cpuinfo) or key=value (os-release, quotes removed).
std::string ValueOf(std::string_view text, std::string_view key, char sep) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A last line without a line break still counts; pos then passes the end of the text and the
    // loop stops.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    size_t cut = line.find(sep);
    // The whole trimmed key must match, so "NAME" does not pick up a "PRETTY_NAME=" line, while
    // the tab in "model name\t: X" does no harm. The first matching line wins, even with an empty
    // value.
    if (cut == std::string_view::npos || Trim(line.substr(0, cut)) != key) continue;
    std::string_view v = Trim(line.substr(cut + 1));
    // The length check keeps a value that is one lone quote from being taken as a pair.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    return std::string(v);
  }
  return {};
}

const utsname& Uname() {
  static const utsname u = [] {
    // The struct starts zeroed, so if uname fails its fields read as empty strings.
    utsname n{};
    uname(&n);
    return n;
  }();
  return u;
}
}  // namespace

std::string AppUtil::ModelOf(std::string_view productName, std::string_view fallback) {
  std::string_view name = Trim(productName);
  // Firmware often carries such filler in place of a product name. The comparison is exact and
  // case-sensitive, and a match counts as no name, so the fallback is used.
  for (std::string_view placeholder :
       {"To be filled by O.E.M.", "System Product Name", "Default string", "None"})
    if (name == placeholder) name = {};
  return std::string(name.empty() ? fallback : name);
}

std::string AppUtil::ProcessorOf(std::string_view cpuinfo, std::string_view fallback) {
  // The keys differ between processor architectures and are tried in order of preference, not in
  // file order: the whole text is searched for "model name" before "Hardware" is considered. An
  // empty value moves on to the next key.
  for (const char* key : {"model name", "Hardware", "Processor", "cpu model"})
    if (std::string v = ValueOf(cpuinfo, key, ':'); !v.empty()) return v;
  return std::string(fallback);
}

std::string AppUtil::SystemOf(std::string_view osRelease, std::string_view kernelName,
                              std::string_view kernelRelease) {
  std::string name = ValueOf(osRelease, "PRETTY_NAME", '=');
  // NAME and VERSION are joined only when PRETTY_NAME gives nothing. With NAME=Foo, VERSION=2 and
  // the kernel "Linux" "6.1", the result is "Foo 2 (Linux 6.1)".
  if (name.empty()) {
    name = ValueOf(osRelease, "NAME", '=');
    std::string version = ValueOf(osRelease, "VERSION", '=');
    if (!version.empty()) name += (name.empty() ? "" : " ") + version;
  }
  std::string kernel(kernelName);
  if (!kernelRelease.empty()) kernel += (kernel.empty() ? "" : " ") + std::string(kernelRelease);
  // Brackets appear only when both parts exist; otherwise the part that is there stands alone.
  if (name.empty()) return kernel;
  return kernel.empty() ? name : name + " (" + kernel + ")";
}

std::string AppUtil::deviceModel() {
  static const std::string model = [] {
    std::string product = ReadSmallFile("/sys/class/dmi/id/product_name");
    // Without a usable product name, a machine reported as "x86_64" becomes "x86_64 desktop".
    return ModelOf(product, std::string(Uname().machine) + " desktop");
  }();
  return model;
}

std::string AppUtil::processorType() {
  static const std::string cpu = ProcessorOf(ReadSmallFile("/proc/cpuinfo"), Uname().machine);
  return cpu;
}

std::string AppUtil::operatingSystem() {
  static const std::string os = [] {
    std::string release = ReadSmallFile("/etc/os-release");
    // The second path is the standard place for the same data when the copy under /etc is absent.
    if (release.empty()) release = ReadSmallFile("/usr/lib/os-release");
    return SystemOf(release, Uname().sysname, Uname().release);
  }();
  return os;
}

int AppUtil::screenWidth() { return engine::Screen::width(); }
int AppUtil::screenHeight() { return engine::Screen::height(); }

std::string AppUtil::deviceId() {
  if (!_deviceId) {
    _deviceId = "Na-" + std::string("and");
    engine::Log::Info("[deviceId] " + *_deviceId);
  }
  return *_deviceId;
}

GS_REGISTRATION {
  engine::reflect::ClassBuilder<AppUtil>("AppUtil")
      .Doc("Facts of the device the game runs on")
      .StaticProperty("deviceModel", [] { return AppUtil::deviceModel(); })
      .Doc("The machine's model (its DMI product name where it has one)")
      .StaticProperty("processorType", [] { return AppUtil::processorType(); })
      .Doc("The processor's name")
      .StaticProperty("operatingSystem", [] { return AppUtil::operatingSystem(); })
      .Doc("The operating system's name and version, with the kernel's")
      .StaticProperty("screenWidth", [] { return AppUtil::screenWidth(); })
      .Doc("The screen's width in pixels")
      .StaticProperty("screenHeight", [] { return AppUtil::screenHeight(); })
      .Doc("The screen's height in pixels")
      .StaticProperty("wxScreenWidth", [] { return AppUtil::wxScreenWidth(); })
      .Doc("The screen's width in pixels (as screenWidth)")
      .StaticProperty("wxScreenHeight", [] { return AppUtil::wxScreenHeight(); })
      .Doc("The screen's height in pixels (as screenHeight)")
      .StaticProperty("deviceId", [] { return AppUtil::deviceId(); })
      .Doc("The device id, \"Na-and\"; logged as \"[deviceId] Na-and\" on the first read");
}
