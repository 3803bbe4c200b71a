-- Opens a snapshot (TARVO_SNAPSHOT) of the check's session (TARVO_SESSION_DIR) and prints what Ardour shows
-- for the plug-in: its controls ("shown:" line) and, when Amount plays an automation list, the list's
-- state and the value Ardour gives the plug-in's port while the transport rolls, read at half a second
-- and at one and a half ("playing:" lines; the dummy backend rolls in real time). Saves nothing.
local snapshot = assert (os.getenv ("TARVO_SNAPSHOT"), "TARVO_SNAPSHOT is not set")
dofile (os.getenv ("TARVO_ARDOUR_SCRIPTS") .. "/session-common.lua")
local _, insert = openPlugin (snapshot)
local function control (port) return controlOf (insert, port) end

local typeValue = control (typePort):get_value ()
local typeName = typeNameOf (insert, typeValue)
print (string.format ("shown: Amount %.6f Type %.6f (%s) Bypass %d", control (drivePort):get_value (), typeValue,
                      typeName, control (bypassPort):get_value ()))

local amount = control (drivePort)
if amount:automation_state () ~= ARDOUR.AutoState.Play then
  close_session ()
  return
end
local rate = Session:nominal_sample_rate ()
-- Lua reads a port's value by its place among the plug-in's parameters.
local driveParameter = 0
while insert:plugin (0):nth_parameter (driveParameter, false) ~= drivePort do
  driveParameter = driveParameter + 1
  assert (driveParameter < insert:plugin (0):parameter_count (), "Amount is no parameter of the plug-in")
end
print (string.format ("playing: Amount automation state Play, %d points", amount:alist ():size ()))

-- Waits (under a deadline) until the transport has passed a position, then reads the port's value there.
local function valueAfter (seconds)
  local deadline = os.time () + 10
  while Session:transport_sample () < seconds * rate do
    assert (os.time () < deadline, "the transport does not reach " .. seconds .. " s")
    os.execute ("sleep 0.01")
  end
  local at = Session:transport_sample ()
  return ARDOUR.LuaAPI.get_plugin_insert_param (insert, driveParameter, false), amount:get_value (), at / rate
end
Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
local deadline = os.time () + 10
while Session:transport_sample () ~= 0 or Session:transport_rolling () do
  assert (os.time () < deadline, "the transport does not stop at 0")
  os.execute ("sleep 0.01")
end
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
for _, seconds in ipairs ({ 0.5, 1.5 }) do
  local port, shown, at = valueAfter (seconds)
  print (string.format ("playing: at %.2f s the port has Amount %.6f, the control shows %.6f", at, port, shown))
end
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
close_session ()
