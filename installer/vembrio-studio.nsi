; The reference per-user installer of Vembrio Studio: it creates exactly what
; "Uninstall Vembrio Studio.exe" removes, for the current user only.
;
; VEMBRIO_PYTHON=... VEMBRIO_MANIFEST_TOOL=... VEMBRIO_HEADER=...
; makensis -NOCONFIG -WX -DOUTFILE=... -DVERSION=... -DPUBLISHER=...
;          -DLAUNCHER=... -DVERSION_NUMBERS=... -DUNINSTALLER=... -DREMOVAL=...
;          -DPAYLOAD=... -DICON=... -DSIDE_PICTURE=... -DPLUGIN_DIR=...
;          -DRECORD=... -DPAYLOAD_DESCRIPTION=... -DHEADER=... vembrio-studio.nsi
; -WX: a text missing in a language, or any other warning, fails the build.
; VERSION is the product's version as the packager gave it (0.25.0),
; VERSION_NUMBERS the same as Windows' four numbers (0.25.0.0); REMOVAL the
; quiet removal program that the setup installs (below);
; PAYLOAD is a folder whose content (runtime\, vembrio\) goes into the install
; folder beside the two programs; SIDE_PICTURE the 164 x 314 bitmap of the
; welcome and finish pages; PLUGIN_DIR the folder of VembrioSetup.dll, the
; setup's own Windows steps; RECORD the record of the top-level entries it
; installs and PAYLOAD_DESCRIPTION the payload's longest path and largest
; file (installer/describe_payload.py); HEADER the file, in the build's
; folder, where makensis leaves the setup's header while the Python
; VEMBRIO_PYTHON sets the manifest's description in it with the tool
; VEMBRIO_MANIFEST_TOOL (installer/set_manifest_description.py);
; VEMBRIO_HEADER is HEADER again.
;
; An install never breaks what is there:
; - it takes the folder as Windows reads it (full, canonical, ending in the
;   product's name) and refuses one that is no full path or too long for
;   the payload;
; - it goes only into a folder that does not exist, is empty or holds an
;   installation (or what a removal kept of one), since a removal ends by
;   deleting the folder;
; - an older version than the installed one is refused when silent, and
;   asked about otherwise; the same version repairs;
; - it refuses while a program of that folder runs, and when the drive
;   lacks the space for the new version beside the old one;
; - it writes the new version into a folder of its own beside the target and
;   swaps it in by renaming only once every file is written, so a failure
;   leaves the previous installation, its shortcuts and its key as they were,
;   and an update leaves nothing of the old version;
; - an update keeps what the product did not install: the user's entries
;   at the top move into the new version before the swap;
; - what it keeps beside the target carries names of its own and proof that
;   it made them, so every setup first finishes what a killed one left;
; - it waits for an uninstall of the target that is still deleting it;
; - its removals never follow a link out of the folder;
; - an update keeps the user's choice of a Desktop shortcut;
; - one setup runs at a time;
; - with /LOG=<file> it writes down what it did;
; - with /UNINSTALL it removes the installation instead, keeping the
;   user's entries (removal.nsh).
; Exit codes: one for each outcome, below; the same silent and interactive.
;
; With -DREMOVAL_PROGRAM (and no LAUNCHER, UNINSTALLER, PAYLOAD, RECORD or
; REMOVAL) the same script makes "Remove Vembrio Studio.exe", the program
; that the key's QuietUninstallString starts: it lies in the installation
; and runs the managed removal of the installation it lies in, as
; /UNINSTALL does, in place, ending only when the removal has ended.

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

!include "${PAYLOAD_DESCRIPTION}"

!define PRODUCT "Vembrio Studio"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VembrioStudio"
; How long a setup waits for an uninstall that is still deleting the target.
!define CLEANUP_WAIT_MS 60000
; Written first into the folder of the new version, removed once every file
; is written: the installed version never holds it.
!define NEW_VERSION_MARK "${PRODUCT} Setup.partial"
!define RECORD_NAME "Installed by ${PRODUCT} Setup.txt"
!define REMOVAL_NAME "Remove ${PRODUCT}.exe"

; The exit codes, one an outcome. Where a Windows system error says the
; same, it is that error's code, so that "net helpmsg <code>" explains it.
!define EXIT_INSTALLED 0
!define EXIT_CANCELLED 1
; Any other failure.
!define EXIT_FAILED 2
; ERROR_SHARING_VIOLATION: a file of the installed version is held open.
!define EXIT_FILE_IN_USE 32
; ERROR_DISK_FULL: not enough space for the new version.
!define EXIT_DISK_FULL 112
; ERROR_DIR_NOT_EMPTY: the folder holds other files.
!define EXIT_FOLDER_NOT_EMPTY 145
; ERROR_BAD_PATHNAME: the folder given is no full path, or a link to
; another folder.
!define EXIT_FOLDER_UNUSABLE 161
; ERROR_FILENAME_EXCED_RANGE: the folder given is too long for the payload.
!define EXIT_FOLDER_TOO_LONG 206
; ERROR_UNKNOWN_PRODUCT: /UNINSTALL found no installation there.
!define EXIT_NOT_INSTALLED 1605
; ERROR_INSTALL_FAILURE: the new version could not be put in place, and
; neither could the installed one; the next setup puts it back. Or a
; removal that could be neither done nor undone; the next one finishes it.
!define EXIT_NOT_IN_PLACE 1603
; ERROR_PRODUCT_VERSION: a newer version is installed; silent, the older
; setup changes nothing.
!define EXIT_NEWER_INSTALLED 1638
; ERROR_INSTALL_ALREADY_RUNNING: another setup runs, or an uninstall is
; still removing the target; management tools try again on their own.
!define EXIT_TRY_AGAIN 1618
; ERROR_PACKAGES_IN_USE: a program of the target folder runs.
!define EXIT_PROGRAM_RUNNING 15618

; ERROR_ACCESS_DENIED
!define ACCESS_DENIED 5

!addplugindir /amd64-unicode "${PLUGIN_DIR}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
; Per user, and an update lands where the last install went.
!define DEFAULT_FOLDER "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDir "${DEFAULT_FOLDER}"

VIProductVersion "${VERSION_NUMBERS}"
VIFileVersion "${VERSION_NUMBERS}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
!ifdef REMOVAL_PROGRAM
VIAddVersionKey /LANG=1033 "FileDescription" "Remove ${PRODUCT}"
!else
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
!endif
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
!ifdef REMOVAL_PROGRAM
VIAddVersionKey /LANG=1033 "OriginalFilename" "${REMOVAL_NAME}"
!else
VIAddVersionKey /LANG=1033 "OriginalFilename" "${PRODUCT} Setup.exe"
!endif
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright ${PUBLISHER}"
; The manifest's description is the program's too, not makensis's own: set
; in the header before makensis adds the data and its checksum. The header
; is written to HEADER, in the build's folder; the command goes through the
; shell, so the tool's paths come from the environment (VEMBRIO_PYTHON,
; VEMBRIO_MANIFEST_TOOL, VEMBRIO_HEADER), never parsed again, whatever
; characters the folders hold. The tool's failure fails the build.
!pragma warning error 5021
!ifdef REMOVAL_PROGRAM
!packhdr "${HEADER}" '"$VEMBRIO_PYTHON" "$VEMBRIO_MANIFEST_TOOL" "$VEMBRIO_HEADER" "Remove ${PRODUCT}"'
!else
!packhdr "${HEADER}" '"$VEMBRIO_PYTHON" "$VEMBRIO_MANIFEST_TOOL" "$VEMBRIO_HEADER" "${PRODUCT} Setup"'
!endif

