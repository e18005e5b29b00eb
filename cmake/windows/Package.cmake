# The Windows delivery: RQ58.exe and the RQ58.vst3 bundle side by side, with a
# short read-me (where the plug-in goes, where presets live, what is bundled), in
# RQ58-windows, a zip of that folder and, where NSIS's makensis is installed,
# a 64-bit installer that puts the application in Program Files and the
# plug-in in the common VST3 folder; where wixl is installed, a Windows
# Installer package that does the same for installs an administrator manages.

set(package_dir ${CMAKE_BINARY_DIR}/RQ58-windows)
set(package_zip ${CMAKE_BINARY_DIR}/RQ58-${PROJECT_VERSION}-windows-x64.zip)
set(package_installer ${CMAKE_BINARY_DIR}/RQ58-${PROJECT_VERSION}-setup.exe)
set(package_msi ${CMAKE_BINARY_DIR}/RQ58-${PROJECT_VERSION}-windows-x64.msi)
find_program(rq58_makensis makensis)
find_program(rq58_wixl wixl)

# RQ58_VST3's file is the binary inside the bundle: .../RQ58.vst3/Contents/x86_64-win/RQ58.vst3
set(vst3_bundle "$<TARGET_FILE_DIR:RQ58_VST3>/../..")

set(package_commands
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${package_dir} ${package_zip} ${package_installer} ${package_msi}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${package_dir}/RQ58.vst3
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:RQ58_Standalone> ${package_dir}/RQ58.exe
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/resources/windows/README.txt ${package_dir}/README.txt
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${vst3_bundle} ${package_dir}/RQ58.vst3)
if(CMAKE_STRIP)
    # The delivered binaries without their symbols and debug sections; the
    # build's own keep them.
    list(APPEND package_commands
        COMMAND ${CMAKE_STRIP} --strip-unneeded ${package_dir}/RQ58.exe
                ${package_dir}/RQ58.vst3/Contents/x86_64-win/RQ58.vst3)
endif()
list(APPEND package_commands
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}
            ${CMAKE_COMMAND} -E tar cf ${package_zip} --format=zip RQ58-windows)
if(rq58_makensis)
    list(APPEND package_commands
        COMMAND ${rq58_makensis} -V2 "-XTarget amd64-unicode" -DVERSION=${PROJECT_VERSION} -DSOURCE_DIR=${package_dir}
                -DOUTPUT_FILE=${package_installer} ${CMAKE_CURRENT_LIST_DIR}/installer.nsi)
endif()
if(rq58_wixl)
    # wixl takes its sources relative to the folder it runs in, and only so.
    file(RELATIVE_PATH package_icon ${CMAKE_BINARY_DIR} ${rq58_windows_icon})
    list(APPEND package_commands
        COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}
                ${rq58_wixl} -a x64 -D Version=${PROJECT_VERSION} -D SourceDir=RQ58-windows -D Icon=${package_icon}
                -o ${package_msi} ${CMAKE_CURRENT_LIST_DIR}/RQ58.wxs)
endif()

add_custom_target(rq58_windows_package ${package_commands}
    DEPENDS RQ58_Standalone RQ58_VST3
    COMMENT "Packing RQ58-windows, its zip and its installers"
    VERBATIM)
