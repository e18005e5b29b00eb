-- Drives one step of the real-host check in Ardour's headless Lua tool.
-- RQ58_STEP chooses the step:
--   create  a session with, per plug-in format, four MIDI tracks holding RQ58
--   play    (after the driver added MIDI regions) a program picked from the
--           host's preset list plus two edits, the host's reset, exports
--   reopen  the session again: the values the host reads, exports
-- Every finding is printed as one line starting with "RQ58 ", which the
-- analysis reads; everything else Ardour prints is left as it is.

local step = os.getenv ("RQ58_STEP")
local session_dir = os.getenv ("RQ58_SESSION_DIR")
local export_dir = os.getenv ("RQ58_EXPORT_DIR")
local formats = {}
for f in string.gmatch (os.getenv ("RQ58_FORMATS") or "lv2 vst3", "%S+") do formats[#formats + 1] = f end

local rate = 48000
local roles = { "notes", "acid", "program", "reset" }

local function report (...)
	local parts = { "RQ58" }
	for _, v in ipairs ({ ... }) do parts[#parts + 1] = tostring (v) end
	print (table.concat (parts, " "))
end

local function fail (message)
	report ("ERROR", message)
	os.exit (2)
end

local function start_engine ()
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	if not backend then fail ("no dummy backend") end
	backend:set_device_name ("Silence")
	backend:set_sample_rate (rate)
	backend:set_buffer_size (256)
	if AudioEngine:start (false) ~= 0 then fail ("the engine did not start") end
end

local function plugin_info (format)
	local wanted = format == "lv2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
	for p in ARDOUR.LuaAPI.list_plugins ():iter () do
		if p.name == "RQ58" and p.type == wanted then return p end
	end
	return nil
end

-- Lets the engine run a few cycles, so that what the plug-in reports after a
-- change has reached the host.
local function settle ()
	for _ = 1, 8 do ARDOUR.LuaAPI.wait_for_process_callback (1, 1000) end
	ARDOUR.LuaAPI.usleep (200000)
end

local function insert_of (route)
	local proc = route:nth_plugin (0)
	if proc:isnil () then return nil, nil end
	return proc, proc:to_insert ():plugin (0)
end

local function control_of (proc, i)
	return proc:to_insert ():to_automatable ():automation_control (
		Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, i), false)
end

-- Every input parameter as the host reads it: its control's value (what the
-- generic editor and automation lanes show), the value the host reads from
-- the plug-in, the range and the name.
local function report_values (tag, route)
	local proc, plugin = insert_of (route)
	if not plugin then report ("VALUES", tag, "none") return end
	local n = 0
	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_input (i) and plugin:parameter_is_control (i) then
			local _, t = plugin:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
			local d = t[2]
			local control = control_of (proc, i)
			local shown = control:isnil () and 0 / 0 or control:get_value ()
			local read = ARDOUR.LuaAPI.get_processor_param (proc, n, true)
			report ("VALUE", tag, string.format ("%.6f %.6f %.6f %.6f", shown, read, d.lower, d.upper),
				plugin:parameter_label (i))
			n = n + 1
		end
	end
end

local function parameter_index (plugin, label)
	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_input (i) and plugin:parameter_label (i) == label then return i end
	end
	fail ("no parameter labelled " .. label)
end

-- Sets a parameter through its automation control, as a fader in the mixer does.
local function set_parameter (proc, plugin, label, value)
	local i = parameter_index (plugin, label)
	local control = control_of (proc, i)
	if control:isnil () then fail ("no control for " .. label) end
	control:set_value (value, PBD.GroupControlDisposition.NoGroup)
end

local function load_preset (plugin, label)
	local preset = plugin:preset_by_label (label)
	if not preset or not preset.valid then fail ("the host lists no preset " .. label) end
	if not plugin:load_preset (preset) then fail ("the host could not load " .. label) end
end

local function route_named (name)
	local route = Session:route_by_name (name)
	if route:isnil () then fail ("no track " .. name) end
	return route
end