; The install folder, read as Windows reads it, once it is chosen.
Var Target
; The folder the new version is written into, beside the target; the
; previous installation while it is moved aside; the topmost folder this
; install had to create above the target.
Var Parent
Var Staging
Var Previous
Var CreatedFolder
; 1 when the target holds an installation that this setup updates.
Var Update
; Where the target came from, for the log.
Var TargetSource
; The exit code a failure of the section ends with, its meaning and its box.
Var FailureCode
Var FailureMeaning
Var FailureText
; The finish page's last lines: the user's entries kept under other names,
; or how to close the setup.
Var FinishNote
; The version installed in the target, and the pages' texts for a first
; install or an update of it.
Var InstalledVersion
; The key's DisplayVersion where it reads as a version, and the folder of
; that installation.
Var KeyVersion
Var KeyFolder
Var WelcomeText
Var FolderText
Var FinishText
; The default folder, read as Windows reads it: the example of each box
; that refuses a folder.
Var DefaultFolder
; 1 while the setup removes the installation (/UNINSTALL): its boxes are
; those of the uninstaller.
Var Uninstalling
; The language of the texts that $(...) gives now: NSIS's own pick while
; .onInit runs, the setup's ($LANGUAGE) after it.
Var TextsLanguage

; The pages.
!define MUI_ICON "${ICON}"
; No uninstaller of its own, but an uninstaller icon other than the
; installer's makes makensis redraw the installer's.
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDE_PICTURE}"
!define MUI_ABORTWARNING
; Quitting by mistake loses what was chosen: No is the default.
!define MUI_ABORTWARNING_CANCEL_DEFAULT
!define MUI_CUSTOMFUNCTION_ABORT UserCancels
; The texts of a first install or of an update, set once the pages speak
; the setup's language.
!define MUI_PAGE_CUSTOMFUNCTION_PRE NotePageTexts
!define MUI_WELCOMEPAGE_TEXT "$WelcomeText"
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE LeaveFolderPage
; The page's own checks would only grey out Install: the leave function
; says what is wrong instead.
!define MUI_DIRECTORYPAGE_VERIFYONLEAVE
!define MUI_DIRECTORYPAGE_TEXT_TOP "$FolderText"
; The page's other words ours too, so that it names the folder one way.
!define MUI_PAGE_HEADER_TEXT "$(FolderTitle)"
!define MUI_PAGE_HEADER_SUBTEXT "$(FolderSubtitle)"
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "$(FolderBox)"
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE LeaveProgressPage
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$FinishText"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PRODUCT}.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(StartProduct)"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW ShowFinishPage
!insertmacro MUI_PAGE_FINISH

; The languages, picked by Windows' display language in .onInit; English,
; the first, for any other. Each has its own file of the setup's texts; a
; text missing in one fails the build (makensis -WX). LANGUAGE_IDS lists
; them, for the pick.
!macro Text name text
  LangString ${name} ${TEXT_LANGUAGE} "${text}"
  !if ${TEXT_LANGUAGE} == ${LANG_ENGLISH}
    ; The log's words, English in every language.
    !define EN_${name} "${text}"
  !endif
!macroend
!define Text "!insertmacro Text"
!macro Language name
  !insertmacro MUI_LANGUAGE "${name}"
  !include "${__FILEDIR__}/languages/${name}.nsh"
  !ifdef LANGUAGE_IDS
    !define /redef LANGUAGE_IDS "${LANGUAGE_IDS} ${TEXT_LANGUAGE}"
  !else
    !define LANGUAGE_IDS "${TEXT_LANGUAGE}"
  !endif
!macroend
!insertmacro Language English
!insertmacro Language German
!insertmacro Language French
!insertmacro Language Spanish
!insertmacro Language Italian
!insertmacro Language PortugueseBR
!insertmacro Language Dutch
!insertmacro Language Polish
!insertmacro Language Japanese
!insertmacro Language SimpChinese

; One line of the log given with /LOG=; nothing without it.
!macro Log text
  VembrioSetup::Log "${text}"
!macroend
!define Log "!insertmacro Log"

; Ends the setup with an outcome's code, written last into the log.
!macro EndSetup code meaning
!ifdef REMOVAL_PROGRAM
  Call LeaveOwnImage
!endif
  ${Log} "Exit code ${code}: ${meaning}."
  SetErrorLevel ${code}
  Quit
!macroend
!define EndSetup "!insertmacro EndSetup"

; The setup's text of that name in the setup's language. While .onInit
; runs, $(...) gives NSIS's own pick, which takes a listed language for
; any of its countries; where the setup's pick differs (Traditional
; Chinese, Portugal's Portuguese), it is English, the log's words.
!macro Say var name
  ${If} $LANGUAGE = $TextsLanguage
    StrCpy ${var} "$(${name})"
  ${Else}
    StrCpy ${var} "${EN_${name}}"
  ${EndIf}
!macroend
!define Say "!insertmacro Say"

; The setup window's caption, as NSIS's English words make it.
!macro SetupCaption var
  ${If} $LANGUAGE = $TextsLanguage
    StrCpy ${var} "$(^SetupCaption)"
  ${Else}
    StrCpy ${var} "${PRODUCT} Setup"
  ${EndIf}
!macroend

; A box of the setup, or of the managed uninstall with the uninstaller's
; caption; none when silent. BoxText shows a text, Box the text of that
; name.
!macro BoxText flags text
  ${IfNot} ${Silent}
    StrCpy $R5 "${text}"
    !insertmacro SetupCaption $R6
    ${If} $Uninstalling = 1
      ${Say} $R6 UninstallCaption
    ${EndIf}
    System::Call 'user32::MessageBoxW(p $HWNDPARENT, w R5, w R6, i ${flags}) i .R0'
  ${EndIf}
!macroend
!define BoxText "!insertmacro BoxText"
!macro Box flags name
  ${IfNot} ${Silent}
    ${Say} $R5 ${name}
    ${BoxText} ${flags} "$R5"
  ${EndIf}
