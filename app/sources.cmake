# The window's C++ sources, relative to app/, for the system being built for. Read by
# app/CMakeLists.txt and by the syntax check of a cross build for Windows.
set(VELMORA_GUI_SOURCES
  CommandLine.cpp
  ErrorReport.cpp
  HelpBook.cpp
  LinkListModel.cpp
  LinkTarget.cpp
  MainU.cpp
  VelmoraApplication.cpp
  WindowFrame.cpp
  WindowSettings.cpp
  about/InfoUnit.cpp
  platform/DefaultApplication.cpp
  platform/ProgramFile.cpp
  platform/SettingsStore.cpp
  platform/ShellOpen.cpp
  platform/StartupEntry.cpp
  widgets/OvalBtn.cpp
  widgets/StatusLabel.cpp
  widgets/URLLabel.cpp)

