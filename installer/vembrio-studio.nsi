; The reference per-user installer of Vembrio Studio: it creates exactly what
; "Uninstall Vembrio Studio.exe" removes, for the current user only.
;
; makensis -NOCONFIG -DOUTFILE=... -DVERSION=... -DLAUNCHER=... -DUNINSTALLER=...
;          -DPAYLOAD=... -DICON=... -DSIDE_PICTURE=... vembrio-studio.nsi
; PAYLOAD is a folder whose content (runtime\, vembrio\) goes into the install
; folder beside the two programs; SIDE_PICTURE the 164 x 314 bitmap of the
; welcome and finish pages; PLUGIN_DIR the folder of VembrioSetup.dll, the
; setup's own Windows steps.
;
; An install never breaks what is there:
; - it goes only into a folder that does not exist, is empty or holds an
;   installation, since the uninstaller removes the whole folder;
; - it refuses while a program of that folder runs;
; - it writes the new version into a folder of its own beside the target and
;   swaps it in by renaming only once every file is written, so a failure
;   leaves the previous installation, its shortcuts and its key as they were,
;   and an update leaves nothing of the old version;
; - what it keeps beside the target carries names of its own and proof that
;   it made them, so every setup first finishes what a killed one left;
; - it waits for an uninstall of the target that is still deleting it;
; - its removals never follow a link out of the folder;
; - a folder given with /D= that is not a full path is refused;
; - an update keeps the user's choice of a Desktop shortcut;
; - one setup runs at a time.
; Exit codes: 0 installed, 1 cancelled, 2 refused or failed.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
; A dictionary as large as the biggest files (Qt's libraries) finds their
; repeats: a few percent smaller than with the default 8 MiB.
SetCompressorDictSize 64
; Same sources, same bytes: no file times in the installer.
SetDateSave off
RequestExecutionLevel user
ManifestSupportedOS Win10
; Common controls 6 come from the side-by-side store: a comctl32.dll lying
; beside the installer (a download folder) is never loaded.
XPStyle on
ManifestDPIAware true
ManifestDPIAwareness "PerMonitorV2,System"
; A file that cannot be written fails the install; it is never skipped.
AllowSkipFiles off

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUCT "Vembrio Studio"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VembrioStudio"
!define EXIT_CANCELLED 1
!define EXIT_FAILED 2
; How long a setup waits for an uninstall that is still deleting the target.
!define CLEANUP_WAIT_MS 60000
; Written first into the folder of the new version, removed once it is in place.
!define NEW_VERSION_MARK "${PRODUCT} Setup.partial"

!addplugindir /amd64-unicode "${PLUGIN_DIR}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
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

; The folder the new version is written into, beside the target; the
; previous installation while it is moved aside; the topmost folder this
; install had to create above the target.
Var Parent
Var Staging
Var Previous
Var CreatedFolder
; 1 when the target holds an installation that this setup updates.
Var Update

; The pages.
!define MUI_ICON "${ICON}"
; No uninstaller of its own, but an uninstaller icon other than the
; installer's makes makensis redraw the installer's.
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDE_PICTURE}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "Setup will install ${PRODUCT} ${VERSION} for you alone, in a folder of your own user profile. It needs no administrator rights and no restart.$\r$\n$\r$\nAn installed version is replaced as a whole. Your album projects, exported files and settings are kept.$\r$\n$\r$\nClick Next to continue."
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE LeaveFolderPage
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "${PRODUCT} ${VERSION} has been installed for you.$\r$\n$\r$\nClick Finish to close Setup."
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PRODUCT}.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_LANGUAGE "English"

; The uninstaller removes a folder only if its last name is the product's,
; so a folder chosen with /D= or on the page gets that name below it: at
; start, so that the page shows it, on leaving the page, and again at the
; section's start (a change made in the page's leave function does not last).
Function EndInProductName
  ${GetFileName} "$INSTDIR" $0
  ${If} $0 != "${PRODUCT}"  ; letter case ignored
    StrCpy $INSTDIR "$INSTDIR\${PRODUCT}"
  ${EndIf}
FunctionEnd

