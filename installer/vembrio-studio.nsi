; The reference per-user installer of Vembrio Studio: it creates exactly what
; "Uninstall Vembrio Studio.exe" removes, for the current user only.
;
; makensis -NOCONFIG -DOUTFILE=... -DLAUNCHER=... -DUNINSTALLER=... -DPAYLOAD=... -DICON=... vembrio-studio.nsi
; PAYLOAD is a folder whose content (runtime\, vembrio\) goes into the install
; folder beside the two programs.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
; Same sources, same bytes: no file times in the installer.
SetDateSave off
RequestExecutionLevel user
ManifestSupportedOS Win10
; A file that cannot be written ends the install; it is never skipped.
AllowSkipFiles off

!include FileFunc.nsh

!define PRODUCT "Vembrio Studio"
!define VERSION "0.25.0"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VembrioStudio"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
Icon "${ICON}"
; Per user, and an update lands where the last install went.
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "CompanyName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "OriginalFilename" "${PRODUCT} Setup.exe"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PRODUCT}"

Page directory
Page instfiles

; The uninstaller removes a folder only if its last name is the product's,
; so a folder chosen with /D= or on the page gets that name below it: at
; start, so that the page shows it, and again once the page has set the
; folder (a change made in the page's leave function does not last).
Function EndInProductName
  ${GetFileName} "$INSTDIR" $0
  StrCmp $0 "${PRODUCT}" done  ; StrCmp ignores letter case
  StrCpy $INSTDIR "$INSTDIR\${PRODUCT}"
  done:
FunctionEnd

Function .onInit
  SetShellVarContext current
  Call EndInProductName
FunctionEnd

Section
  Call EndInProductName
  SetOutPath "$INSTDIR"
  SetOverwrite on
  ; Files first: the shortcuts and the entry are written only once every
  ; file is in place.
  File "/oname=${PRODUCT}.exe" "${LAUNCHER}"
  File "/oname=Uninstall ${PRODUCT}.exe" "${UNINSTALLER}"
  File /r "${PAYLOAD}\*"

  ; The current user's own shortcuts, directly in the folders the
  ; uninstaller looks in; the working folder is the install folder.
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe" "" "$INSTDIR\${PRODUCT}.exe" 0
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe" "" "$INSTDIR\${PRODUCT}.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall ${PRODUCT}.exe"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd
