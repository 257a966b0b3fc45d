; The setup's own texts in English: the first language, which a user whose
; Windows speaks none of the others gets, and the log's.
!define /redef TEXT_LANGUAGE ${LANG_ENGLISH}

; The pages. $InstalledVersion: the version in the folder; $INSTDIR the
; install folder.
${Text} WelcomeInstall "Setup will install ${PRODUCT} ${VERSION} for your user account only. It needs no administrator rights and no restart.$\r$\n$\r$\nClick Next to continue."
${Text} WelcomeUpdate "${PRODUCT} $InstalledVersion is installed in $\"$INSTDIR$\". Setup will replace it with version ${VERSION}.$\r$\n$\r$\nYour album projects, exported files and settings are kept, and so are your own files in that folder.$\r$\n$\r$\nClick Next to continue."
${Text} WelcomeUpdateEarlier "An earlier version of ${PRODUCT} is installed in $\"$INSTDIR$\". Setup will replace it with version ${VERSION}.$\r$\n$\r$\nYour album projects, exported files and settings are kept, and so are your own files in that folder.$\r$\n$\r$\nClick Next to continue."
${Text} FolderInstall "Setup will install ${PRODUCT} in the folder below. To install it in another folder, click Browse or type the folder. Click Install to start."
${Text} FolderUpdate "${PRODUCT} $InstalledVersion is installed in the folder below and will be replaced by version ${VERSION}. Your own files in it are kept. To install in another folder instead, click Browse or type the folder."
${Text} FolderUpdateEarlier "An earlier version of ${PRODUCT} is installed in the folder below and will be replaced by version ${VERSION}. Your own files in it are kept. To install in another folder instead, click Browse or type the folder."
; The folder page's header, its box, the Browse dialog and the progress
; page's folder lines, in the words above.
${Text} FolderTitle "Choose the Install Folder"
${Text} FolderSubtitle "Choose the folder in which to install ${PRODUCT}."
${Text} FolderBox "Install folder"
LangString ^DirBrowseText ${TEXT_LANGUAGE} "Choose the folder in which to install ${PRODUCT}:"
LangString ^OutputFolder ${TEXT_LANGUAGE} "Output folder: "
LangString ^CreateFolder ${TEXT_LANGUAGE} "Create folder: "
LangString ^RemoveFolder ${TEXT_LANGUAGE} "Remove folder: "
${Text} FinishInstalled "${PRODUCT} ${VERSION} has been installed in $\"$INSTDIR$\".$\r$\n$\r$\n$FinishNote"
${Text} FinishUpdated "${PRODUCT} has been updated to version ${VERSION} in $\"$INSTDIR$\".$\r$\n$\r$\n$FinishNote"
; The same version installed again; one newer than this setup's replaced.
${Text} FinishRepaired "${PRODUCT} ${VERSION} has been repaired: Setup installed it again in $\"$INSTDIR$\".$\r$\n$\r$\n$FinishNote"
${Text} FinishDowngraded "${PRODUCT} $InstalledVersion in $\"$INSTDIR$\" has been replaced by the older version ${VERSION}.$\r$\n$\r$\n$FinishNote"
${Text} FinishClose "Click Finish to close Setup."
; $R1: one line for each file renamed, "old name" -> "new name".
${Text} FinishRenamed "Some of your own files in that folder had the same names as files of ${PRODUCT}. So that nothing of yours was overwritten, they were renamed:$\r$\n$R1"
${Text} StartProduct "Start ${PRODUCT}"
${Text} ShortcutDescription "Create and edit your album projects"
${Text} WritingFiles "Writing the files of ${PRODUCT} ${VERSION}"
${Text} WaitingTitle "${PRODUCT} Setup is waiting"
${Text} WaitingText "Waiting for ${PRODUCT} to finish uninstalling. Setup will continue by itself."

