-- Creates the check's session (ardour7-lua, "None (Dummy)" backend): two stereo tracks, the second with a
-- sine generator and the plug-in after it, Amount 0.7, Type Sinner and Bypass on set through Ardour's own
-- controls; then saves it. TARVO_SESSION_DIR names the folder. (Ardour 7.3's Lua bindings cannot add a
-- location: the calling script gives the saved session its range.)
local uri = "https://morvish-audio.example.com/plugins/tarvo-x"
dofile (os.getenv ("TARVO_ARDOUR_SCRIPTS") .. "/session-common.lua")
assert (create_session (sessionDir, "check", 48000), "the session could not be created")
Session:new_audio_track (2, 2, nil, 2, "Track", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local route = Session:route_by_name ("Track 2")
assert (not route:isnil (), "no second track")

local generator = ARDOUR.LuaAPI.new_luaproc (Session, "SinGen")
assert (not generator:isnil (), "no SinGen")
route:add_processor_by_index (generator, 0, nil, true)
local proc = ARDOUR.LuaAPI.new_plugin (Session, uri, ARDOUR.PluginType.LV2, "")
assert (not proc:isnil (), "Ardour does not find the plug-in " .. uri)
route:add_processor_by_index (proc, 1, nil, true)

local insert = proc:to_insert ()
for port, label in pairs ({ [drivePort] = "Amount", [bypassPort] = "Bypass", [typePort] = "Type" }) do
  assert (insert:plugin (0):parameter_label (port) == label, "port " .. port .. " is not " .. label)
end
local function control (port) return controlOf (insert, port) end

-- Type Sinner: the value of the scale point Ardour lists under that name.
local sinner = typeScalePoints (insert)["Sinner"]
assert (sinner, "Type has no scale point Sinner")

control (drivePort):set_value (0.7, PBD.GroupControlDisposition.NoGroup)
control (typePort):set_value (sinner, PBD.GroupControlDisposition.NoGroup)
control (bypassPort):set_value (1, PBD.GroupControlDisposition.NoGroup)
print (string.format ("set: Amount %.6f, Type %.6f (Sinner), Bypass %d", control (drivePort):get_value (),
                      control (typePort):get_value (), control (bypassPort):get_value ()))

waitForProcessCycles ()
assert (Session:save_state ("", false, false, false, false, false) == 0, "the session was not saved")
close_session ()