; $R0 = 1 when $INSTDIR may take the installation: it does not exist, is
; empty, or holds an installation already.
Function CheckFolderRule
  StrCpy $R0 1
  ${If} ${FileExists} "$INSTDIR\*.*"
    ${IfNot} ${FileExists} "$INSTDIR\${PRODUCT}.exe"
    ${AndIfNot} ${FileExists} "$INSTDIR\Uninstall ${PRODUCT}.exe"
      FindFirst $R1 $R2 "$INSTDIR\*.*"
      ${DoWhile} $R2 != ""
        ${If} $R2 != "."
        ${AndIf} $R2 != ".."
          StrCpy $R0 0
          ${Break}
        ${EndIf}
        FindNext $R1 $R2
      ${Loop}
      FindClose $R1
    ${EndIf}
  ${ElseIf} ${FileExists} "$INSTDIR"
    ; A file of that name.
    StrCpy $R0 0
  ${EndIf}
FunctionEnd

; $R0 = 1 when a process whose image lies in $INSTDIR or below runs, the
; test the uninstaller makes.
Function CheckRunningProgram
  VembrioSetup::ProgramRunning "$INSTDIR"
  Pop $R0
FunctionEnd

; The folder given with /D=, read from the raw command line as the setup's
; own start-up reads it, with forward slashes taken as backslashes. A folder
; that is not a full path is refused: the default folder in its place would
; put the application where nobody asked.
Function TakeGivenFolder
  VembrioSetup::GivenFolder
  Pop $R0
  Pop $R1
  ${If} $R0 == "unusable"
    MessageBox MB_OK|MB_ICONSTOP "The folder $\"$R1$\" is not a full path. Please give a folder such as C:\Apps." /SD IDOK
    SetErrorLevel ${EXIT_FAILED}
    Quit
  ${ElseIf} $R0 == "usable"
    StrCpy $INSTDIR $R1
  ${EndIf}
FunctionEnd

; Before the checks: an uninstall that is still deleting the target is
; waited for, or its deletion would take the new installation; then what a
; killed setup left beside the target is finished.
Function PrepareTarget
  VembrioSetup::CleanupPending "$INSTDIR"
  Pop $R0
  ${If} $R0 = 1
    ${IfNot} ${Silent}
      Banner::show /set 76 "Waiting for the removal of ${PRODUCT}..." "Setup goes on by itself."
    ${EndIf}
    VembrioSetup::WaitForCleanup "$INSTDIR" ${CLEANUP_WAIT_MS}
    Pop $R0
    ${IfNot} ${Silent}
      Banner::destroy
    ${EndIf}
    ${If} $R0 = 0
      MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} is still being removed from $\"$INSTDIR$\". Please try again later." /SD IDOK
      SetErrorLevel ${EXIT_FAILED}
      Quit
    ${EndIf}
  ${EndIf}
  VembrioSetup::FinishKilledSetup "$INSTDIR"
  Pop $R0
FunctionEnd

!define ERROR_ALREADY_EXISTS 183
Function .onInit
  ; One setup at a time: two would write and swap the same folder.
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "VembrioStudioSetup") p .R0 ?e'
  Pop $R1
  ${If} $R1 = ${ERROR_ALREADY_EXISTS}
    MessageBox MB_OK|MB_ICONEXCLAMATION "${PRODUCT} Setup is already running." /SD IDOK
    SetErrorLevel ${EXIT_FAILED}
    Quit
  ${EndIf}
  SetShellVarContext current
  Call TakeGivenFolder
  Call EndInProductName
  Call PrepareTarget
  ; Silent: every check before anything is written, a refusal ends with 2.
  ${If} ${Silent}
    Call CheckFolderRule
    ${If} $R0 = 0
      SetErrorLevel ${EXIT_FAILED}
      Quit
    ${EndIf}
    Call CheckRunningProgram
    ${If} $R0 = 1
      SetErrorLevel ${EXIT_FAILED}
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

; The folder page's checks: a folder of other files keeps the page; a
; running program of the folder waits for Retry, or Cancel ends the setup.
Function LeaveFolderPage
  Call EndInProductName
  Call PrepareTarget
  Call CheckFolderRule
  ${If} $R0 = 0
    MessageBox MB_OK|MB_ICONEXCLAMATION "The folder $\"$INSTDIR$\" already holds other files. Please choose another folder."
    Abort
  ${EndIf}
  Call CheckRunningProgram
  ${DoWhile} $R0 = 1
    ${If} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} is running. Please close it, then choose Retry." IDCANCEL`
      SetErrorLevel ${EXIT_CANCELLED}
      Quit
    ${EndIf}
    Call CheckRunningProgram
  ${Loop}
FunctionEnd