-- Each track plays to the master bus alone while its own export runs.
local function export_track (name, tag, seconds)
	local master = Session:master_out ()
	for r in Session:get_tracks ():iter () do r:output ():disconnect_all (nil) end
	local route = route_named (name)
	for i = 0, 1 do
		route:output ():nth (i):connect (master:input ():nth (i):name ())
	end
	local folder = export_dir .. "/" .. tag
	os.execute ("mkdir -p '" .. folder .. "'")
	local exporter = Session:simple_export ()
	if not exporter:set_preset ("6a0c1b5e-58aa-4d21-9e0f-5a58e0c0de02") then fail ("no export preset") end
	exporter:set_name (tag)
	exporter:set_folder (folder)
	exporter:set_range (0, seconds * rate)
	if not exporter:run_export () then fail ("the export of " .. name .. " failed") end
	report ("EXPORT", tag, folder)
end

local function save_and_close ()
	Session:save_state ("", false, false, false, false, false)
	close_session ()
end

start_engine ()

if step == "create" then
	if not create_session (session_dir, "rq58", rate) then fail ("could not create the session") end
	for _, format in ipairs (formats) do
		local info = plugin_info (format)
		if not info then fail ("Ardour does not list RQ58 as " .. format) end
		report ("LISTED", format, info.unique_id)
		for _, role in ipairs (roles) do
			local tracks = Session:new_midi_track (
				ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
				false, info, nil, nil, 1, format .. "-" .. role, ARDOUR.PresentationInfo.max_order,
				ARDOUR.TrackMode.Normal, true)
			if tracks:size () ~= 1 then fail ("could not add a track with RQ58 as " .. format) end
		end
		settle ()
		report_values (format .. "-load", route_named (format .. "-notes"))
		local _, acid = insert_of (route_named (format .. "-acid"))
		load_preset (acid, "Acid Line")
		settle ()
		report_values (format .. "-acid", route_named (format .. "-acid"))
	end
	save_and_close ()

elseif step == "play" then
	if not load_session (session_dir, "rq58") then fail ("could not open the session") end
	settle ()
	for _, format in ipairs (formats) do
		report_values (format .. "-reload-acid", route_named (format .. "-acid"))

		-- A program picked in the host's preset box, then two edits.
		local proc, plugin = insert_of (route_named (format .. "-program"))
		load_preset (plugin, "Poly Keys")
		settle ()
		report_values (format .. "-polykeys", route_named (format .. "-program"))
		set_parameter (proc, plugin, "VCF Res", 0.8)
		set_parameter (proc, plugin, "Env Release", 0.9)
		settle ()
		report_values (format .. "-edited", route_named (format .. "-program"))

		-- The host's reset, after an edit that changes the level.
		proc, plugin = insert_of (route_named (format .. "-reset"))
		set_parameter (proc, plugin, "Volume", 0.2)
		settle ()
		ARDOUR.LuaAPI.reset_processor_to_default (proc)
		settle ()
		report_values (format .. "-reset", route_named (format .. "-reset"))
	end
	for _, format in ipairs (formats) do
		export_track (format .. "-notes", format .. "-notes", 5)
		export_track (format .. "-acid", format .. "-acid", 4)
		export_track (format .. "-program", format .. "-program-before", 5)
		export_track (format .. "-reset", format .. "-reset", 5)
	end
	for _, format in ipairs (formats) do
		report_values (format .. "-edited-later", route_named (format .. "-program"))
	end
	save_and_close ()

elseif step == "reopen" then
	if not load_session (session_dir, "rq58") then fail ("could not open the session") end
	settle ()
	for _, format in ipairs (formats) do
		report_values (format .. "-reopened", route_named (format .. "-program"))
		export_track (format .. "-program", format .. "-program-after", 5)
	end
	close_session ()

elseif step == "cycle" then
	-- Only opens and closes the session, for the repeated-reopening check.
	if not load_session (session_dir, "rq58") then fail ("could not open the session") end
	settle ()
	close_session ()
	report ("CYCLE done")
else
	fail ("unknown step " .. tostring (step))
end
