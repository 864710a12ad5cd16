// The device output through SDL: SDL's dummy driver runs a real device thread that pulls mixed
// frames out of the ring while the main thread mixes into it; a driver that is not there is a
// failure with its reason, which the player turns into a warning.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "TestSupport.h"
#include "engine/audio/Mixer.h"

namespace {

class AudioDeviceTest : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }
};

TEST_F(AudioDeviceTest, TheDeviceThreadPullsWhileTheMixerWrites) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto device = engine::audio::OpenDeviceOutput();
  ASSERT_TRUE(device) << device.error();
  EXPECT_GT(engine::audio::DeviceBufferFrames(), 0);
  std::vector<int16_t> block(2 * 480, 1000);
  // 0.4 s of 10 ms blocks at about real time, so the device thread reads while this writes.
  for (int i = 0; i < 40; ++i) {
    (*device)->Write(block.data(), 480);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE((*device)->Close());
  EXPECT_TRUE((*device)->Close());  // once closed, closing again is nothing
}

TEST_F(AudioDeviceTest, NoDeviceIsAFailureThatSaysWhy) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  auto device = engine::audio::OpenDeviceOutput();
  ASSERT_FALSE(device);
  EXPECT_NE(device.error().find("no audio"), std::string::npos) << device.error();
}

}  // namespace