; The folder refused. $R1: the folder as typed; $R4: the character;
; $DefaultFolder: the folder Setup proposes.
${Text} FolderCharacter "The folder $\"$R1$\" cannot be used, because folder names cannot contain the character $R4.$\n$\nPlease choose another folder, such as $\"$DefaultFolder$\"."
${Text} FolderInvisible "The folder $\"$R1$\" cannot be used, because it contains a tab or another character that cannot be seen.$\n$\nPlease choose another folder, such as $\"$DefaultFolder$\"."
${Text} FolderIncomplete "The folder $\"$R1$\" is incomplete: it must start with a drive, such as C:\, or with a network location, such as \\server\share.$\n$\nPlease choose a folder such as $\"$DefaultFolder$\"."
${Text} FolderUnusable "Windows cannot use the folder $\"$R1$\".$\n$\nPlease choose another folder, such as $\"$DefaultFolder$\"."
${Text} FolderTooLong "The folder $\"$R1$\" is too long for ${PRODUCT}.$\n$\nPlease choose a shorter folder, such as $\"$DefaultFolder$\"."
${Text} FolderLinked "The folder $\"$R1$\" is a link to another folder (a junction or a symbolic link). Setup installs and removes ${PRODUCT} only in a folder of its own, so nothing was changed.$\n$\nPlease choose another folder, or use the folder the link points to."
${Text} FolderOtherFiles "The folder $\"$INSTDIR$\" already contains other files.$\n$\nPlease choose an empty or a new folder."
${Text} FolderNotWritable "Setup cannot create files in the folder $\"$INSTDIR$\". It may be read-only, or need administrator rights.$\n$\nPlease choose a folder of your own, such as $\"$DefaultFolder$\"."
; $R1: the space needed, as the files count it (the drive, counting whole
; clusters, takes more: the full drive's box names no free space); $R2: the
; space available; $R3: the drive.
${Text} NoSpace "There is not enough space on drive $R3 for ${PRODUCT}. It needs $R1, and $R2 is available.$\n$\nPlease free some space, or choose a folder on another drive."
${Text} DiskFull "${PRODUCT} could not be installed, because drive $R3 is full. It needs at least $R1. Nothing was changed.$\n$\nPlease free some space and run Setup again."
; NSIS's own words for a file it could not write, followed by the file.
LangString ^ErrorWriting ${TEXT_LANGUAGE} "Setup could not write this file: "
; The progress page's button, in words that fit it in each language.
LangString ^ShowDetailsBtn ${TEXT_LANGUAGE} "Show &details"
${Text} Running "${PRODUCT} is still running, so it cannot be replaced.$\n$\nPlease close it, then click Retry."
${Text} RunningSilent "${PRODUCT} is still running, so nothing was changed.$\n$\nPlease close it and run Setup again."
; Another setup or removal runs: its setup window is open, its uninstall's
; box, or no window at all (silent).
${Text} AlreadyRunning "${PRODUCT} Setup is already running. Please finish it in its own window first."
${Text} AlreadyUninstalling "${PRODUCT} is already being uninstalled. Please finish the uninstall in its own window first."
${Text} AlreadyRunningUnseen "${PRODUCT} Setup or its uninstall is already running. Please wait until it has finished, then try again."
${Text} StillRemoving "${PRODUCT} is still being uninstalled from $\"$INSTDIR$\". Please try again in a few minutes."
; $R1: the version installed, newer than this one.
${Text} NewerInstalled "${PRODUCT} $R1 is installed, which is newer than this setup's ${VERSION}. Nothing was changed."
${Text} Downgrade "${PRODUCT} $R1 is installed, which is newer than this setup's ${VERSION}.$\n$\nReplace it with the older version ${VERSION}? Your album projects and settings are kept, but the older version may not read what the newer one saved."
${Text} Failed "${PRODUCT} could not be installed. Nothing was changed."
; $Previous: where the installed version is.
${Text} NotInPlace "${PRODUCT} could not be installed, and the installed version could not be put back. It is kept in $\"$Previous$\".$\n$\nPlease run Setup again: it puts it back."

; The managed uninstall, in the uninstaller's words.
${Text} UninstallCaption "Uninstall ${PRODUCT}"
${Text} UninstallConfirm "Remove ${PRODUCT} from this computer?$\n$\nYour album projects, exported files and settings are kept."
${Text} UninstallDone "${PRODUCT} has been removed."
${Text} UninstallDoneKept "${PRODUCT} has been removed.$\n$\nYour own files are kept in $\"$INSTDIR$\"."
${Text} UninstallRunning "${PRODUCT} is still running, so nothing was removed.$\n$\nPlease close it and run the uninstaller again."
${Text} NotInstalled "${PRODUCT} is not installed for your user account, so there is nothing to remove."
${Text} NotInstalledHere "${PRODUCT} is not installed in $\"$INSTDIR$\", so nothing was removed."
; $GoneFolder: where the part moved out of the folder is.
${Text} RemovalUnfinished "${PRODUCT} could not be removed, and not all of it could be put back: part of it is in $\"$GoneFolder$\".$\n$\nPlease run the uninstall again to finish it."
${Text} NotRemoved "${PRODUCT} could not be removed. Nothing was changed.$\n$\nPlease close the programs that use its files and try again."
