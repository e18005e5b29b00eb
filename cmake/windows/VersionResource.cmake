# Version details for RQ58.exe and the VST3 binary, in the fixed fields and the
# strings Explorer shows, and the icon for RQ58.exe, from one resource script.
#
# Not the framework's ICON_BIG and ICON_SMALL: its script has no fixed product
# version (Explorer shows 0.0.0.0), only the standalone gets one, and an icon
# also gives the VST3 target a step that runs Windows' attrib, which a cross
# build does not have. The standalone's generated script stays out of the build
# (it would give a second version block); the framework's way to swap in a
# script of our own, JUCE_USER_DEFINED_RC_FILE, takes a quoted path that
# windres's preprocessor loses.

set(rq58_windows_icon ${PROJECT_SOURCE_DIR}/resources/windows/RQ58.ico)

function(rq58_version_resource target file_name file_type description icon)
    set(rq58_rc_file_name ${file_name})
    set(rq58_rc_file_type ${file_type})
    set(rq58_rc_description ${description})
    set(rq58_rc_icon "")
    if(icon)
        set(rq58_rc_icon "IDI_ICON1 ICON \"${icon}\"")
    endif()
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/resources/windows/RQ58.rc.in ${rc} @ONLY)
    set(${target}_rc ${rc} PARENT_SCOPE)
endfunction()

rq58_version_resource(RQ58_Standalone RQ58.exe VFT_APP "RQ58 synthesizer" ${rq58_windows_icon})
rq58_version_resource(RQ58_VST3 RQ58.vst3 VFT_DLL "RQ58 synthesizer (VST3 plug-in)" "")

get_target_property(rq58_generated_sources RQ58 JUCE_GENERATED_SOURCES_DIRECTORY)
set_source_files_properties(${rq58_generated_sources}/resources.rc PROPERTIES HEADER_FILE_ONLY TRUE)
set_source_files_properties(${RQ58_Standalone_rc} PROPERTIES OBJECT_DEPENDS ${rq58_windows_icon})
target_sources(RQ58_Standalone PRIVATE ${RQ58_Standalone_rc})
target_sources(RQ58_VST3 PRIVATE ${RQ58_VST3_rc})
