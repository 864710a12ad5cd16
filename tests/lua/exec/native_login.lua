-- Run by `gameshell --exec` with a native bridge that answers logins: the game asks for one,
-- prints the answer and quits.
local sdk = GameObject.New("SDK"):AddComponent("AppSDK")
assert(AppSDK.sdk == sdk)
sdk.sdkCallBack = function(name, data)
  print("native answer: " .. name .. " " .. data .. " ready=" .. tostring(AppSDK.receivedSDKInitComplete))
  LuaFramework.Util.Quit()
end
AppSDK.sdk:CallSDK("Login", "alice")
print("login asked")
