; The reference per-user installer of Vembrio Studio: it creates exactly what
; "Uninstall Vembrio Studio.exe" removes, for the current user only.
;
; makensis -NOCONFIG -DOUTFILE=... -DVERSION=... -DLAUNCHER=... -DUNINSTALLER=...
;          -DPAYLOAD=... -DICON=... -DSIDE_PICTURE=... vembrio-studio.nsi
; PAYLOAD is a folder whose content (runtime\, vembrio\) goes into the install
; folder beside the two programs; SIDE_PICTURE the 164 x 314 bitmap of the
; welcome and finish pages.
;
; An install never breaks what is there:
; - it goes only into a folder that does not exist, is empty or holds an
;   installation, since the uninstaller removes the whole folder;
; - it refuses while a program of that folder runs;
; - it writes the new version into a folder of its own beside the target and
;   swaps it in by renaming only once every file is written, so a failure
;   leaves the previous installation, its shortcuts and its key as they were,
;   and an update leaves nothing of the old version.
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
!define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
!define TH32CS_SNAPPROCESS 2
Function CheckRunningProgram
  StrCpy $R0 0
  StrLen $R1 "$INSTDIR"
  System::Call "kernel32::GetCurrentProcessId() i .R2"
  System::Call "kernel32::CreateToolhelp32Snapshot(i ${TH32CS_SNAPPROCESS}, i 0) p .R3"
  ${If} $R3 != -1
    ; PROCESSENTRY32W: dwSize, cntUsage, th32ProcessID, padding,
    ; th32DefaultHeapID, th32ModuleID, cntThreads, th32ParentProcessID,
    ; pcPriClassBase, dwFlags, szExeFile[260], padding: 568 bytes.
    System::Call "*(i 568, i, i, i, l, i, i, i, i, i, &w260, i) p .R4"
    System::Call "kernel32::Process32FirstW(p R3, p R4) i .R5"
    ${DoWhile} $R5 <> 0
      System::Call "*$R4(i, i, i .R6)"
      ${If} $R6 <> $R2
        System::Call "kernel32::OpenProcess(i ${PROCESS_QUERY_LIMITED_INFORMATION}, i 0, i R6) p .R7"
        ${If} $R7 P<> 0
          System::Call "kernel32::QueryFullProcessImageNameW(p R7, i 0, w .R8, *i ${NSIS_MAX_STRLEN}) i .R9"
          System::Call "kernel32::CloseHandle(p R7)"
          ${If} $R9 <> 0
            StrCpy $R9 "$R8" 1 $R1
            StrCpy $R8 "$R8" $R1
            ${If} $R8 == "$INSTDIR"  ; letter case ignored
            ${AndIf} $R9 == "\"
              StrCpy $R0 1
              ${Break}
            ${EndIf}
          ${EndIf}
        ${EndIf}
      ${EndIf}
      System::Call "kernel32::Process32NextW(p R3, p R4) i .R5"
    ${Loop}
    System::Free $R4
    System::Call "kernel32::CloseHandle(p R3)"
  ${EndIf}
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
  Call EndInProductName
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
    RMDir /r "$Staging"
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
  ; A name of the system's choosing, so nothing that is there is taken.
  GetTempFileName $Staging "$Parent"
  ${If} $Staging != ""
    Delete "$Staging"
    CreateDirectory "$Staging"
  ${EndIf}
  ${If} $Staging == ""
  ${OrIf} ${Errors}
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

  ; The swap: the previous installation aside, the new one in its place.
  ${If} ${FileExists} "$INSTDIR\*.*"
    GetTempFileName $Previous "$Parent"
    Delete "$Previous"
    ClearErrors
    Rename "$INSTDIR" "$Previous"
    ${If} $Previous == ""
    ${OrIf} ${Errors}
      StrCpy $Previous ""
      Abort "Could not move the installed version aside."
    ${EndIf}
  ${EndIf}
  ClearErrors
  Rename "$Staging" "$INSTDIR"
  ${If} ${Errors}
    ${If} $Previous != ""
      Rename "$Previous" "$INSTDIR"
    ${EndIf}
    Abort "Could not put the new version in place."
  ${EndIf}
  StrCpy $Staging ""
  SetOutPath "$INSTDIR"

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
  ; The size of the files above, as makensis counted it (in KiB).
  SectionGetSize 0 $R2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $R2

  ; Nothing of the old version stays.
  ${If} $Previous != ""
    RMDir /r "$Previous"
    StrCpy $Previous ""
  ${EndIf}
SectionEnd

; A file that could not be written (a full disk, say), a cancel on its box,
; or a refusal above: the previous installation is as it was.
Function .onInstFailed
  Call RemoveWhatWasMade
  MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} could not be installed. Nothing was changed." /SD IDOK
FunctionEnd