!macroend
!define Box "!insertmacro Box"
; MessageBoxW's flags, for the boxes of either caption.
!define BOX_ERROR 0x10
!define BOX_WARNING 0x30
!define BOX_INFORMATION 0x40
; A question, Yes and No; the same with No the default; the answer Yes.
!define BOX_YES_NO_QUESTION 0x24
!define BOX_YES_NO_QUESTION_NO_DEFAULT 0x124
!define BOX_ANSWER_YES 6
!define BOX_ANSWER_NO 7

; A question's answer in $R0: Yes goes on; No ends the setup as the
; user's cancel; anything else is a box that could not show (MessageBoxW
; gives 0, and Wine -1 without a display), which asked nothing and ends as
; a failure, with nothing changed.
!macro EndUnlessYes
  ${If} $R0 = ${BOX_ANSWER_NO}
    ${Log} "Cancelled by the user."
    ${EndSetup} ${EXIT_CANCELLED} "cancelled by the user"
  ${ElseIf} $R0 <> ${BOX_ANSWER_YES}
    ${Log} "Failed: the question could not be shown, so nothing was changed."
    ${EndSetup} ${EXIT_FAILED} "the question could not be shown"
  ${EndIf}
!macroend
!define EndUnlessYes "!insertmacro EndUnlessYes"

; A refusal: its box with the text of that name, its code, and its words
; in the log.
!macro Refuse code name icon meaning
  ${Log} "Refused: ${EN_${name}}"
  ${Box} ${icon} ${name}
  ${EndSetup} ${code} "${meaning}"
!macroend
!define Refuse "!insertmacro Refuse"

; $INSTDIR as the install folder it stands for, read as Windows reads it:
; full and canonical, its last name the product's (the uninstaller removes
; a folder only then). $R0 = "usable", "unusable", "too long" or "link"
; (a link to another folder: a removal's last step would act on the link,
; and a rename under Wine on what it points to); $R1 the folder, or the
; text as given when it is not usable.
Function ReadTarget
  VembrioSetup::TargetFolder "$INSTDIR" ${PAYLOAD_ROOM}
  Pop $R0
  Pop $R1
  ${If} $R0 == "usable"
    StrCpy $INSTDIR $R1
  ${EndIf}
FunctionEnd

; $R2 = the box's text for a folder that ReadTarget did not take, naming
; why; $R3 the same in the log's words.
!macro UnusableText name
  ${Say} $R2 ${name}
  StrCpy $R3 "${EN_${name}}"
!macroend
Function UnusableTargetText
  ${If} $R0 == "too long"
    !insertmacro UnusableText FolderTooLong
    Return
  ${EndIf}
  ${If} $R0 == "link"
    !insertmacro UnusableText FolderLinked
    Return
  ${EndIf}
  VembrioSetup::FolderRefusal "$R1"
  Pop $R2
  Pop $R4
  ${If} $R2 == "character"
    !insertmacro UnusableText FolderCharacter
  ${ElseIf} $R2 == "invisible"
    !insertmacro UnusableText FolderInvisible
  ${ElseIf} $R2 == "incomplete"
    !insertmacro UnusableText FolderIncomplete
  ${Else}
    !insertmacro UnusableText FolderUnusable
  ${EndIf}
FunctionEnd

; Silent, or before the pages: a folder not taken ends the setup.
Function RefuseUnusableTarget
  Call UnusableTargetText
  ${Log} "Refused: $R3"
  ; The box's answer takes $R0.
  StrCpy $R7 $R0
  ${BoxText} ${BOX_ERROR} "$R2"
  ${If} $R7 == "too long"
    ${EndSetup} ${EXIT_FOLDER_TOO_LONG} "the folder is too long"
  ${EndIf}
  ${If} $R7 == "link"
    ${EndSetup} ${EXIT_FOLDER_UNUSABLE} "the folder is a link to another folder"
  ${EndIf}
  ${EndSetup} ${EXIT_FOLDER_UNUSABLE} "the folder is not usable"
FunctionEnd

