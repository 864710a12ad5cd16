// The player's --ca-file: the devserver's own CA makes its wss endpoint trusted; without it
// the connection is refused as the scripts see it (105).
#include <gtest/gtest.h>

#include <fstream>

#include "TestSupport.h"
#include "devserver/DevServerProcess.h"

namespace {

// Runs inside the player and drives the exchange. On 101 it sends a short and a string, and on 104
// it reads them back in the same order, prints them and quits. Every other code quits at once, so
// a refused connection ends the run without waiting for the 20 seconds to pass.
const char* kScript = R"(
  local NM = LuaFramework.LuaHelper.GetNetManager()
  Network = {}
  function Network.OnSocket(code, buf)
    print('OnSocket ' .. code)
    if code == 101 then
      local b = LuaFramework.ByteBuffer.New()
      b:WriteShort(7)
      b:WriteString('hi')
      NM:SendMessage(b)
    elseif code == 104 then
      print('echo ' .. buf:ReadShort() .. ' ' .. buf:ReadString())
      LuaFramework.Util.Quit()
    else
      LuaFramework.Util.Quit()
    end
  end
  LuaFramework.AppConst.SocketAddress = '127.0.0.1'
  LuaFramework.AppConst.SocketPort = tonumber(os.getenv('GS_TEST_PORT'))
  NM:SendConnect()
)";

TEST(PlayerCaFile, TrustsTheGivenAuthorityForTheGameConnection) {
  gstest::TempDir root, data;
  gstest::DevServerProcess server(root.str());
  std::ofstream(data.path() / "connect.lua") << kScript;
  std::string run = "GS_TEST_PORT=" + std::to_string(server.port()) + " " + GS_PLAYER_EXE +
                    " --headless --seconds 20 --data " + data.str() + " --exec " + data.str() +
                    "/connect.lua";

  // Finding "echo 7 hi" shows that data went both ways, not just that the socket opened.
  auto trusted = gstest::RunShell(run + " --ca-file " + server.caFile());
  EXPECT_EQ(trusted.status, 0) << trusted.output;
  EXPECT_NE(trusted.output.find("OnSocket 101"), std::string::npos) << trusted.output;
  EXPECT_NE(trusted.output.find("echo 7 hi"), std::string::npos) << trusted.output;

  // This is the same command without the CA option. The status is still 0 because the script
  // itself quits on 105.
  auto stranger = gstest::RunShell(run);
  EXPECT_EQ(stranger.status, 0) << stranger.output;
  EXPECT_NE(stranger.output.find("OnSocket 105"), std::string::npos) << stranger.output;
  EXPECT_NE(stranger.output.find("certificate verify failed (unable to get local issuer "
                                 "certificate)"),
            std::string::npos)
      << stranger.output;

  // An unreadable CA file is reported, yet the player carries on: the script still runs and gets
  // 105.
  auto missing = gstest::RunShell(run + " --ca-file " + data.str() + "/none.pem");
  EXPECT_NE(missing.output.find("CA file " + data.str() + "/none.pem cannot be read"),
            std::string::npos)
      << missing.output;
  EXPECT_NE(missing.output.find("OnSocket 105"), std::string::npos) << missing.output;
}

}  // namespace
