-- Reopens the check's session (TARVO_SESSION_DIR), turns Bypass off and gives Amount an automation list in
-- state Play: a step from TARVO_AMOUNT_BEFORE to TARVO_AMOUNT_AFTER at one second (the session's middle),
-- flat on both sides. Saves it as the snapshot "automated".
local dir = assert (os.getenv ("TARVO_SESSION_DIR"), "TARVO_SESSION_DIR is not set")
local before = assert (tonumber (os.getenv ("TARVO_AMOUNT_BEFORE")), "TARVO_AMOUNT_BEFORE is not a number")
local after = assert (tonumber (os.getenv ("TARVO_AMOUNT_AFTER")), "TARVO_AMOUNT_AFTER is not a number")
local drivePort, bypassPort = 9, 10

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")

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

control (bypassPort):set_value (0, PBD.GroupControlDisposition.NoGroup)
local rate = Session:nominal_sample_rate ()
local list = control (drivePort):alist ()
assert (not list:isnil (), "Amount has no automation list")
-- The list keeps its points in musical time (a tick is about 12 samples here): the step's two points lie
-- 10 ms apart so that neither replaces the other, and the list ramps between them.
for _, point in ipairs ({ { 0, before }, { rate * 99 // 100, before }, { rate, after }, { 2 * rate, after } }) do
  list:add (Temporal.timepos_t (point[1]), point[2], false, false)
end
control (drivePort):set_automation_state (ARDOUR.AutoState.Play)
local points = {}
for event in list:events ():iter () do
  points[#points + 1] = string.format ("%d %.6f", event.when:samples (), event.value)
end
print (string.format ("automated: Amount points (sample value) %s; state Play %s", table.concat (points, ", "),
                      tostring (control (drivePort):automation_state () == ARDOUR.AutoState.Play)))

waitForProcessCycles ()
assert (Session:save_state ("automated", false, false, false, false, false) == 0, "snapshot automated was not saved")
close_session ()
