-- Reopens the check's session (TARVO_SESSION_DIR) and prints the values Ardour shows for the plug-in's
-- controls, one "shown:" line; then saves two more snapshots for rendering: "dry" with the plug-in
-- deactivated and "wet" with its Bypass off. The session's own snapshot is left as it was saved.
local dir = assert (os.getenv ("TARVO_SESSION_DIR"), "TARVO_SESSION_DIR is not set")
local drivePort, bypassPort, typePort = 9, 10, 11

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")

-- Ardour hands a control's value to the plug-in's port at its next process cycle, and the plug-in's saved
-- state is what it holds then: a save right after setting a control would save the state from before it.
local function waitForProcessCycles ()
  local start, deadline = AudioEngine:processed_samples (), os.time () + 10
  while AudioEngine:processed_samples () < start + 8192 do
    assert (os.time () < deadline, "the engine processes nothing")
    os.execute ("sleep 0.01")
  end
end
assert (load_session (dir, "check"), "the session could not be loaded")
local route = Session:route_by_name ("Track 2")
assert (not route:isnil (), "no second track")
local proc = route:nth_plugin (1)
assert (not proc:isnil (), "no plug-in after the generator")
local insert = proc:to_insert ()
local function control (port)
  local c = insert:to_automatable ():automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, port), false)
  assert (not c:isnil (), "no control for port " .. port)
  return c
end

local typeValue = control (typePort):get_value ()
local typeName = "?"
local _, pd = insert:plugin (0):get_parameter_descriptor (typePort, ARDOUR.ParameterDescriptor ())
for name, value in pairs (ARDOUR.LuaAPI.desc_scale_points (pd[2])) do
  if math.abs (value - typeValue) < 1e-6 then typeName = name end
end
print (string.format ("shown: Amount %.6f Type %s Bypass %d", control (drivePort):get_value (), typeName,
                      control (bypassPort):get_value ()))

proc:deactivate ()
waitForProcessCycles ()
assert (Session:save_state ("dry", false, false, false, false, false) == 0, "snapshot dry was not saved")
proc:activate ()
control (bypassPort):set_value (0, PBD.GroupControlDisposition.NoGroup)
waitForProcessCycles ()
assert (Session:save_state ("wet", false, false, false, false, false) == 0, "snapshot wet was not saved")
close_session ()
