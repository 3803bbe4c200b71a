-- Reopens the check's session (TARVO_SESSION_DIR) and prints the values Ardour shows for the plug-in's
-- controls, one "shown:" line; then saves two more snapshots for rendering: "dry" with the plug-in
-- deactivated and "wet" with its Bypass off. The session's own snapshot is left as it was saved.
dofile (os.getenv ("TARVO_ARDOUR_SCRIPTS") .. "/session-common.lua")
local proc, insert = openPlugin ("check")
local function control (port) return controlOf (insert, port) end

local typeValue = control (typePort):get_value ()
local typeName = typeNameOf (insert, typeValue)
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
