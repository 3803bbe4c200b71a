-- Reopens the check's session (TARVO_SESSION_DIR), loads the plug-in's factory preset TARVO_PRESET (its
-- label) through Ardour's own preset mechanism and saves the result as the snapshot "preset".
local dir = assert (os.getenv ("TARVO_SESSION_DIR"), "TARVO_SESSION_DIR is not set")
local label = assert (os.getenv ("TARVO_PRESET"), "TARVO_PRESET is not set")

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")

-- Ardour hands a control's value to the plug-in's port at its next process cycle, and the plug-in's saved
-- state is what it holds then: a save right after a change would save the state from before it.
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
local plugin = proc:to_insert ():plugin (0)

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
