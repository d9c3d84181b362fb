# The Windows program, the thumbnailer, the Windows test programs and the
# installer. Included from the top CMakeLists.txt after the core library.

# Icon, version and manifest of an executable.
function(dravenmoss_windows_resources target description)
  set(DRAVENMOSS_ICON ${PROJECT_SOURCE_DIR}/desktop/windows/dravenmoss.ico)
  set(DRAVENMOSS_MANIFEST ${PROJECT_SOURCE_DIR}/desktop/windows/dravenmoss.manifest)
  set(DRAVENMOSS_FILE_DESCRIPTION ${description})
  set(DRAVENMOSS_FILE_NAME ${target})
  configure_file(${PROJECT_SOURCE_DIR}/desktop/windows/dravenmoss.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()

# A window program: no console opens when it starts from the Start menu
# (what it prints still reaches a pipe or file it is started with).
add_executable(dravenmoss WIN32 app/main.cpp)
target_link_libraries(dravenmoss PRIVATE dravenmoss_core)
dravenmoss_windows_resources(dravenmoss "Dravenmoss, organizer and 3D viewer for 3D-printing model files")
add_executable(dravenmoss-thumbnailer thumbnail/thumbnailer_main.cpp)
target_link_libraries(dravenmoss-thumbnailer PRIVATE dravenmoss_core)
dravenmoss_windows_resources(dravenmoss-thumbnailer "Dravenmoss thumbnailer")
# A console program, as on Linux; without --server (no catalogue server here).
add_executable(dravenmoss-cli cli/cli_main.cpp)
target_link_libraries(dravenmoss-cli PRIVATE dravenmoss_core)
dravenmoss_windows_resources(dravenmoss-cli "Dravenmoss command line")

# As on Linux: shaders, a default config.ini and the licences beside the program.
add_custom_command(TARGET dravenmoss POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/shaders $<TARGET_FILE_DIR:dravenmoss>/shaders
  COMMAND ${CMAKE_COMMAND} -DSRC=${PROJECT_SOURCE_DIR}/config.ini -DDST=$<TARGET_FILE_DIR:dravenmoss>/config.ini
          -P ${PROJECT_SOURCE_DIR}/cmake/CopyIfMissing.cmake
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/licenses.txt $<TARGET_FILE_DIR:dravenmoss>/licenses.txt)

# What the Start menu and "Open with" run: the program in the user's data folder.
add_executable(dravenmoss-launch WIN32 app/launch_main.cpp)
target_link_libraries(dravenmoss-launch PRIVATE dravenmoss_core)
dravenmoss_windows_resources(dravenmoss-launch "Dravenmoss")
add_dependencies(dravenmoss-launch dravenmoss)

# The installed folder (under Program Files) holds everything side by side:
# the program finds its shaders beside it.
install(TARGETS dravenmoss dravenmoss-launch dravenmoss-thumbnailer dravenmoss-cli RUNTIME DESTINATION .)
install(DIRECTORY shaders/ DESTINATION shaders)
install(FILES config.ini licenses.txt DESTINATION .)

# The installer: `cpack -G NSIS` in the build folder gives dravenmoss-1.0-win64.exe.
set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME Dravenmoss)
set(CPACK_PACKAGE_VENDOR "The Dravenmoss developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "organizer and 3D viewer for 3D-printing model files")
set(CPACK_PACKAGE_FILE_NAME dravenmoss-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Dravenmoss)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Dravenmoss)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/licenses.txt)
# A 64-bit installer for the 64-bit program: under Program Files, not (x86),
# and the registry's 64-bit view.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME Dravenmoss)
set(CPACK_NSIS_PACKAGE_NAME Dravenmoss)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/desktop/windows/dravenmoss.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/desktop/windows/dravenmoss.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME dravenmoss.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
# The Start-menu entry starts the launcher, which enters %APPDATA%\Dravenmoss.
set(CPACK_NSIS_MENU_LINKS dravenmoss-launch.exe Dravenmoss)
# "Open with Dravenmoss" for the model types: listed as an available program
# (OpenWithProgids, Applications\...\SupportedTypes), never made the default.
# The uninstaller removes these keys and its own files only; the user's
# catalogues in %APPDATA%\Dravenmoss stay.
set(extensions .stl .obj .3mf .ply)
set(progid Dravenmoss.Model)
set(command "\\\"$INSTDIR\\\\dravenmoss-launch.exe\\\" \\\"%1\\\"")
set(install_commands
  "WriteRegStr SHCTX 'Software\\\\Classes\\\\${progid}' '' 'Model file'"
  "WriteRegStr SHCTX 'Software\\\\Classes\\\\${progid}\\\\DefaultIcon' '' '$INSTDIR\\\\dravenmoss.exe,0'"
  "WriteRegStr SHCTX 'Software\\\\Classes\\\\${progid}\\\\shell\\\\open' 'FriendlyAppName' 'Dravenmoss'"
  "WriteRegStr SHCTX 'Software\\\\Classes\\\\${progid}\\\\shell\\\\open\\\\command' '' '${command}'"
  "WriteRegStr SHCTX 'Software\\\\Classes\\\\Applications\\\\dravenmoss-launch.exe' 'FriendlyAppName' 'Dravenmoss'"
  "WriteRegStr SHCTX 'Software\\\\Classes\\\\Applications\\\\dravenmoss-launch.exe\\\\shell\\\\open\\\\command' '' '${command}'")
set(uninstall_commands
  "DeleteRegKey SHCTX 'Software\\\\Classes\\\\${progid}'"
  "DeleteRegKey SHCTX 'Software\\\\Classes\\\\Applications\\\\dravenmoss-launch.exe'")
foreach(extension ${extensions})
  list(APPEND install_commands
    "WriteRegStr SHCTX 'Software\\\\Classes\\\\${extension}\\\\OpenWithProgids' '${progid}' ''"
    "WriteRegStr SHCTX 'Software\\\\Classes\\\\Applications\\\\dravenmoss-launch.exe\\\\SupportedTypes' '${extension}' ''")
  list(APPEND uninstall_commands "DeleteRegValue SHCTX 'Software\\\\Classes\\\\${extension}\\\\OpenWithProgids' '${progid}'")
endforeach()
list(APPEND install_commands "System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'")
list(JOIN install_commands "\n" CPACK_NSIS_EXTRA_INSTALL_COMMANDS)
list(JOIN uninstall_commands "\n" CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS)
include(CPack)
