-- Drives one step of the real-host check in Ardour's headless Lua tool.
-- RQ58_STEP chooses the step:
--   create  a session with, per plug-in format, five MIDI tracks holding RQ58
--   play    (after the driver added MIDI regions) a program picked from the
--           host's preset list plus two edits and its export, the host's reset
--   export  one track's export (RQ58_EXPORT="track tag seconds")
--   reopen  the session again: the values the host reads, exports
--   loop    (on a copy whose driver added a loop of the first beats) the acid
--           tracks at 140 BPM round the loop in real time, the notes each
--           plug-in sends kept by the "RQ58 MIDI Log" processor after it
--   mpe     a session of one track per format, "FORMAT-mpe", its RQ58 set
--           for an MPE lower zone, eight voices, no drift and no envelope
--           on the cutoff (for the MPE check alone)
-- Every finding is printed as one line starting with "RQ58 ", which the
-- analysis reads; everything else Ardour prints is left as it is.

local step = os.getenv ("RQ58_STEP")
local session_dir = os.getenv ("RQ58_SESSION_DIR")
local export_dir = os.getenv ("RQ58_EXPORT_DIR")
local formats = {}
for f in string.gmatch (os.getenv ("RQ58_FORMATS") or "lv2 vst3", "%S+") do formats[#formats + 1] = f end

local rate = 48000
local roles = { "notes", "chord", "acid", "program", "reset" }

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

-- "control" stands for Ardour's own synthesizer, for telling the host's
-- faults from ours.
local function plugin_info (format)
	if format == "control" then
		return ARDOUR.LuaAPI.new_plugin_info ("https://community.ardour.org/node/7596", ARDOUR.PluginType.LV2)
	end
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

local property_prefix = "property-urn:haldenworks:rq58:"

-- The plug-in's parameters as the host holds them: automation controls, one
-- per parameter (LV2 patch properties or VST3 parameters). Each comes with
-- the name the line reports: the LV2 property's id, or the VST3 parameter's
-- label, which the analysis maps to the same id.
local function each_control (proc)
	local automatable = proc:to_insert ():to_automatable ()
	local list = {}
	for p in automatable:all_automatable_params ():iter () do
		local control = automatable:automation_control (p, false)
		if not control:isnil () then
			local name = control:name ()
			if name:sub (1, #property_prefix) == property_prefix then
				list[#list + 1] = { name = name:sub (#property_prefix + 1), control = control, param = p, property = true }
			elseif p:type () == ARDOUR.AutomationType.PluginAutomation and name ~= "hidden" then
				list[#list + 1] = { name = name, control = control, param = p, property = false }
			end
		end
	end
	return list
end

-- Every parameter as the host reads it: its control's value (what the
-- generic editor and automation lanes show) and, for a plug-in parameter,
-- the value the host reads back from the plug-in (nan for LV2 properties).
local function report_values (tag, route)
	local proc = insert_of (route)
	if not proc then report ("VALUES", tag, "none") return end
	for _, c in ipairs (each_control (proc)) do
		local read = 0 / 0
		if not c.property then
			read = ARDOUR.LuaAPI.get_processor_param (proc, c.param:id (), true)
		end
		report ("VALUE", tag, string.format ("%.6f %.6f", c.control:get_value (), read), c.name)
	end
end

-- Sets a parameter through its control, as a fader in the host's generic
-- editor does; `id` names the LV2 property, `label` the VST3 parameter.
local function set_parameter (proc, id, label, value)
	for _, c in ipairs (each_control (proc)) do
		if c.name == id or c.name == label then
			c.control:set_value (value, PBD.GroupControlDisposition.NoGroup)
			return
		end
	end
	fail ("no control for " .. label)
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
	-- A new exporter for each export: one used again writes empty files.
	local exporter = Session:simple_export ()
	if not exporter:set_preset ("6a0c1b5e-58aa-4d21-9e0f-5a58e0c0de02") then fail ("no export preset") end
	exporter:set_name (tag)
	exporter:set_folder (folder)
	exporter:set_range (0, seconds * rate)
	if not exporter:run_export () then fail ("the export of " .. name .. " failed") end
	-- Ardour 7.3's run_export returns while the engine's thread may still be
	-- tearing the export graph down; touching the session before it is done
	-- corrupts the heap now and then, with Ardour's own synth as well.
	for _ = 1, 10 do ARDOUR.LuaAPI.wait_for_process_callback (1, 1000) end
	ARDOUR.LuaAPI.usleep (300000)
	-- The exporter goes now, while the session it refers to is still there,
	-- not in Lua's collection during the session's teardown, where the host
	-- was seen aborting on a bad free.
	exporter = nil
	collectgarbage ()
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
		if format == "control" then goto next_format end
		report_values (format .. "-load", route_named (format .. "-notes"))
		-- Init is monophonic: the chord's track gets eight voices.
		set_parameter (insert_of (route_named (format .. "-chord")), "voices", "Voices", format == "lv2" and 4 or 1)
		local _, acid = insert_of (route_named (format .. "-acid"))
		load_preset (acid, "Acid Line")
		settle ()
		report_values (format .. "-acid", route_named (format .. "-acid"))
		::next_format::
	end
	save_and_close ()
	report ("DONE", step)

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
		set_parameter (proc, "vcf_res", "VCF Res", 0.8)
		set_parameter (proc, "env_r", "Env Release", 0.9)
		settle ()
		report_values (format .. "-edited", route_named (format .. "-program"))

		-- The host's reset of a new instance, which should change nothing.
		proc = insert_of (route_named (format .. "-reset"))
		ARDOUR.LuaAPI.reset_processor_to_default (proc)
		settle ()
		report_values (format .. "-reset", route_named (format .. "-reset"))
	end
	for _, format in ipairs (formats) do
		export_track (format .. "-program", format .. "-program-before", 5)
	end
	ARDOUR.LuaAPI.usleep (1000000)
	for _, format in ipairs (formats) do
		report_values (format .. "-edited-later", route_named (format .. "-program"))
	end
	save_and_close ()
	report ("DONE", step)

elseif step == "export" then
	-- One export in a run of its own: Ardour 7.3's tool corrupts its heap now
	-- and then while exporting, and a run that does little is cheap to repeat.
	-- RQ58_EXPORT names the track, the export's tag and its length in seconds.
	local track, tag, seconds = string.match (os.getenv ("RQ58_EXPORT") or "", "^(%S+) (%S+) (%d+)$")
	if not track then fail ("RQ58_EXPORT is not 'track tag seconds'") end
	if not load_session (session_dir, "rq58") then fail ("could not open the session") end
	settle ()
	export_track (track, tag, tonumber (seconds))
	close_session ()
	report ("DONE", step)

elseif step == "reopen" then
	if not load_session (session_dir, "rq58") then fail ("could not open the session") end
	settle ()
	for _, format in ipairs (formats) do
		report_values (format .. "-reopened", route_named (format .. "-program"))
		export_track (format .. "-program", format .. "-program-after", 5)
	end
	close_session ()
	report ("DONE", step)

elseif step == "loop" then
	-- An export does not loop: the transport rolls round the loop in real
	-- time, for each loop length in turn, and each acid track's notes are
	-- logged with the places where the transport returned. Nothing is saved.
	if not load_session (session_dir, "rq58") then fail ("could not open the session") end
	settle ()
	local loop = Session:locations ():auto_loop_location ()
	if not loop then fail ("the session has no loop") end
	local bpm = 140
	local tm = Temporal.TempoMap.fetch_writable ()
	tm:set_tempo (Temporal.Tempo (bpm, bpm, 4), Temporal.timepos_t (0))
	Temporal.TempoMap.update (tm)
	tm = nil

	local logs = {}
	for _, format in ipairs (formats) do
		local logger = ARDOUR.LuaAPI.new_luaproc (Session, "RQ58 MIDI Log")
		if logger:isnil () then fail ("Ardour has no RQ58 MIDI Log") end
		if route_named (format .. "-acid"):add_processor_by_index (logger, -1, nil, true) ~= 0 then
			fail ("could not put the MIDI log on " .. format .. "-acid")
		end
		logs[format] = logger:to_insert ():plugin (0):to_luaproc ():shmem ():to_int (0):array ()
	end
	settle ()

	local capacity = 4096
	for _, beats in ipairs ({ 5, 6 }) do
		loop:set_end (Temporal.timepos_t.from_ticks (Temporal.ticks_per_beat * beats), false)
		settle ()
		local first = {}
		for format, log in pairs (logs) do first[format] = { log[1], log[3] } end
		Session:request_play_loop (true, true)
		-- Six returns, and a little; the engine runs in real time.
		ARDOUR.LuaAPI.usleep (math.floor (6.3 * beats * 60 / bpm * 1000000))
		Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
		settle ()
		for format, log in pairs (logs) do
			for k = first[format][1], log[1] - 1 do
				report ("LOOPNOTE", format, beats, log[5 + 3 * k], log[6 + 3 * k], log[7 + 3 * k])
			end
			for k = first[format][2], log[3] - 1 do
				report ("LOOPMOVE", format, beats, log[5 + 3 * capacity + 2 * k], log[6 + 3 * capacity + 2 * k])
			end
		end
	end
	close_session ()
	report ("DONE", step)

elseif step == "mpe" then
	if not create_session (session_dir, "rq58", rate) then fail ("could not create the session") end
	for _, format in ipairs (formats) do
		local info = plugin_info (format)
		if not info then fail ("Ardour does not list RQ58 as " .. format) end
		local tracks = Session:new_midi_track (
			ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
			false, info, nil, nil, 1, format .. "-mpe", ARDOUR.PresentationInfo.max_order,
			ARDOUR.TrackMode.Normal, true)
		if tracks:size () ~= 1 then fail ("could not add a track with RQ58 as " .. format) end
		settle ()
		-- LV2 controls take the setting's own value, VST3 ones the parameter's 0..1.
		local proc = insert_of (route_named (format .. "-mpe"))
		local lv2 = format == "lv2"
		set_parameter (proc, "mpe_mode", "MPE", lv2 and 1 or 1 / 3)
		set_parameter (proc, "voices", "Voices", lv2 and 4 or 1)
		set_parameter (proc, "analog", "Analog Drift", 0)
		set_parameter (proc, "vcf_env", "VCF Env", 0)
		settle ()
		report_values (format .. "-mpe", route_named (format .. "-mpe"))
	end
	save_and_close ()
	report ("DONE", step)

elseif step == "cycle" then
	-- Opens the session, exports each format's first two tracks and closes
	-- it, for the repeated-reopening check.
	if not load_session (session_dir, "rq58") then fail ("could not open the session") end
	settle ()
	for _, format in ipairs (formats) do
		export_track (format .. "-notes", format .. "-notes", 5)
		export_track (format .. "-chord", format .. "-chord", 5)
	end
	close_session ()
	report ("DONE", step)
else
	fail ("unknown step " .. tostring (step))
end
