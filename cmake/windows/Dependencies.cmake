# The Windows build's libraries: those cmake/windows/deps cross-built into
# DRAVENMOSS_WINDOWS_DEPS, Debian's header-only GLM and stb, and Windows' own.
set(DRAVENMOSS_WINDOWS_DEPS "" CACHE PATH "Prefix the dependency build installed into")
if(NOT EXISTS ${DRAVENMOSS_WINDOWS_DEPS}/include/FL/Fl.H)
  message(FATAL_ERROR "DRAVENMOSS_WINDOWS_DEPS (${DRAVENMOSS_WINDOWS_DEPS}) holds no dependency build: run scripts/build-windows.sh")
endif()

# GLM's folder alone, so that none of Debian's other headers are seen by the cross compiler.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/debian-headers)
file(CREATE_LINK /usr/include/glm ${CMAKE_BINARY_DIR}/debian-headers/glm SYMBOLIC)
set(STB_INCLUDE_DIR /usr/include/stb)
set(FLTK_INCLUDE_DIRS ${DRAVENMOSS_WINDOWS_DEPS}/include)

set(deps_lib ${DRAVENMOSS_WINDOWS_DEPS}/lib)
add_library(dravenmoss_windows_libraries INTERFACE)
target_include_directories(dravenmoss_windows_libraries SYSTEM INTERFACE
  ${DRAVENMOSS_WINDOWS_DEPS}/include ${DRAVENMOSS_WINDOWS_DEPS}/include/FL/images ${CMAKE_BINARY_DIR}/debian-headers)
# FLTK's libpng and Assimp share Assimp's zlib; FLTK's own copy stays out, as two would clash.
target_link_libraries(dravenmoss_windows_libraries INTERFACE
  ${deps_lib}/libfltk_gl.a ${deps_lib}/libfltk.a ${deps_lib}/libsqlite3.a ${deps_lib}/libassimp.a
  ${deps_lib}/libfltk_png.a ${deps_lib}/libzlibstatic.a
  opengl32 gdi32 comctl32 comdlg32 ole32 oleaut32 uuid shell32 ws2_32 winspool psapi)
# No catalogue server (its client library is not built for Windows here);
# windows.h's min and max macros would hide std::min and std::max.
target_compile_definitions(dravenmoss_windows_libraries INTERFACE DRAVENMOSS_WITHOUT_SERVER_STORE DRAVENMOSS_WITHOUT_THREEMF_READER NOMINMAX)
