# The window's C++ sources, relative to app/, for the system being built for. Read by
# app/CMakeLists.txt and by the syntax check of a cross build for Windows.
set(VELMORA_GUI_SOURCES
  BackgroundWork.cpp
  CommandLine.cpp
  ErrorReport.cpp
  FileDialogs.cpp
  HelpBook.cpp
  LinkExport.cpp
  LinkFileJobs.cpp
  LinkListControls.cpp
  LinkListModel.cpp
  LinkListView.cpp
  LinkTarget.cpp
  MailLink.cpp
  MainU.cpp
  VelmoraApplication.cpp
  WindowFrame.cpp
  WindowSettings.cpp
  WorkControl.cpp
  WorkProgress.cpp
  about/InfoUnit.cpp
  platform/ProgramContent.cpp
  platform/ProgramFile.cpp
  platform/SettingsStore.cpp
  platform/ShellOpen.cpp
  platform/StartupEntry.cpp
  widgets/OvalBtn.cpp
  widgets/StatusLabel.cpp
  widgets/URLLabel.cpp)

# Each platform class: one header and a shared source above, and one source per system here.
if(WIN32)
  list(APPEND VELMORA_GUI_SOURCES
    platform/win/ContentMagicWin.cpp
    platform/win/DefaultApplicationWin.cpp
    platform/win/NativePathWin.cpp
    platform/win/ProgramFileWin.cpp
    platform/win/SettingsStoreWin.cpp
    platform/win/ShellOpenWin.cpp
    platform/win/StartupEntryWin.cpp)
else()
  list(APPEND VELMORA_GUI_SOURCES
    platform/nix/ContentMagicNix.cpp
    platform/nix/DefaultApplicationNix.cpp
    platform/nix/IniSection.cpp
    platform/nix/NativePathNix.cpp
    platform/nix/ProgramFileNix.cpp
    platform/nix/SettingsStoreNix.cpp
    platform/nix/ShellOpenNix.cpp
    platform/nix/StartupEntryNix.cpp)
endif()
