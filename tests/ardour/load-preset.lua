-- Reopens the check's session (TARVO_SESSION_DIR), loads the plug-in's factory preset TARVO_PRESET (its
-- label) through Ardour's own preset mechanism and saves the result as the snapshot "preset".
local label = assert (os.getenv ("TARVO_PRESET"), "TARVO_PRESET is not set")
dofile (os.getenv ("TARVO_ARDOUR_SCRIPTS") .. "/session-common.lua")
local _, insert = openPlugin ("check")
local plugin = insert:plugin (0)

-- The presets Ardour lists for the plug-in (what its preset menu offers).
local labels = {}
for record in plugin:get_info ():get_presets (false):iter () do labels[#labels + 1] = record.label end
print ("Ardour lists presets: " .. table.concat (labels, ", "))

local preset = plugin:preset_by_label (label)
assert (preset, "Ardour lists no preset " .. label .. " for the plug-in")
assert (plugin:load_preset (preset), "Ardour could not load the preset " .. label)
print (string.format ("loaded preset: %s <%s>", preset.label, preset.uri))

waitForProcessCycles ()
assert (Session:save_state ("preset", false, false, false, false, false) == 0, "snapshot preset was not saved")
close_session ()
