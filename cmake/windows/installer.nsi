; The Windows installer: RQ58.exe into Program Files\Halden Works\RQ58 with a
; Start menu entry, RQ58.vst3 into the common VST3 folder, and an uninstaller.
; makensis "-XTarget amd64-unicode" -DVERSION=... -DSOURCE_DIR=<folder with RQ58.exe and RQ58.vst3> -DOUTPUT_FILE=...

Unicode true
!include "FileFunc.nsh"

Name "RQ58 ${VERSION}"
OutFile "${OUTPUT_FILE}"
; (makensis runs in the script's folder)
Icon "../../resources/windows/RQ58.ico"
UninstallIcon "../../resources/windows/RQ58.ico"

; the version Explorer shows in the installer's Properties (four numbers in the fixed
; fields); no copyright line, as the project states none
!pragma warning disable 9100
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "RQ58"
VIAddVersionKey /LANG=1033 "CompanyName" "Halden Works"
VIAddVersionKey /LANG=1033 "FileDescription" "RQ58 ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
InstallDir "$PROGRAMFILES64\Halden Works\RQ58"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "RQ58"
    ; a 64-bit installer (makensis -XTarget amd64-unicode): it runs on 64-bit Windows only
    SetRegView 64

    SetOutPath "$INSTDIR"
    File "${SOURCE_DIR}\RQ58.exe"
    WriteUninstaller "$INSTDIR\Uninstall RQ58.exe"

    SetOutPath "$COMMONFILES64\VST3\RQ58.vst3"
    File /r "${SOURCE_DIR}\RQ58.vst3\*"

    SetShellVarContext all
    SetOutPath "$INSTDIR" ; (the shortcut's working folder)
    CreateDirectory "$SMPROGRAMS\Halden Works"
    CreateShortcut "$SMPROGRAMS\Halden Works\RQ58.lnk" "$INSTDIR\RQ58.exe" "" "$INSTDIR\RQ58.exe" 0

    WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\RQ58" "DisplayName" "RQ58"
    WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\RQ58" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\RQ58" "Publisher" "Halden Works"
    WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\RQ58" "DisplayIcon" '"$INSTDIR\RQ58.exe",0'
    WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\RQ58" "UninstallString" '"$INSTDIR\Uninstall RQ58.exe"'
SectionEnd

Section "Uninstall"
    SetRegView 64
    SetShellVarContext all
    Delete "$SMPROGRAMS\Halden Works\RQ58.lnk"
    RMDir "$SMPROGRAMS\Halden Works"
    RMDir /r "$COMMONFILES64\VST3\RQ58.vst3"
    Delete "$INSTDIR\RQ58.exe"
    Delete "$INSTDIR\Uninstall RQ58.exe"
    RMDir "$INSTDIR"
    ; the company folder goes with its last program (RMDir leaves a folder that holds anything)
    ${GetParent} "$INSTDIR" $0
    RMDir "$0"
    DeleteRegKey HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\RQ58"
SectionEnd