; $R0 = 1 when $INSTDIR may take the installation: it does not exist, is
; empty (but for this setup's log), or holds an installation already.
Function CheckFolderRule
  VembrioSetup::FolderTakesInstallation "$INSTDIR"
  Pop $R0
FunctionEnd

; $R0 = 1 when a process whose image lies in $INSTDIR or below runs, the
; test the uninstaller makes; folders compared, not texts.
Function CheckRunningProgram
  VembrioSetup::ProgramRunning "$INSTDIR"
  Pop $R0
FunctionEnd

; $R3 = the drive of $INSTDIR as a person names it: "S:", or the share
; "\\server\share".
Function DriveOfTarget
  StrCpy $R3 $INSTDIR 2
  ${If} $R3 == "\\"
    ; Up to the backslash after the share's name.
    StrCpy $R4 0
    StrCpy $R5 2
    ${Do}
      StrCpy $R3 $INSTDIR 1 $R5
      ${If} $R3 == "\"
        IntOp $R4 $R4 + 1
      ${EndIf}
      ${IfThen} $R3 == "" ${|} ${Break} ${|}
      ${IfThen} $R4 = 2 ${|} ${Break} ${|}
      IntOp $R5 $R5 + 1
    ${Loop}
    StrCpy $R3 $INSTDIR $R5
  ${EndIf}
FunctionEnd

; A size as SpaceCheck gives it ("1.5 M") with the given units ("1.5 MB").
!macro SizeText var kilo mega giga byte
  StrCpy $R6 ${var} 1 -1
  StrCpy ${var} ${var} -2
  ${If} $R6 == "K"
    StrCpy ${var} "${var}${kilo}${byte}"
  ${ElseIf} $R6 == "M"
    StrCpy ${var} "${var}${mega}${byte}"
  ${Else}
    StrCpy ${var} "${var}${giga}${byte}"
  ${EndIf}
!macroend

; $R0 = 1 when the drive has room for the whole new version beside the
; old one; $R1 the space needed and $R2 the space available, in the log's
; English units, and $R3 the drive. SizesInLanguage then gives $R1 and $R2
; in the units of the language, as the folder page shows sizes, for a box.
Function CheckSpace
  ${GetParent} "$INSTDIR" $R1
  SectionGetSize 0 $R2
  VembrioSetup::SpaceCheck "$R1" $R2
  Pop $R0
  Pop $R1
  Pop $R2
  StrCpy $R8 $R1
  StrCpy $R9 $R2
  !insertmacro SizeText $R1 " K" " M" " G" "B"
  !insertmacro SizeText $R2 " K" " M" " G" "B"
  Call DriveOfTarget
FunctionEnd

Function SizesInLanguage
  StrCpy $R1 $R8
  StrCpy $R2 $R9
  !insertmacro SizeText $R1 "$(^Kilo)" "$(^Mega)" "$(^Giga)" "$(^Byte)"
  !insertmacro SizeText $R2 "$(^Kilo)" "$(^Mega)" "$(^Giga)" "$(^Byte)"
FunctionEnd

; $R0 = 1 when a file can be made where the install writes first: the
; folder that holds the target, or the nearest one above that exists. The
; test file goes when it is closed; one left there counts as written.
!define GENERIC_WRITE 0x40000000
!define CREATE_NEW 1
!define FILE_FLAG_DELETE_ON_CLOSE 0x04000000
!define ERROR_FILE_EXISTS 80
Function CheckWritable
  ${GetParent} "$INSTDIR" $R1
  ; An empty drive's root shows no entry to look for: a drive stops it.
  ${DoUntil} ${FileExists} "$R1\*.*"
    StrLen $R2 $R1
    ${IfThen} $R2 <= 2 ${|} ${Break} ${|}
    ${GetParent} "$R1" $R1
  ${Loop}
  StrCpy $R0 1
  ${If} $R1 != ""
    System::Call 'kernel32::CreateFileW(w "$R1\${PRODUCT} Setup.write-test", i ${GENERIC_WRITE}, i 0, p 0, i ${CREATE_NEW}, i ${FILE_FLAG_DELETE_ON_CLOSE}, p 0) p .R2 ?e'
    Pop $R3
    ${If} $R2 = -1
      ${IfThen} $R3 != ${ERROR_FILE_EXISTS} ${|} StrCpy $R0 0 ${|}
    ${Else}
      System::Call 'kernel32::CloseHandle(p R2)'
    ${EndIf}
  ${EndIf}
FunctionEnd

; Whether $INSTDIR holds an installation that this setup updates, and
; its version, as its launcher's version resource gives it, else as the
; key's DisplayVersion gives it for the key's folder; none where neither
; gives one.
Function NoteUpdate
  StrCpy $Update 0
  StrCpy $InstalledVersion ""
  ${If} ${FileExists} "$INSTDIR\${PRODUCT}.exe"
  ${OrIf} ${FileExists} "$INSTDIR\Uninstall ${PRODUCT}.exe"
    StrCpy $Update 1
    ClearErrors
    GetDLLVersion "$INSTDIR\${PRODUCT}.exe" $R2 $R3
    ${IfNot} ${Errors}
      IntOp $R4 $R2 >> 16
      IntOp $R2 $R2 & 0xFFFF
      IntOp $R3 $R3 >> 16
      StrCpy $InstalledVersion "$R4.$R2.$R3"
    ${ElseIf} $KeyVersion != ""
    ${AndIf} $INSTDIR == $KeyFolder
      StrCpy $InstalledVersion $KeyVersion
    ${EndIf}
  ${EndIf}
FunctionEnd

; $R0 = this setup's version against the one it replaces in the target:
; "newer", "same", "older", or "unknown" where none is known. In the key's
; folder that is the key's version, which the downgrade question named and
; the user answered; elsewhere the one NoteUpdate found. $InstalledVersion
; is then the one compared.
Function NoteReplacement
  StrCpy $R0 "unknown"
  ${If} $KeyVersion != ""
  ${AndIf} $INSTDIR == $KeyFolder
    StrCpy $InstalledVersion $KeyVersion
  ${EndIf}
  ${If} $InstalledVersion != ""
    VembrioSetup::OrderOfVersions "${VERSION}" "$InstalledVersion"
    Pop $R0
  ${EndIf}
FunctionEnd

; The pages' texts for what the target holds: an update names the
; installed version where its launcher gives it.
Function NotePageTexts
  Call NoteUpdate
  ${If} $Update = 1
  ${AndIf} $InstalledVersion != ""
    StrCpy $WelcomeText "$(WelcomeUpdate)"
    StrCpy $FolderText "$(FolderUpdate)"
  ${ElseIf} $Update = 1
    StrCpy $WelcomeText "$(WelcomeUpdateEarlier)"
    StrCpy $FolderText "$(FolderUpdateEarlier)"
  ${Else}
    StrCpy $WelcomeText "$(WelcomeInstall)"
    StrCpy $FolderText "$(FolderInstall)"
  ${EndIf}
FunctionEnd

; The folder given with /D= (or /d=), read from the raw command line as the
; setup's own start-up reads it, with forward slashes taken as
; backslashes, and as Windows reads it, whatever its length; else the last
; install's folder; else the default. A folder given that is not a full
; path is refused: the default folder in its place would put the
; application where nobody asked.
Function TakeGivenFolder
  VembrioSetup::GivenFolder ${PAYLOAD_ROOM}
  Pop $R0
  Pop $R1
  ${If} $R0 == "usable"
    StrCpy $INSTDIR $R1
    StrCpy $TargetSource "/D="
  ${ElseIf} $R0 != "none"
    ${Log} "Folder given with /D=: $R1"
    Call RefuseUnusableTarget
  ${Else}
    ReadRegStr $R1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    StrCpy $TargetSource "the default"
    ${If} $R1 != ""
      StrCpy $TargetSource "the last install"
      ; The key's text as written: $INSTDIR drops the characters that no
      ; folder holds, which would make another folder of it.
      VembrioSetup::TargetFolder "$R1" ${PAYLOAD_ROOM}
      Pop $R0
      Pop $R1
      ${If} $R0 == "usable"
        StrCpy $INSTDIR $R1
      ${EndIf}
    ${Else}
      Call ReadTarget
    ${EndIf}
  ${EndIf}
  ${If} $R0 != "usable"
  ${AndIf} $TargetSource == "the last install"
    ; A damaged key is no reason to refuse: the default takes its place.
    ${Log} "The last install's folder $\"$R1$\" is not usable; the default folder is taken."
    StrCpy $INSTDIR "${DEFAULT_FOLDER}"
    StrCpy $TargetSource "the default"
    Call ReadTarget
  ${EndIf}
  ${If} $R0 != "usable"
    Call RefuseUnusableTarget
  ${EndIf}
  StrCpy $Target $INSTDIR
  ${Log} "Target folder: $INSTDIR (from $TargetSource)"
FunctionEnd

; Before the checks: an uninstall that is still deleting the target is
; waited for, or its deletion would take the new installation; then what a
; killed setup left beside the target is finished (the plugin logs how).
Function PrepareTarget
  VembrioSetup::CleanupPending "$INSTDIR"
  Pop $R0
!ifdef REMOVAL_PROGRAM
  ; That clean-up deletes this program's own image, which it cannot while
  ; this program runs: waiting would only keep it from its work.
  ${If} $R0 = 1
    ${Refuse} ${EXIT_TRY_AGAIN} StillRemoving ${BOX_WARNING} "an uninstall is still removing the folder; try again later"
  ${EndIf}
!endif
  ${If} $R0 = 1
    ${Log} "Waiting for the removal of ${PRODUCT} from $\"$INSTDIR$\", at most ${CLEANUP_WAIT_MS} ms"
    ${IfNot} ${Silent}
      ${Say} $R5 WaitingText
      ${Say} $R6 WaitingTitle
      Banner::show /set 76 "$R5" "$R6"
    ${EndIf}
    VembrioSetup::WaitForCleanup "$INSTDIR" ${CLEANUP_WAIT_MS}
    Pop $R0
    ${IfNot} ${Silent}
      Banner::destroy
    ${EndIf}
    ${If} $R0 = 0
      ${Log} "The removal did not end within the wait."
      ${Refuse} ${EXIT_TRY_AGAIN} StillRemoving ${BOX_WARNING} "an uninstall is still removing the folder; try again later"
    ${EndIf}
    ${Log} "The removal has ended."
  ${EndIf}
  VembrioSetup::FinishKilledSetup "$INSTDIR"
  Pop $R0
FunctionEnd

; Before the pages: this setup's version against the installed one (the
; key's DisplayVersion, while its folder holds an installation), compared
; as numbers. An older one is refused when silent (1638, the log says how to
; go back on purpose) and asked about otherwise, No by default; a version
; that cannot be read is updated as any other.
Function CheckInstalledVersion
  ReadRegStr $R1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R1 == ""
    Return
  ${EndIf}
  ; The installation in the key's folder as written, or as the setup reads
  ; it for its install folder: another tool may write it with a backslash,
  ; a blank or a dot at its end, which Windows drops. The folder compared
  ; with the install folder is the one read, where the setup takes it.
  StrCpy $KeyFolder $R1
  VembrioSetup::TargetFolder "$R1" ${PAYLOAD_ROOM}
  Pop $R0
  Pop $R2
  ${If} $R0 == "usable"
    StrCpy $KeyFolder $R2
  ${EndIf}
  VembrioSetup::InstallationIn "$R1"
  Pop $R0
  ${If} $R0 == "none"
  ${AndIf} $KeyFolder != $R1
    VembrioSetup::InstallationIn "$KeyFolder"
    Pop $R0
  ${EndIf}
  ${If} $R0 == "none"
    StrCpy $KeyFolder ""
    Return
  ${EndIf}
  ; ReadRegStr gives a DWORD as its number and sets the error flag, and
  ; gives nothing for any other kind but text.
  ClearErrors
  ReadRegStr $R1 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} ${Errors}
    ${Log} "The installed version in the key is missing or not a text; this setup updates the installation as any other."
    Return
  ${EndIf}
  VembrioSetup::OrderOfVersions "${VERSION}" "$R1"
  Pop $R0
  ${If} $R0 == "unknown"
    ${Log} "The installed version $\"$R1$\" cannot be read as a version; this setup updates the installation as any other."
    Return
  ${EndIf}
  StrCpy $KeyVersion $R1
  ${If} $R0 == "newer"
    ${Log} "Installed version $R1; this setup's ${VERSION} is newer: an update."
    Return
  ${ElseIf} $R0 == "same"
    ${Log} "Installed version $R1; this setup's ${VERSION} is the same: a repair."
    Return
  ${EndIf}
  ${Log} "Installed version $R1; this setup's ${VERSION} is older."
  ${If} ${Silent}
    ${Log} "To go back to ${VERSION} on purpose, remove the installed version first with $\"${PRODUCT} Setup.exe$\" /UNINSTALL /S (your own files stay), then run this setup."
    ${Refuse} ${EXIT_NEWER_INSTALLED} NewerInstalled ${BOX_ERROR} "a newer version is installed"
  ${EndIf}
  ${Log} "Asked: ${EN_Downgrade}"
  ${Box} ${BOX_YES_NO_QUESTION_NO_DEFAULT} Downgrade
  ${EndUnlessYes}
  ${Log} "The user chose to install the older version ${VERSION}."
