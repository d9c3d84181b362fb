# The Windows test programs, run under Wine by tests/windows/run-tests.sh.
# Included from the top CMakeLists.txt where the test lists are set.
# Paths the tests are given are the build machine's as Wine names them: its
# root is the drive Z:.
set(DRAVENMOSS_WINDOWS_ROOT "Z:" CACHE STRING "Drive under which the Windows test programs see the build machine's /")
set(gtest_lib ${DRAVENMOSS_WINDOWS_DEPS}/lib)
# Left out: PgStoreTest and GuiConnectServerTest (no catalogue server on
# Windows), CatalogueFaultTest (each case imports in a forked child, kills
# it or runs it as another user), the desktop tests (they drive the X11
# desktop from outside with xdotool), ThreeMfTest (the direct 3MF reader is
# not built for Windows). Single cases that need POSIX are
# compiled out in their files, each saying why.
set(WINDOWS_UNIT_TEST_SOURCES ${UNIT_TEST_SOURCES})
list(REMOVE_ITEM WINDOWS_UNIT_TEST_SOURCES tests/PgStoreTest.cpp tests/CatalogueFaultTest.cpp tests/ThreeMfTest.cpp)
set(WINDOWS_GUI_TEST_SOURCES ${GUI_TEST_SOURCES})
list(REMOVE_ITEM WINDOWS_GUI_TEST_SOURCES tests/GuiConnectServerTest.cpp)
foreach(kind unit gui)
  string(TOUPPER ${kind} KIND)
  set(target dravenmoss_${kind}_tests)
  add_executable(${target} ${WINDOWS_${KIND}_TEST_SOURCES})
  target_include_directories(${target} PRIVATE ${STB_INCLUDE_DIR})
  # The tests' POSIX calls (environment, temporary folders) in Windows terms.
  target_compile_options(${target} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/windows/PosixShims.h)
  target_link_libraries(${target} PRIVATE dravenmoss_core ${gtest_lib}/libgmock.a ${gtest_lib}/libgtest_main.a
                                          ${gtest_lib}/libgtest.a)
  target_compile_definitions(${target} PRIVATE
    DRAVENMOSS_SOURCE_DIR="${DRAVENMOSS_WINDOWS_ROOT}${PROJECT_SOURCE_DIR}"
    DRAVENMOSS_VERSION="${PROJECT_VERSION}"
    DRAVENMOSS_EXE="${DRAVENMOSS_WINDOWS_ROOT}$<TARGET_FILE:dravenmoss>"
    DRAVENMOSS_THUMBNAILER="${DRAVENMOSS_WINDOWS_ROOT}$<TARGET_FILE:dravenmoss-thumbnailer>"
    DRAVENMOSS_CLI="${DRAVENMOSS_WINDOWS_ROOT}$<TARGET_FILE:dravenmoss-cli>")
  add_dependencies(${target} dravenmoss dravenmoss-thumbnailer dravenmoss-cli)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/shaders $<TARGET_FILE_DIR:${target}>/shaders)
endforeach()
