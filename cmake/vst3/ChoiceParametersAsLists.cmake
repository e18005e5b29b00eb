# The framework's VST3 wrapper declares no parameter as a list, so hosts show
# a choice parameter (Voices, Chorus, Arpeggio, ...) as a plain slider over its
# indexes rather than as a menu of its choices. This makes a copy of the
# wrapper that marks every choice parameter kIsList and has the VST3 plug-in
# compile that copy instead. Configuring stops if the wrapper no longer has
# the lines the change is made beside.

set(wrapper_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set(copy_dir "${CMAKE_BINARY_DIR}/vst3-wrapper")
file(READ "${wrapper_dir}/VST3/juce_VST3_Wrapper.cpp" wrapper)

set(anchor "            if (isBypassParameter)\n                info.flags |= Vst::ParameterInfo::kIsBypass;\n")
string(FIND "${wrapper}" "${anchor}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "The VST3 wrapper in ${wrapper_dir} has changed: choice parameters cannot be marked as lists")
endif()

string(REPLACE "${anchor}"
    "${anchor}\n            if (dynamic_cast<const AudioParameterChoice*> (&param) != nullptr)\n                info.flags |= Vst::ParameterInfo::kIsList;\n"
    wrapper "${wrapper}")
file(WRITE "${copy_dir}/VST3/juce_VST3_Wrapper.cpp.new" "${wrapper}")
file(COPY_FILE "${copy_dir}/VST3/juce_VST3_Wrapper.cpp.new" "${copy_dir}/VST3/juce_VST3_Wrapper.cpp" ONLY_IF_DIFFERENT)
file(WRITE "${copy_dir}/juce_audio_plugin_client_VST3.cpp.new" "#include \"VST3/juce_VST3_Wrapper.cpp\"\n")
file(COPY_FILE "${copy_dir}/juce_audio_plugin_client_VST3.cpp.new" "${copy_dir}/juce_audio_plugin_client_VST3.cpp"
     ONLY_IF_DIFFERENT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${wrapper_dir}/VST3/juce_VST3_Wrapper.cpp")

# The VST3 wrapper target compiles the copy in place of the original; the
# copy's own includes ("../utility/...") resolve against the original folder.
get_target_property(client_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(TRANSFORM client_sources REPLACE ".*/juce_audio_plugin_client_VST3\\.cpp$"
     "${copy_dir}/juce_audio_plugin_client_VST3.cpp")
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${client_sources})
set_property(TARGET juce_audio_plugin_client_VST3 APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
    "${wrapper_dir}/VST3")