FunctionEnd

!include "${__FILEDIR__}/removal.nsh"

; $R2 = a window of the setup that runs, with the caption $R6 (its pages
; or one of its boxes), or 0. The box of a setup refused as this one has
; the same caption, but its setup holds nothing: it is passed over by its
; text.
!define SMTO_ABORTIFHUNG 2
Function FindWorkingSetup
  StrCpy $R2 0
  ${Do}
    FindWindow $R2 "#32770" "$R6" "" $R2
    ${IfThen} $R2 = 0 ${|} ${ExitDo} ${|}
    ; A box's text is its static control 0xFFFF. GetWindowTextW reads no
    ; control of another process; a window that does not answer within
    ; 2 s counts as at work.
    GetDlgItem $R3 $R2 0xFFFF
    StrCpy $R4 ""
    System::Call 'user32::SendMessageTimeoutW(p R3, i ${WM_GETTEXT}, p ${NSIS_MAX_STRLEN}, w .R4, i ${SMTO_ABORTIFHUNG}, i 2000, *p 0)'
    ${Say} $R3 AlreadyRunning
    ${Say} $R5 AlreadyUninstalling
    ${If} $R4 != $R3
    ${AndIf} $R4 != $R5
      ${Say} $R3 AlreadyRunningUnseen
      ${IfThen} $R4 != $R3 ${|} ${ExitDo} ${|}
    ${EndIf}
  ${Loop}
FunctionEnd

!define ERROR_ALREADY_EXISTS 183
Function .onInit
!ifdef REMOVAL_PROGRAM
  ; Before anything else: a setup started at the same time could move this
  ; program's image aside and put another version's in its place.
  VembrioSetup::HoldOwnImage
  Pop $OwnImageHeld
  Call ReadOwnCleanup
  StrCpy $CleanupWasPending $R0
!endif
  ; The texts' language: Windows' display language where the setup has
  ; it, in the same written form (German for Austria, English for Taiwan).
  ; NSIS's own pick, which $(...) gives until .onInit ends, takes any
  ; country of a listed language.
  StrCpy $TextsLanguage $LANGUAGE
  VembrioSetup::SetupLanguage "${LANGUAGE_IDS}"
  Pop $LANGUAGE
  VembrioSetup::StartLog
  Pop $R0
!ifdef REMOVAL_PROGRAM
  ${Log} "Remove ${PRODUCT} ${VERSION}"
  ${If} $OwnImageHeld != 1
    ${Log} "Could not hold this program's own file open: a setup started meanwhile could move it aside."
  ${EndIf}
!else
  ${Log} "${PRODUCT} Setup ${VERSION}"
