-- Reopens the check's session (TARVO_SESSION_DIR), turns Bypass off and gives Amount an automation list in
-- state Play: a step from TARVO_AMOUNT_BEFORE to TARVO_AMOUNT_AFTER at one second (the session's middle),
-- flat on both sides. Saves it as the snapshot "automated".
local before = assert (tonumber (os.getenv ("TARVO_AMOUNT_BEFORE")), "TARVO_AMOUNT_BEFORE is not a number")
local after = assert (tonumber (os.getenv ("TARVO_AMOUNT_AFTER")), "TARVO_AMOUNT_AFTER is not a number")
dofile (os.getenv ("TARVO_ARDOUR_SCRIPTS") .. "/session-common.lua")
local _, insert = openPlugin ("check")
local function control (port) return controlOf (insert, port) end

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
