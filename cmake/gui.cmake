# The window: Dear ImGui 1.86 from Debian (libimgui.a holds the core, the SDL2 and OpenGL3
# backends and FreeType), SDL2, OpenGL and X11.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
find_package(OpenGL REQUIRED)
find_package(X11 REQUIRED)

# Views and painting: with the window shell, the only code that includes ImGui.
file(GLOB_RECURSE QV_UI_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/ui/*.cpp)
if(QV_UI_SOURCES)
  add_library(quorvane_ui STATIC ${QV_UI_SOURCES})
  target_link_libraries(quorvane_ui PUBLIC quorvane_core PkgConfig::IMGUI PkgConfig::FONTCONFIG
                                           PkgConfig::FREETYPE)
  qv_warnings(quorvane_ui)
endif()

# The window icon goes into the executable as a byte array.
set(QV_ICON_PNG ${CMAKE_SOURCE_DIR}/assets/quorvane-icon.png)
set(QV_ICON_CPP ${CMAKE_BINARY_DIR}/generated/window_icon_png.cpp)
add_custom_command(
  OUTPUT ${QV_ICON_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${QV_ICON_PNG} -DOUTPUT=${QV_ICON_CPP}
          -DSYMBOL=qv_window_icon_png -P ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
  DEPENDS ${QV_ICON_PNG} ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
  COMMENT "Embedding the window icon")

# The window shell: SDL2, OpenGL, ImGui's backends and the native window commands.
file(GLOB QV_SHELL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/gui/*.cpp
     ${CMAKE_SOURCE_DIR}/src/platform/linux/window_*.cpp)
add_library(quorvane_shell STATIC ${QV_SHELL_SOURCES} ${QV_ICON_CPP})
target_link_libraries(quorvane_shell PUBLIC quorvane_core PkgConfig::IMGUI PkgConfig::SDL2
                                            OpenGL::GL X11::X11 ${CMAKE_DL_LIBS})
qv_warnings(quorvane_shell)

add_executable(quorvane ${CMAKE_SOURCE_DIR}/src/main.cpp)
target_link_libraries(quorvane PRIVATE quorvane_shell)
target_compile_definitions(quorvane PRIVATE QV_HAS_WINDOW=1)
if(TARGET quorvane_ui)
  target_link_libraries(quorvane PRIVATE quorvane_ui)
endif()
qv_warnings(quorvane)

# Draws assets/quorvane-icon.png; run by hand after changing the artwork.
add_executable(qv-make-icon EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/assets/make_icon.cpp)
qv_warnings(qv-make-icon)

# Declared here too: this file is included before the top level declares it.
option(QV_BUILD_TESTS "Build the tests" ON)
if(QV_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  # The shell's own logic: event handling, frame scheduling, the icon, the waker.
  file(GLOB QV_SHELL_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/gui/*_test.cpp)
  add_executable(quorvane_shell_tests ${QV_SHELL_TEST_SOURCES})
  target_link_libraries(quorvane_shell_tests PRIVATE quorvane_shell GTest::gtest_main)
  qv_warnings(quorvane_shell_tests)
  gtest_discover_tests(quorvane_shell_tests TEST_FILTER "-ShellLoop.*" DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 120)
  # The event loop with a real window, in a private X session.
  add_test(NAME gui_shell_loop
           COMMAND ${CMAKE_SOURCE_DIR}/tests/gui/xsession.sh
                   $<TARGET_FILE:quorvane_shell_tests> --gtest_filter=ShellLoop.*)
  set_tests_properties(gui_shell_loop PROPERTIES TIMEOUT 120)

  # The real program under Xvfb and a window manager, driven with xdotool.
  foreach(scenario move maximise resize close no_display)
    add_test(NAME gui_smoke.${scenario}
             COMMAND ${CMAKE_SOURCE_DIR}/tests/gui/smoke_test.sh ${scenario}
                     $<TARGET_FILE:quorvane>)
    set_tests_properties(gui_smoke.${scenario} PROPERTIES TIMEOUT 120)
  endforeach()
  # A search in the window against the faked services; needs root for its namespace.
  add_test(NAME gui_smoke.search
           COMMAND ${CMAKE_SOURCE_DIR}/tests/gui/search_test.sh ${CMAKE_BINARY_DIR}
                   $<TARGET_FILE:quorvane>)
  set_tests_properties(gui_smoke.search PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
  # The settings window: an accent saved, the snapshot task on a private crontab; needs root.
  add_test(NAME gui_smoke.settings
           COMMAND ${CMAKE_SOURCE_DIR}/tests/gui/settings_test.sh $<TARGET_FILE:quorvane>)
  set_tests_properties(gui_smoke.settings PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
  # The token page: a token pasted against the faked GitHub, kept in a private keyring, removed.
  add_executable(qv-token-check ${CMAKE_SOURCE_DIR}/tests/tools/qv_token_check.cpp)
  target_link_libraries(qv-token-check PRIVATE quorvane_core)
  qv_warnings(qv-token-check)
  add_test(NAME gui_smoke.token
           COMMAND ${CMAKE_SOURCE_DIR}/tests/gui/token_test.sh ${CMAKE_BINARY_DIR}
                   $<TARGET_FILE:quorvane> $<TARGET_FILE:qv-token-check>)
  set_tests_properties(gui_smoke.token PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
  # The side panel in the window: reordering by dragging and a search from its history.
  add_test(NAME gui_smoke.sidebar
           COMMAND ${CMAKE_SOURCE_DIR}/tests/gui/sidebar_test.sh ${CMAKE_BINARY_DIR}
                   $<TARGET_FILE:quorvane>)
  set_tests_properties(gui_smoke.sidebar PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
  # The Following page in the window against the faked services; needs root as well.
  add_test(NAME gui_smoke.following
           COMMAND ${CMAKE_SOURCE_DIR}/tests/gui/following_test.sh ${CMAKE_BINARY_DIR}
                   $<TARGET_FILE:quorvane>)
  set_tests_properties(gui_smoke.following PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
endif()
