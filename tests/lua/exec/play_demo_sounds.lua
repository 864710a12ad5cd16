-- Plays the demo's click through the sound manager in the real player, then quits; run with
-- --fixed-dt and --audio-out, the test reads the file. The clip is loaded (and played) once,
-- then played again from its cached player at a frame whose time this prints, at half volume
-- with sound effects at half volume, 0.1 s late.
LuaFramework.AppConst.DebugMode = false  -- --exec starts in development mode; use the bundles
local rm = ResourceManager.main
local sound = LuaFramework.LuaHelper.GetSoundManager()
rm:Initialize(function()
  sound:Play("sound/click", 1, 0, false, false)
  coroutine.start(function()
    coroutine.wait(1)
    sound.SoundVolume = 0.5
    print("replay at " .. string.format("%.6f", Time.unscaledTime))
    sound:Play("sound/click", 0.5, 0.1, true, false)
    coroutine.wait(1)
    LuaFramework.Util.Quit()
  end)
end)