!endif
  ; The raw line: $CMDLINE has lost its /D=.
  VembrioSetup::LogCommandLine
  ${If} ${Silent}
    ${Log} "Silent"
  ${Else}
    ${Log} "Interactive"
  ${EndIf}
  ; One setup at a time: two would write and swap the same folder. The
  ; uninstaller holds the same lock while it removes.
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "VembrioStudioSetup") p .R0 ?e'
  Pop $R1
  ${If} $R0 = 0
    ; No lock (another kind of object has its name): going on could
    ; write the folder beside a setup that has it.
    ${Log} "Could not take the setup's lock (error $R1)."
    StrCpy $R1 ${ERROR_ALREADY_EXISTS}
  ${EndIf}
  ${If} $R1 = ${ERROR_ALREADY_EXISTS}
    ; A refused setup holds nothing: the lock must go with the one that
    ; runs, not stay while this one's box is open.
    System::Call 'kernel32::CloseHandle(p R0)'
    ; The other's window first, so that the box says what runs: an
    ; uninstall (its boxes bear the uninstall caption: the managed one's in
    ; this setup's language, the installed uninstaller's in English, the
    ; same text), a setup (its pages or its boxes), or one with no window
    ; at all (silent). Only the lock's holder or the uninstaller shows the
    ; uninstall caption; a setup refused as this one shows the setup's.
    ${Say} $R6 UninstallCaption
    FindWindow $R2 "#32770" "$R6"
    ${If} $R2 = 0
    ${AndIf} $R6 != "${EN_UninstallCaption}"
      FindWindow $R2 "#32770" "${EN_UninstallCaption}"
    ${EndIf}
    ${If} $R2 <> 0
      ${Log} "Refused: ${EN_AlreadyUninstalling}"
      ${Box} ${BOX_WARNING} AlreadyUninstalling
    ${Else}
      !insertmacro SetupCaption $R6
      Call FindWorkingSetup
      ${If} $R2 = 0
        ; Past the welcome page the caption ends in Modern UI's blank
        ; subcaption.
        StrCpy $R6 "$R6 "
        Call FindWorkingSetup
      ${EndIf}
      ${If} $R2 <> 0
        ${Log} "Refused: ${EN_AlreadyRunning}"
        ${Box} ${BOX_WARNING} AlreadyRunning
      ${Else}
        ${Log} "Refused: ${EN_AlreadyRunningUnseen}"
        ${Box} ${BOX_WARNING} AlreadyRunningUnseen
      ${EndIf}
    ${EndIf}
    ; Then that window in front where the user looks, if it is still there
    ; once the box is answered.
    ${If} $R2 <> 0
      System::Call 'user32::IsWindow(p R2) i .R3'
      ${If} $R3 <> 0
        System::Call 'user32::IsIconic(p R2) i .R3'
        ; Async: ShowWindow waits for the window's program, which may hang.
        ${If} $R3 <> 0
          System::Call 'user32::ShowWindowAsync(p R2, i ${SW_RESTORE})'
        ${EndIf}
        System::Call 'user32::SetForegroundWindow(p R2)'
      ${EndIf}
    ${EndIf}
    ${EndSetup} ${EXIT_TRY_AGAIN} "another setup or an uninstall is running; try again later"
  ${EndIf}
  SetShellVarContext current
  StrCpy $INSTDIR "${DEFAULT_FOLDER}"
  Call ReadTarget
  StrCpy $DefaultFolder $INSTDIR
  ; /UNINSTALL: the managed removal instead, which ends the setup.
!ifdef REMOVAL_PROGRAM
  Call Uninstall
!endif
  VembrioSetup::UninstallAsked
  Pop $R0
  ${If} $R0 = 1
    Call Uninstall
  ${EndIf}
  Call TakeGivenFolder
  Call PrepareTarget
  Call CheckInstalledVersion
  ; Silent: every check before anything is written.
  ${If} ${Silent}
    Call CheckFolderRule
    ${If} $R0 = 0
      ${Refuse} ${EXIT_FOLDER_NOT_EMPTY} FolderOtherFiles ${BOX_ERROR} "the folder holds other files"
    ${EndIf}
    Call CheckRunningProgram
    ${If} $R0 = 1
      ${Refuse} ${EXIT_PROGRAM_RUNNING} RunningSilent ${BOX_WARNING} "a program of the folder is running"
    ${EndIf}
    Call CheckSpace
    ${If} $R0 = 0
      ${Refuse} ${EXIT_DISK_FULL} NoSpace ${BOX_ERROR} "not enough space"
    ${EndIf}
  ${EndIf}
  ; From here on NSIS gives the texts of $LANGUAGE.
  StrCpy $TextsLanguage $LANGUAGE
FunctionEnd

; The folder page's text for the folder now in its field, once the page
; stays (after its box, whose text the registers hold): what NotePageTexts
; says of $INSTDIR, or a first install's where the field holds no folder
; the setup takes ($R0 not "usable"), which can hold no installation.
Function ShowFolderText
  ${If} $R0 == "usable"
    Call NotePageTexts
  ${Else}
    StrCpy $FolderText "$(FolderInstall)"
  ${EndIf}
  FindWindow $R0 "#32770" "" $HWNDPARENT
  GetDlgItem $R0 $R0 1006
  SendMessage $R0 ${WM_SETTEXT} 0 "STR:$FolderText"
FunctionEnd

; A box of the folder page, which keeps the page; its words in the log.
!macro KeepPage name
  ${Log} "Refused on the folder page: ${EN_${name}}"
  MessageBox MB_OK|MB_ICONEXCLAMATION "$(${name})"
  StrCpy $R0 "usable"
  Call ShowFolderText
  Abort
!macroend

