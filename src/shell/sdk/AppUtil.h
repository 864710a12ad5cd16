// AppUtil: the device facts scripts read: model, processor, operating system, screen size
// and the device id. On the desktop they come from the machine itself (DMI, /proc/cpuinfo,
// os-release and uname), read once; the screen size is read live.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class AppUtil {
 public:
  static std::string deviceModel();
  static std::string processorType();
  static std::string operatingSystem();
  static int screenWidth();
  static int screenHeight();
  static int wxScreenWidth() { return screenWidth(); }
  static int wxScreenHeight() { return screenHeight(); }
  // "Na-and", made on the first read (logged then) and kept for the process.
  static std::string deviceId();

  // The readers behind the facts, over the files' text.
  // The DMI product name, trimmed; fallback when it is empty or a vendor's placeholder.
  static std::string ModelOf(std::string_view productName, std::string_view fallback);
  // The processor's name in /proc/cpuinfo ("model name", else "Hardware" or "Processor" as
  // ARM kernels write it); fallback when there is none.
  static std::string ProcessorOf(std::string_view cpuinfo, std::string_view fallback);
  // os-release's PRETTY_NAME (else NAME and VERSION), then the kernel in brackets:
  // "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0)".
  static std::string SystemOf(std::string_view osRelease, std::string_view kernelName,
                              std::string_view kernelRelease);

  static inline std::optional<std::string> _deviceId;
};
