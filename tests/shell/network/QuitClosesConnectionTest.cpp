// Quitting ends the game connection with a close frame: the server sees the client close
// (code 1000), not a dropped socket.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "TestSupport.h"
#include "devserver/DevServerProcess.h"

namespace {

// The script quits from inside its first socket callback, so the close has to go out while the
// player is already shutting down.
TEST(QuitClosesConnection, UtilQuitSendsTheCloseFrame) {
  gstest::TempDir root, data;
  gstest::DevServerProcess server(root.str());
  std::ofstream(data.path() / "quit.lua") << R"(
    local NM = LuaFramework.LuaHelper.GetNetManager()
    Network = {}
    function Network.OnSocket(code, buf)
      print('OnSocket ' .. code)
      LuaFramework.Util.Quit()
    end
    LuaFramework.AppConst.SocketAddress = '127.0.0.1'
    LuaFramework.AppConst.SocketPort = tonumber(os.getenv('GS_TEST_PORT'))
    NM:SendConnect()
  )";
  auto run =
      gstest::RunShell("GS_TEST_PORT=" + std::to_string(server.port()) + " " + GS_PLAYER_EXE +
                       " --headless --seconds 20 --data " + data.str() + " --ca-file " +
                       server.caFile() + " --exec " + data.str() + "/quit.lua");
  EXPECT_EQ(run.status, 0) << run.output;
  // Without an opened connection the checks on the server's log would mean nothing, so the test
  // stops here.
  ASSERT_NE(run.output.find("OnSocket 101"), std::string::npos) << run.output;
  // The server's log can lag behind the player's exit, hence the wait. It also has to come before
  // the next check, which would pass trivially on a log that is not written yet.
  EXPECT_TRUE(server.WaitFor(" closed: 1000", std::chrono::seconds(10))) << server.Output();
  EXPECT_EQ(server.Output().find(" dropped: "), std::string::npos) << server.Output();
}

}  // namespace