; The folder page's checks: a folder not taken, a folder of other files, a
; folder that cannot be written and a drive without the space keep the
; page; a running program of the folder waits for Retry, or Cancel ends
; the setup. The folder is the field's text as typed: the page's own
; $INSTDIR has lost / : * ? " < > | and control characters, and would
; install where nobody typed. A folder that the setup reads otherwise than
; typed (the product's name added) is shown in the field first, and the
; page stays for the user to see where the files go.
Function LeaveFolderPage
  FindWindow $R0 "#32770" "" $HWNDPARENT
  GetDlgItem $R7 $R0 1019
  VembrioSetup::FieldFolder $R7 ${PAYLOAD_ROOM}
  Pop $R0
  Pop $R1
  ${If} $R0 != "usable"
    Call UnusableTargetText
    ${Log} "Refused on the folder page: $R3"
    MessageBox MB_OK|MB_ICONEXCLAMATION "$R2"
    Call ShowFolderText
    Abort
  ${EndIf}
  StrCpy $INSTDIR $R1
  System::Call 'user32::GetWindowTextW(p R7, w .R2, i ${NSIS_MAX_STRLEN})'
  ${If} $R2 != $INSTDIR
    ${Log} "The folder page shows the install folder $\"$INSTDIR$\"."
    SendMessage $R7 ${WM_SETTEXT} 0 "STR:$INSTDIR"
    StrCpy $R0 "usable"
    Call ShowFolderText
    Abort
  ${EndIf}
  StrCpy $TargetSource "the page"
  StrCpy $Target $INSTDIR
  ${Log} "Target folder: $INSTDIR (from the page)"
  Call PrepareTarget
  Call CheckFolderRule
  ${If} $R0 = 0
    !insertmacro KeepPage FolderOtherFiles
  ${EndIf}
  Call CheckWritable
  ${If} $R0 = 0
    !insertmacro KeepPage FolderNotWritable
  ${EndIf}
  Call CheckSpace
  ${If} $R0 = 0
    ${Log} "Refused on the folder page: ${EN_NoSpace}"
    Call SizesInLanguage
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(NoSpace)"
    StrCpy $R0 "usable"
    Call ShowFolderText
    Abort
  ${EndIf}
  Call CheckRunningProgram
  ${DoWhile} $R0 = 1
    ${Log} "Asked: ${EN_Running}"
    ${If} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(Running)" IDCANCEL`
      ${EndSetup} ${EXIT_CANCELLED} "cancelled by the user"
    ${EndIf}
    Call CheckRunningProgram
  ${Loop}
  Call NotePageTexts
FunctionEnd

Function UserCancels
  ${Log} "Cancelled by the user."
  ${Log} "Exit code ${EXIT_CANCELLED}: cancelled by the user."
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

; Removes what this install made: its own folder (after the user's entries
; it took went back), and the folders it made above the target, as far as
; they are empty.
Function RemoveWhatWasMade
  ; A process cannot remove its own current folder.
  SetOutPath "$TEMP"
  ${If} $Staging != ""
    VembrioSetup::DiscardNewVersion "$INSTDIR" "$Staging"
    Pop $R1
    ${If} $R1 = 1
      ${Log} "Removed the new version's folder $\"$Staging$\"."
    ${Else}
      ${Log} "Kept $\"$Staging$\": it still holds entries of the user's; the next setup moves them back."
    ${EndIf}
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

; Ends the section with a failure: its code and meaning for .onInstFailed,
; its reason in the log.
!macro FailWith code meaning reason
  StrCpy $FailureCode ${code}
  StrCpy $FailureMeaning "${meaning}"
  ${Log} "Failed: ${reason}"
  Abort "${reason}"
!macroend
!define FailWith "!insertmacro FailWith"

; A rename of the swap that failed: held by another program, or else.
!macro FailedMove reason
  VembrioSetup::MoveWasHeld
  Pop $R0
  ${If} $R0 = 1
    ${FailWith} ${EXIT_FILE_IN_USE} "a file of the installed version is held open" "${reason} A file of it is held open by another program."
  ${Else}
    ${FailWith} ${EXIT_FAILED} "failed" "${reason}"
  ${EndIf}
!macroend
!define FailedMove "!insertmacro FailedMove"

Section
  StrCpy $FailureCode ${EXIT_FAILED}
  StrCpy $FailureMeaning "failed"
  StrCpy $FailureText "$(Failed)"
  StrCpy $FinishNote "$(FinishClose)"
  ; The page sets $INSTDIR again from its own reading when it is left.
  StrCpy $INSTDIR $Target

  Call NoteUpdate
  ${If} $Update = 1
    ${Log} "Updating the installation in $\"$INSTDIR$\""
  ${Else}
    ${Log} "Installing for the first time into $\"$INSTDIR$\""
  ${EndIf}

  ; The new version, complete, in a new folder beside the target.
  ${GetParent} "$INSTDIR" $Parent
  Call MakeParentFolder
  ; A name of its own, nothing that is there taken, with the mark in it first.
  VembrioSetup::MakeNewVersionFolder "$INSTDIR"
  Pop $Staging
  ${If} $Staging == ""
    ${FailWith} ${EXIT_FAILED} "failed" "Could not create a folder in $Parent."
  ${EndIf}
  ${Log} "Writing the new version into $\"$Staging$\""
  ; Thousands of files: the status line names each, the list only the steps.
  DetailPrint "$(WritingFiles)"
  SetDetailsPrint textonly
  SetOutPath "$Staging"
!ifndef REMOVAL_PROGRAM
  File "/oname=${PRODUCT}.exe" "${LAUNCHER}"
  File "/oname=Uninstall ${PRODUCT}.exe" "${UNINSTALLER}"
  File "/oname=${REMOVAL_NAME}" "${REMOVAL}"
  File "/oname=${RECORD_NAME}" "${RECORD}"
  File /r "${PAYLOAD}\*"
!endif
  SetOutPath "$TEMP"
  SetDetailsPrint both
  ; Whole: from now on its programs and record are its proof.
  Delete "$Staging\${NEW_VERSION_MARK}"
  ${If} ${FileExists} "$Staging\${NEW_VERSION_MARK}"
    ${FailWith} ${EXIT_FAILED} "failed" "Could not complete the new version in $Staging."
  ${EndIf}
  ${Log} "The new version is written whole."

  ; Started while the files were written?
  Call CheckRunningProgram
  ${If} $R0 = 1
    ${FailWith} ${EXIT_PROGRAM_RUNNING} "a program of the folder is running" "${PRODUCT} is running."
  ${EndIf}

  ; The user's own entries at the top go into the new version.
  ${If} ${FileExists} "$INSTDIR\*.*"
    VembrioSetup::MoveUserEntries "$INSTDIR" "$Staging"
    Pop $R0
    Pop $R1
    ${If} $R0 = 0
      ${FailedMove} "Could not move your own files into the new version."
    ${EndIf}
    ${If} $R1 != ""
      StrCpy $FinishNote "$(FinishRenamed)"
    ${EndIf}
  ${EndIf}

  ; The swap: the previous installation aside, the new one in its place;
  ; each rename tries again for a moment while a scanner holds a file.
  ; The new version's swap mark, beside it, names where the installed one
  ; goes, so that a setup killed between the two renames is finished by the
  ; next.
  ${If} ${FileExists} "$INSTDIR\*.*"
    VembrioSetup::MoveAside "$INSTDIR" "$Staging"
    Pop $Previous
    ${If} $Previous == ""
      ${FailedMove} "Could not move the installed version aside."
    ${EndIf}
    ${Log} "Moved the installed version aside as $\"$Previous$\""
  ${EndIf}
  VembrioSetup::MoveFolder "$Staging" "$INSTDIR"
  Pop $R0
  ${If} $R0 = 0
    ${If} $Previous != ""
      VembrioSetup::MoveBack "$Previous" "$INSTDIR" "$Staging"
      Pop $R0
      ${If} $R0 = 0
        ; The new version keeps its swap mark: the next setup puts the
        ; installed version back.
        StrCpy $Staging ""
        StrCpy $FailureCode ${EXIT_NOT_IN_PLACE}
        StrCpy $FailureMeaning "the installed version could not be moved back; it is in $\"$Previous$\", and the next setup puts it back"
        StrCpy $FailureText "$(NotInPlace)"
        ${Log} "Failed: Could not put the new version in place, nor move the installed version back: it is in $\"$Previous$\"."
        Abort "Could not put the new version in place."
      ${EndIf}
      ${Log} "Moved the installed version back into place."
      StrCpy $Previous ""
    ${EndIf}
    ${FailedMove} "Could not put the new version in place."
  ${EndIf}
  ${Log} "Moved the new version into place as $\"$INSTDIR$\""
  ${If} $Update = 1
    Call NoteReplacement
    ${If} $R0 == "same"
      StrCpy $FinishText "$(FinishRepaired)"
    ${ElseIf} $R0 == "older"
      StrCpy $FinishText "$(FinishDowngraded)"
    ${Else}
      StrCpy $FinishText "$(FinishUpdated)"
    ${EndIf}
  ${Else}
    StrCpy $FinishText "$(FinishInstalled)"
  ${EndIf}
  VembrioSetup::CompleteSwap "$Staging"
  Pop $R0
  ${If} $R0 = 0
    ${Log} "Could not remove the swap's marks beside $\"$INSTDIR$\"; the next setup removes them."
  ${EndIf}
  StrCpy $Staging ""
  SetOutPath "$INSTDIR"

  ; The current user's own shortcuts, directly in the folders the
  ; uninstaller looks in; the working folder is the install folder.
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe" "" "$INSTDIR\${PRODUCT}.exe" 0 \
    SW_SHOWNORMAL "" "$(ShortcutDescription)"
  ${Log} "Wrote the Start-menu shortcut $\"$SMPROGRAMS\${PRODUCT}.lnk$\""
  ; An update keeps the user's choice of a Desktop shortcut.
  ${If} $Update = 0
  ${OrIf} ${FileExists} "$DESKTOP\${PRODUCT}.lnk"
    CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe" "" "$INSTDIR\${PRODUCT}.exe" 0 \
      SW_SHOWNORMAL "" "$(ShortcutDescription)"
    ${Log} "Wrote the Desktop shortcut $\"$DESKTOP\${PRODUCT}.lnk$\""
  ${EndIf}

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall ${PRODUCT}.exe"'
  ; For winget's uninstall --silent and every tool that removes the product
  ; with nobody to ask: the managed removal, from inside the installation.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${REMOVAL_NAME}" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "HelpLink" "${HOMEPAGE}"
  ; YYYYMMDD, the day of this install, in local time.
  System::Call '*(&i2 0, &i2 0, &i2 0, &i2 0, &i2 0, &i2 0, &i2 0, &i2 0) p .R3'
  System::Call 'kernel32::GetLocalTime(p R3)'
  System::Call '*$R3(&i2 .R4, &i2 .R5, &i2, &i2 .R6)'
  System::Free $R3
  IntFmt $R5 "%02u" $R5
  IntFmt $R6 "%02u" $R6
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallDate" "$R4$R5$R6"
  ; An install over a removal that did not end ends it.
  DeleteRegValue HKCU "${UNINSTALL_KEY}" "RemovalBegun"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; The size of the files above, as makensis counted it (in KiB).
  SectionGetSize 0 $R2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $R2
  ${Log} "Wrote the uninstall key HKCU\${UNINSTALL_KEY}"

  ; Nothing of the old version stays; a link in it goes as a link, and
  ; what cannot be removed is tried again by the next setup.
  ${If} $Previous != ""
    VembrioSetup::RemoveMovedAside "$INSTDIR" "$Previous"
    Pop $R0
    ${If} $R0 = 1
      ${Log} "Removed the previous version."
    ${Else}
      ${Log} "Could not remove all of the previous version; the next setup tries again."
    ${EndIf}
    StrCpy $Previous ""
  ${EndIf}
SectionEnd

; Once the section stopped short (a refusal, or NSIS's own abort after a
; file it could not write), the page stays with one button, which closes
; the setup and says so: NSIS would leave it saying Cancel. The Abort below
; also skips Modern UI's own header for an aborted install, which would
; otherwise go on saying that the files are being installed.
Function LeaveProgressPage
  ${If} ${Abort}
    GetDlgItem $R0 $HWNDPARENT 2
    SendMessage $R0 ${WM_SETTEXT} 0 "STR:$(^CloseBtn)"
    EnableWindow $R0 1
    ; DM_SETDEFID: Return presses it too.
    SendMessage $HWNDPARENT 0x401 2 0
    Abort
  ${EndIf}
FunctionEnd

; The note on renamed files, one line a file, runs longer than the room
; Modern UI leaves above its check box: the text then takes the page down
; to the check box, which moves to the page's foot. In dialog units, as
; Modern UI places them: the text from 120,45, 195 wide; the page 193 high.
Function ShowFinishPage
  ${If} $FinishNote != "$(FinishClose)"
    System::Call '*(i 120, i 45, i 315, i 163)p .R0'
    System::Call 'user32::MapDialogRect(p $mui.FinishPage, p R0)'
    System::Call '*$R0(i .R1, i .R2, i .R3, i .R4)'
    IntOp $R3 $R3 - $R1
    IntOp $R4 $R4 - $R2
    ; SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE
    System::Call 'user32::SetWindowPos(p $mui.FinishPage.Text, p 0, i 0, i 0, i R3, i R4, i 0x16)'
    System::Call '*$R0(i 120, i 168, i 315, i 178)'
    System::Call 'user32::MapDialogRect(p $mui.FinishPage, p R0)'
    System::Call '*$R0(i .R1, i .R2)'
    ; SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE
    System::Call 'user32::SetWindowPos(p $mui.FinishPage.Run, p 0, i R1, i R2, i 0, i 0, i 0x15)'
    System::Free $R0
  ${EndIf}
FunctionEnd

Function .onInstSuccess
  ${Log} "Exit code ${EXIT_INSTALLED}: installed."
FunctionEnd

; A file that could not be written (a full disk, say), a cancel on its box,
; or a refusal above: the previous installation is as it was. A write that
; failed with less space left than the largest file needs failed for want
; of space.
Function .onInstFailed
  ${If} $Staging != ""
  ${AndIf} $FailureCode = ${EXIT_FAILED}
    ${GetParent} "$INSTDIR" $R1
    VembrioSetup::SpaceCheck "$R1" ${PAYLOAD_LARGEST_KIB}
    Pop $R0
    Pop $R1
    Pop $R2
    ${If} $R0 = 0
      StrCpy $FailureCode ${EXIT_DISK_FULL}
      StrCpy $FailureMeaning "not enough space"
      ${Log} "Failed: the drive is full ($R2 free)."
    ${EndIf}
  ${EndIf}
  Call RemoveWhatWasMade
  ${If} $FailureCode = ${EXIT_DISK_FULL}
    ; Once the new version's files are gone: what the drive has for it.
    Call CheckSpace
    ${Log} "Refused: ${EN_DiskFull}"
    Call SizesInLanguage
    StrCpy $FailureText "$(DiskFull)"
  ${ElseIf} $FailureCode = ${EXIT_NOT_IN_PLACE}
    ${Log} "Refused: ${EN_NotInPlace}"
  ${Else}
    ${Log} "Refused: ${EN_Failed}"
  ${EndIf}
  MessageBox MB_OK|MB_ICONSTOP "$FailureText" /SD IDOK
  ${Log} "Exit code $FailureCode: $FailureMeaning."
  SetErrorLevel $FailureCode
FunctionEnd