; Makes $Parent, the folder that holds the target, noting in
; $CreatedFolder the topmost folder that was missing.
Function MakeParentFolder
  StrCpy $R1 $Parent
  ${DoUntil} ${FileExists} "$R1\*.*"
    StrCpy $CreatedFolder $R1
    ${GetParent} "$R1" $R1
    ${IfThen} $R1 == "" ${|} ${Break} ${|}
  ${Loop}
  ClearErrors
  CreateDirectory "$Parent"
FunctionEnd

; Removes what this install made: its own folder, and the folders it made
; above the target, as far as they are empty.
Function RemoveWhatWasMade
  ; A process cannot remove its own current folder.
  SetOutPath "$TEMP"
  ${If} $Staging != ""
    VembrioSetup::RemoveTree "$Staging"
    Pop $R1
    StrCpy $Staging ""
  ${EndIf}
  ${If} $CreatedFolder != ""
    StrCpy $R1 $Parent
    ${Do}
      RMDir "$R1"
      ${If} $R1 == $CreatedFolder
        ${Break}
      ${EndIf}
      ${GetParent} "$R1" $R1
    ${LoopUntil} $R1 == ""
  ${EndIf}
FunctionEnd

Section
  Call EndInProductName

  ; The new version, complete, in a new folder beside the target.
  ${GetParent} "$INSTDIR" $Parent
  Call MakeParentFolder
  ; A name of its own, nothing that is there taken, with the mark in it first.
  VembrioSetup::MakeNewVersionFolder "$INSTDIR"
  Pop $Staging
  ${If} $Staging == ""
    Abort "Could not create a folder in $Parent."
  ${EndIf}
  ; Thousands of files: the status line names each, the list only the steps.
  DetailPrint "Writing the files of ${PRODUCT} ${VERSION}"
  SetDetailsPrint textonly
  SetOutPath "$Staging"
  File "/oname=${PRODUCT}.exe" "${LAUNCHER}"
  File "/oname=Uninstall ${PRODUCT}.exe" "${UNINSTALLER}"
  File /r "${PAYLOAD}\*"
  SetOutPath "$TEMP"
  SetDetailsPrint both

  ; Started while the files were written?
  Call CheckRunningProgram
  ${If} $R0 = 1
    Abort "${PRODUCT} is running."
  ${EndIf}

  ; An update keeps the user's choice of a Desktop shortcut.
  StrCpy $Update 0
  ${If} ${FileExists} "$INSTDIR\${PRODUCT}.exe"
  ${OrIf} ${FileExists} "$INSTDIR\Uninstall ${PRODUCT}.exe"
    StrCpy $Update 1
  ${EndIf}

  ; The swap: the previous installation aside, the new one in its place;
  ; each rename tries again for a moment while a scanner holds a file.
  ${If} ${FileExists} "$INSTDIR\*.*"
    VembrioSetup::MoveAside "$INSTDIR"
    Pop $Previous
    ${If} $Previous == ""
      Abort "Could not move the installed version aside."
    ${EndIf}
  ${EndIf}
  VembrioSetup::MoveFolder "$Staging" "$INSTDIR"
  Pop $R0
  ${If} $R0 = 0
    ${If} $Previous != ""
      VembrioSetup::MoveFolder "$Previous" "$INSTDIR"
      Pop $R0
      StrCpy $Previous ""
    ${EndIf}
    Abort "Could not put the new version in place."
  ${EndIf}
  StrCpy $Staging ""
  Delete "$INSTDIR\${NEW_VERSION_MARK}"
  SetOutPath "$INSTDIR"

  ; The current user's own shortcuts, directly in the folders the
  ; uninstaller looks in; the working folder is the install folder.
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe" "" "$INSTDIR\${PRODUCT}.exe" 0
  ${If} $Update = 0
  ${OrIf} ${FileExists} "$DESKTOP\${PRODUCT}.lnk"
    CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe" "" "$INSTDIR\${PRODUCT}.exe" 0
  ${EndIf}

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall ${PRODUCT}.exe"'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; The size of the files above, as makensis counted it (in KiB).
  SectionGetSize 0 $R2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $R2

  ; Nothing of the old version stays; a link in it goes as a link, and
  ; what cannot be removed is tried again by the next setup.
  ${If} $Previous != ""
    VembrioSetup::RemoveMovedAside "$INSTDIR" "$Previous"
    Pop $R0
    StrCpy $Previous ""
  ${EndIf}
SectionEnd

; A file that could not be written (a full disk, say), a cancel on its box,
; or a refusal above: the previous installation is as it was.
Function .onInstFailed
  Call RemoveWhatWasMade
  MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} could not be installed. Nothing was changed." /SD IDOK
FunctionEnd
