; The managed uninstall, for deployment tools that remove the product with
; nobody to ask:
;
;   "Vembrio Studio Setup.exe" /UNINSTALL /S [/LOG=<file>] [/D=<folder>]
;
; or, from inside the installation, as the key's QuietUninstallString:
;
;   "<folder>\Remove Vembrio Studio.exe" /S [/LOG=<file>]
;
; It removes the current user's installation (the key's InstallLocation, or
; the folder given with /D=, each read by the product-name rule) with its
; checks in the install's order, before anything changes: one setup at a
; time (1618, in .onInit), an uninstall still removing the folder waited for
; (1618 after the wait), a killed setup's leftovers finished, no
; installation there (1605), a program of the folder running (15618).
; Without /S it asks first, with the uninstaller's own box, and looks for a
; running program again after the answer. Then:
; - the product's entries (the update's rule: the two programs, the record
;   and what it names) leave by renaming into a folder of the setup's own
;   beside the target, the programs first; a file held keeps everything in
;   place (32). The record says first that a removal has begun, then that
;   nothing of the product is left;
; - the two shortcuts go only when they start this installation's launcher,
;   read before anything moves;
; - the user's entries stay where they are, with the record, which lets a
;   later install take them in; with none left, the record and the folder
;   go (the setup's own log inside keeps them);
; - the key goes last, only when its InstallLocation is this folder. It
;   carries RemovalBegun from the first move on, so that the next
;   /UNINSTALL finishes a removal that was killed.
; The folders above the target that an install made stay, as they do after
; the uninstaller. The removal writes no payload: it takes any folder that
; can hold an installation, longer ones than an install takes.

; No room for a payload below the folder: only its side folder must fit.
!define REMOVAL_ROOM 0

; Where the removal is, between its steps.
Var KeyIsTarget
Var RemovalBegun
Var GoneFolder
Var KeptCount
Var KeptEntries
; The installation found before the removal: "none" when nothing of the
; product is there (a removal ended, its key not yet removed).
Var FoundInstallation
; 1 once this run removes the installation: a refusal leaves everything,
; its own image too.
Var RemovedHere
!ifdef REMOVAL_PROGRAM
; 1 when another removal's clean-up of this program's folder ran as this
; program started: it cannot delete this program's image while it runs.
Var CleanupWasPending
; "1" when this program holds its own image open.
Var OwnImageHeld
!endif
; What each shortcut starts, read before anything moves: "starts",
; "other", "unreadable", or "" when there is none.
Var StartMenuShortcut
Var DesktopShortcut

; $INSTDIR = the installation to remove: the folder given with /D=, else
; the key's, each read by the product-name rule. No key and no /D= is no
; installation.
Function TakeInstalledFolder
  VembrioSetup::GivenFolder ${REMOVAL_ROOM}
  Pop $R0
  Pop $R1
  ${If} $R0 == "none"
!ifdef REMOVAL_PROGRAM
    ; The quiet removal program removes the installation it lies in, which
    ; the key may no longer name.
    StrCpy $R1 $EXEDIR
    StrCpy $TargetSource "the removal program's folder"
!else
    ReadRegStr $R1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    StrCpy $TargetSource "the last install"
!endif
    ${If} $R1 == ""
      ${Refuse} ${EXIT_NOT_INSTALLED} NotInstalled ${BOX_INFORMATION} "not installed"
    ${EndIf}
    StrCpy $R3 $R1
    VembrioSetup::TargetFolder "$R1" ${REMOVAL_ROOM}
    Pop $R0
    Pop $R1
    ${If} $R0 == "usable"
      StrCpy $INSTDIR $R1
    ${Else}
!ifdef REMOVAL_PROGRAM
      ${Log} "This program's folder $\"$R1$\" is not usable."
!else
      ${Log} "The last install's folder $\"$R1$\" is not usable."
!endif
      ; Not installed only when nothing of it is there: a management
      ; tool counts that as done.
      VembrioSetup::InstallationIn "$R3"
      Pop $R4
      ${If} $R4 == "none"
        ${Refuse} ${EXIT_NOT_INSTALLED} NotInstalled ${BOX_INFORMATION} "not installed"
      ${EndIf}
      Call RefuseUnusableTarget
    ${EndIf}
  ${ElseIf} $R0 == "usable"
    StrCpy $INSTDIR $R1
    StrCpy $TargetSource "/D="
  ${Else}
    ${Log} "Folder given with /D=: $R1"
    Call RefuseUnusableTarget
  ${EndIf}
  ${Log} "Target folder: $INSTDIR (from $TargetSource)"
FunctionEnd

; $KeyIsTarget = 1 when the key's InstallLocation is $INSTDIR, read as the
; setup reads every folder; $RemovalBegun = 1 when it says a removal of it
; did not end.
Function NoteKey
  StrCpy $KeyIsTarget 0
  StrCpy $RemovalBegun 0
  ReadRegStr $R1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R1 != ""
    StrCpy $R3 $INSTDIR
    VembrioSetup::TargetFolder "$R1" ${REMOVAL_ROOM}
    Pop $R0
    Pop $R1
    ${If} $R0 == "usable"
    ${AndIf} $R1 == $R3
      StrCpy $KeyIsTarget 1
      ReadRegDWORD $RemovalBegun HKCU "${UNINSTALL_KEY}" "RemovalBegun"
      ${IfThen} $RemovalBegun != 1 ${|} StrCpy $RemovalBegun 0 ${|}
    ${EndIf}
  ${EndIf}
FunctionEnd

; What a shortcut starts, read while the launcher is still there: its 8.3
; name, say, can no longer be read as this launcher once it has moved.
!macro ReadShortcut link result
  StrCpy ${result} ""
  ${If} ${FileExists} "${link}"
    VembrioSetup::ShortcutStarts "${link}" "$INSTDIR\${PRODUCT}.exe"
    Pop ${result}
  ${EndIf}
!macroend

; Each of the two shortcuts, when it starts this installation's launcher.
!macro RemoveShortcut link where read
  ${If} ${read} == "starts"
    Delete "${link}"
    ${If} ${FileExists} "${link}"
      ${Log} "Could not remove the ${where} shortcut $\"${link}$\"."
    ${Else}
      ${Log} "Removed the ${where} shortcut $\"${link}$\""
    ${EndIf}
  ${ElseIf} ${read} == "other"
    ${Log} "Kept the ${where} shortcut $\"${link}$\": it does not start $\"$INSTDIR\${PRODUCT}.exe$\"."
  ${ElseIf} ${read} == "unreadable"
    ${Log} "Kept the ${where} shortcut $\"${link}$\": it could not be read."
  ${EndIf}
!macroend

Function Uninstall
  ${Log} "Uninstalling"
  StrCpy $Uninstalling 1
  Call TakeInstalledFolder
  Call PrepareTarget
  Call NoteKey
  VembrioSetup::InstallationIn "$INSTDIR"
  Pop $R0
  StrCpy $FoundInstallation $R0
  ${If} $R0 == "none"
  ${AndIf} $RemovalBegun = 0
    ${Refuse} ${EXIT_NOT_INSTALLED} NotInstalledHere ${BOX_INFORMATION} "not installed"
  ${EndIf}
  ${If} $R0 == "cut short"
  ${OrIf} $RemovalBegun = 1
    ${Log} "Finishing a removal that did not end."
  ${EndIf}
  Call CheckRunningProgram
  ${If} $R0 = 1
    ${Refuse} ${EXIT_PROGRAM_RUNNING} UninstallRunning ${BOX_WARNING} "a program of the folder is running"
  ${EndIf}
  ${IfNot} ${Silent}
    ${Log} "Asked: ${EN_UninstallConfirm}"
    ${Box} ${BOX_YES_NO_QUESTION} UninstallConfirm
    ${EndUnlessYes}
    ; Started while the question was shown?
    Call CheckRunningProgram
    ${If} $R0 = 1
      ${Refuse} ${EXIT_PROGRAM_RUNNING} UninstallRunning ${BOX_WARNING} "a program of the folder is running"
    ${EndIf}
  ${EndIf}
  !insertmacro ReadShortcut "$SMPROGRAMS\${PRODUCT}.lnk" $StartMenuShortcut
  !insertmacro ReadShortcut "$DESKTOP\${PRODUCT}.lnk" $DesktopShortcut

  ; From here on a killed removal is finished by the next: the key says so,
  ; and the record too.
  ${If} $KeyIsTarget = 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "RemovalBegun" 1
  ${EndIf}
  StrCpy $GoneFolder ""
  StrCpy $KeptCount 0
  ${If} ${FileExists} "$INSTDIR\*.*"
    VembrioSetup::MoveProductAside "$INSTDIR"
    Pop $R0
    Pop $GoneFolder
    Pop $KeptCount
    Pop $KeptEntries
    ${If} $R0 == "partly"
      ${Log} "Failed: Could not move the installed version out of its folder, nor move all of it back: part of it is in $\"$GoneFolder$\"; the next removal finishes it."
      ${Refuse} ${EXIT_NOT_IN_PLACE} RemovalUnfinished ${BOX_ERROR} "the removal could not be finished nor undone; the next removal finishes it"
    ${EndIf}
    ${If} $R0 == "in place"
      ${If} $RemovalBegun = 0
      ${AndIf} $KeyIsTarget = 1
        DeleteRegValue HKCU "${UNINSTALL_KEY}" "RemovalBegun"
      ${EndIf}
      VembrioSetup::MoveWasHeld
      Pop $R0
      ${If} $R0 = 1
        ${Log} "Failed: Could not move the installed version out of its folder. A file of it is held open by another program."
        ${Refuse} ${EXIT_FILE_IN_USE} NotRemoved ${BOX_ERROR} "a file of the installed version is held open"
      ${EndIf}
      ${Log} "Failed: Could not move the installed version out of its folder."
      ${Refuse} ${EXIT_FAILED} NotRemoved ${BOX_ERROR} "failed"
    ${EndIf}
    ${If} $FoundInstallation != "none"
      ${Log} "Moved the installed version out of $\"$INSTDIR$\" into $\"$GoneFolder$\""
    ${EndIf}
  ${EndIf}

  StrCpy $RemovedHere 1
  !insertmacro RemoveShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "Start-menu" $StartMenuShortcut
  !insertmacro RemoveShortcut "$DESKTOP\${PRODUCT}.lnk" "Desktop" $DesktopShortcut

  ; A process cannot remove its own current folder.
  SetOutPath "$TEMP"
  ${If} $KeptCount = 0
  ${AndIf} ${FileExists} "$INSTDIR\*.*"
    VembrioSetup::RemoveEmptiedFolder "$INSTDIR" "$GoneFolder"
    Pop $R0
    ${If} $R0 == "1"
      ${Log} "Removed the folder $\"$INSTDIR$\"."
    ${ElseIf} $R0 == "log"
      ${Log} "Kept the folder $\"$INSTDIR$\" for the setup's log in it, with the record, which says that nothing of ${PRODUCT} is left."
    ${Else}
      ${Log} "Kept the folder $\"$INSTDIR$\": it could not be removed."
    ${EndIf}
  ${ElseIf} $KeptCount > 0
    ${Log} "Kept the folder $\"$INSTDIR$\" with the user's entries and the record."
  ${EndIf}
  ${If} $GoneFolder != ""
    VembrioSetup::RemoveTree "$GoneFolder"
    Pop $R0
    ${If} $R0 = 1
      ${If} $FoundInstallation != "none"
        ${Log} "Removed the installed version."
      ${EndIf}
    ${Else}
      ${Log} "Could not remove all of $\"$GoneFolder$\"; the next setup tries again."
    ${EndIf}
  ${EndIf}
  ${If} $KeyIsTarget = 1
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ${Log} "Removed the uninstall key HKCU\${UNINSTALL_KEY}"
  ${EndIf}

  ${IfNot} ${Silent}
    ${If} $KeptCount > 0
      ${Log} "Told: ${EN_UninstallDoneKept}"
      ${Box} ${BOX_INFORMATION} UninstallDoneKept
    ${Else}
      ${Log} "Told: ${EN_UninstallDone}"
      ${Box} ${BOX_INFORMATION} UninstallDone
    ${EndIf}
  ${EndIf}
  ${If} $KeptCount > 0
    ${EndSetup} ${EXIT_INSTALLED} "removed; the user's entries are kept in $\"$INSTDIR$\""
  ${EndIf}
  ${EndSetup} ${EXIT_INSTALLED} "removed"
FunctionEnd

!ifdef REMOVAL_PROGRAM
; $R1 = this program's folder as the setup reads it, $R0 = "1" when another
; removal's clean-up of it runs.
Function ReadOwnCleanup
  StrCpy $R0 0
  VembrioSetup::TargetFolder "$EXEDIR" ${REMOVAL_ROOM}
  Pop $R2
  Pop $R1
  ${If} $R2 == "usable"
    VembrioSetup::CleanupPending "$R1"
    Pop $R0
  ${EndIf}
FunctionEnd

; Windows refuses to delete a running program's image: left in its folder
; by the removal, it goes right after this program ends, and the folder
; with it once nothing else is there. At every end, after every box, so
; that the clean-up's pause runs while nothing of this program is left: a
; second removal started at once, which finds the first's work done or
; still going, leaves nothing behind either. Never beside a launcher, which
; makes the folder an installation that keeps its removal program.
; A run that removed nothing (a copy in a folder of the user's, say) leaves
; its image too, unless another removal of its folder needs it gone.
Function LeaveOwnImage
  Call ReadOwnCleanup
  ${If} $RemovedHere != 1
  ${AndIf} $CleanupWasPending != 1
  ${AndIf} $R0 != 1
    Return
  ${EndIf}
  VembrioSetup::TargetFolder "$EXEDIR" ${REMOVAL_ROOM}
  Pop $R0
  Pop $R1
  ${If} $R0 != "usable"
  ${OrIf} ${FileExists} "$R1\${PRODUCT}.exe"
  ${OrIfNot} ${FileExists} "$R1\${REMOVAL_NAME}"
    Return
  ${EndIf}
  VembrioSetup::RemoveAfterExit "$R1" "${REMOVAL_NAME}"
  Pop $R0
  ${If} $R0 = 1
    ${Log} "Left $\"$R1\${REMOVAL_NAME}$\", this program, to a clean-up right after it ends."
  ${Else}
    ${Log} "Could not start the clean-up of $\"$R1\${REMOVAL_NAME}$\"; it is left there."
  ${EndIf}
FunctionEnd
!endif
