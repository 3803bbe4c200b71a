-- What the check's Lua scripts share: the plug-in's port numbers, the dummy backend, the wait for the
-- engine, and finding the plug-in and its controls in the session. Loaded first by each script with
-- dofile (TARVO_ARDOUR_SCRIPTS names this folder).
sessionDir = assert (os.getenv ("TARVO_SESSION_DIR"), "TARVO_SESSION_DIR is not set")
drivePort, bypassPort, typePort = 9, 10, 11   -- lv2:index of drive, bypass, type

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")

-- Ardour hands a control's value to the plug-in's port at its next process cycle, and the plug-in's saved
-- state is what it holds then: a save right after a change would save the state from before it.
function waitForProcessCycles ()
  local start, deadline = AudioEngine:processed_samples (), os.time () + 10
  while AudioEngine:processed_samples () < start + 8192 do
    assert (os.time () < deadline, "the engine processes nothing")
    os.execute ("sleep 0.01")
  end
end

-- Opens a snapshot of the session; returns the plug-in's processor on the second track (after the
-- generator) and its insert.
function openPlugin (snapshot)
  assert (load_session (sessionDir, snapshot), "the snapshot " .. snapshot .. " could not be loaded")
  local route = Session:route_by_name ("Track 2")
  assert (not route:isnil (), "no second track")
  local proc = route:nth_plugin (1)
  assert (not proc:isnil (), "no plug-in after the generator")
  return proc, proc:to_insert ()
end

-- The control Ardour shows for one of the plug-in's ports.
function controlOf (insert, port)
  local c = insert:to_automatable ():automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, port), false)
  assert (not c:isnil (), "no control for port " .. port)
  return c
end

-- Type's scale points as Ardour lists them: name -> value.
function typeScalePoints (insert)
  local _, pd = insert:plugin (0):get_parameter_descriptor (typePort, ARDOUR.ParameterDescriptor ())
  return ARDOUR.LuaAPI.desc_scale_points (pd[2])
end

-- The name of the scale point at a Type value, "?" for none.
function typeNameOf (insert, value)
  for name, pointValue in pairs (typeScalePoints (insert)) do
    if math.abs (pointValue - value) < 1e-6 then return name end
  end
  return "?"
end
