; The Windows installer. scripts/release.sh runs makensis on it with these defines:
;   VERSION   the version as written in CMakeLists.txt
;   VERSION4  the same padded to four numbers, as the version resource needs
;   COPYRIGHT the program's copyright line
;   STAGE     folder holding exactly the files to install (exes, README.txt, licenses\)
;   ICON      the program's icon
;   OUTFILE   the installer to write
;   TOOL64    the x86_64 quorvel.exe, installed in place of STAGE's on 64-bit
;             Windows, where it can map inputs of any size
;   X64       (optional) build for x86_64 Windows, around the x86_64 exes
; A per-user install: no elevation, nothing outside the user's own profile.

Unicode true
!ifdef X64
  Target amd64-unicode
!endif
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define APP "quorvel"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"

Name "${APP}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP} ${VERSION}"

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=1033 "ProductName" "${APP}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${APP} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${APP}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"

!include "MUI2.nsh"
!include "x64.nsh"
; In the x64 installer ${RunningX64} is known while compiling, which leaves the
; other branch's label unused.
!pragma warning disable 6012
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\quorvel-gui.exe"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The uninstaller deletes these by name rather than the whole folder, so that
; anything the user put there survives.
!macro PROGRAM_FILES action
  !insertmacro ${action} "quorvel-gui.exe"
  !insertmacro ${action} "README.txt"
  !insertmacro ${action} "licenses\zlib.txt"
  !insertmacro ${action} "licenses\mingw-w64.txt"
  !insertmacro ${action} "licenses\gcc-runtime-exception.txt"
!macroend
!macro INSTALL_FILE name
  File "/oname=${name}" "${STAGE}\${name}"
!macroend
!macro DELETE_FILE name
  Delete "$INSTDIR\${name}"
!macroend

Section
  SetShellVarContext current
  SetOutPath "$INSTDIR\licenses"
  SetOutPath "$INSTDIR"
  !insertmacro PROGRAM_FILES INSTALL_FILE
  ${If} ${RunningX64}
    File "/oname=quorvel.exe" "${TOOL64}"
  ${Else}
    File "/oname=quorvel.exe" "${STAGE}\quorvel.exe"
  ${EndIf}
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\quorvel-gui.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${APP}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quorvel-gui.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  SectionGetSize 0 $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${APP}.lnk"
  !insertmacro PROGRAM_FILES DELETE_FILE
  Delete "$INSTDIR\quorvel.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR\licenses"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
