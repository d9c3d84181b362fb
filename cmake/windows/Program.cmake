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

# As on Linux: shaders, a default config.ini and the licences beside the program.
add_custom_command(TARGET dravenmoss POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/shaders $<TARGET_FILE_DIR:dravenmoss>/shaders
  COMMAND ${CMAKE_COMMAND} -DSRC=${PROJECT_SOURCE_DIR}/config.ini -DDST=$<TARGET_FILE_DIR:dravenmoss>/config.ini
          -P ${PROJECT_SOURCE_DIR}/cmake/CopyIfMissing.cmake
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/licenses.txt $<TARGET_FILE_DIR:dravenmoss>/licenses.txt)
