// Shared fixtures: a fresh engine with a fixed clock, and temporary folders.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/object/World.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/PlayerPrefs.h"
#include "engine/runtime/Resources.h"
#include "engine/runtime/Screen.h"

namespace gstest {

// A folder under the system temp folder, removed with its contents on destruction.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "gameshell-test-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Every engine test starts from an empty world, frame 0, a fixed 1/60 s clock and a
// persistent folder of its own.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::SetConsole(false);
    engine::World::Get().Reset();
    engine::FrameLoop::Reset();
    engine::FrameLoop::SetClock(std::make_unique<engine::FixedClock>(1.0 / 60));
    engine::Application::Reset();
    engine::Application::SetPersistentDataPath(data_.str());
    engine::PlayerPrefs::Reset();
    engine::Screen::Reset();
  }
  void TearDown() override {
    engine::World::Get().Reset();
    engine::FrameLoop::Reset();
    engine::Application::Reset();
    engine::PlayerPrefs::Reset();
    engine::Resources::SetFolder("");
    engine::Log::SetConsole(true);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::FrameLoop::Step();
  }
  TempDir data_;
};

}  // namespace gstest
