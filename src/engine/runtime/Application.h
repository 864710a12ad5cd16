// The running application: its version and folders, frame rate, background running, quit,
// and the pause/resume events that components and listeners receive.
#pragma once

#include <functional>
#include <string>

namespace engine {

enum class RuntimePlatform { LinuxPlayer, Android, IPhonePlayer, WindowsPlayer, OSXPlayer };

enum class NetworkReachability {
  NotReachable,
  ReachableViaCarrierDataNetwork,
  ReachableViaLocalAreaNetwork
};

class Application {
 public:
  static const std::string& version() { return version_; }
  static void SetVersion(std::string v) { version_ = std::move(v); }
  static const std::string& productName() { return productName_; }
  static void SetProductName(std::string v) { productName_ = std::move(v); }

  // The application folder (--app); built-in resources live in its Resources/.
  static const std::string& dataPath() { return dataPath_; }
  static void SetDataPath(std::string p) { dataPath_ = std::move(p); }
  // The packaged content: dataPath + "/StreamingAssets".
  static std::string streamingAssetsPath() { return dataPath_ + "/StreamingAssets"; }
  // The writable folder that survives restarts (--data).
  static const std::string& persistentDataPath() { return persistentDataPath_; }
  static void SetPersistentDataPath(std::string p) { persistentDataPath_ = std::move(p); }
  static std::string temporaryCachePath();

  static RuntimePlatform platform() { return platform_; }
  static void SetPlatform(RuntimePlatform p) { platform_ = p; }
  // This player keeps its content the way phones do (see the data folder rules).
  static bool isMobilePlatform() { return true; }
  static bool isEditor() { return false; }

  static NetworkReachability internetReachability() { return reachability_; }
  static void SetInternetReachability(NetworkReachability r) { reachability_ = r; }

  // -1: the player's default pacing (60 frames per second); otherwise frames per second.
  static int targetFrameRate() { return targetFrameRate_; }
  static void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
  static bool runInBackground() { return runInBackground_; }
  static void SetRunInBackground(bool on) { runInBackground_ = on; }

  // Ends the frame loop after the current frame; components get OnApplicationQuit.
  static void Quit();
  static bool IsQuitting() { return quitRequested_; }
  static bool isPlaying() { return !quitRequested_; }

  // Hands an address to the desktop's opener (xdg-open, started directly with the address
  // as its one argument: no shell ever reads it). Tests replace the opener.
  static void OpenURL(const std::string& url) { UrlOpener()(url); }
  static std::function<void(const std::string& url)>& UrlOpener();

  // Raised by the window backend (or tests): pause on losing the foreground, resume on
  // getting it back. Components get OnApplicationPause; listeners are called after them.
  static void SetPaused(bool paused);
  static bool isPaused() { return paused_; }
  static int AddPauseListener(std::function<void(bool)> fn);

  static void Reset();  // tests

 private:
  static inline std::string version_ = "1.0.0";
  static inline std::string productName_ = "gameshell";
  static inline std::string dataPath_ = ".";
  static inline std::string persistentDataPath_ = ".";
  static inline RuntimePlatform platform_ = RuntimePlatform::LinuxPlayer;
  static inline NetworkReachability reachability_ =
      NetworkReachability::ReachableViaLocalAreaNetwork;
  static inline int targetFrameRate_ = -1;
  static inline bool runInBackground_ = false;
  static inline bool quitRequested_ = false;
  static inline bool paused_ = false;
};

}  // namespace engine
