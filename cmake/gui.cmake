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

# The window shell: SDL2, OpenGL and the native window commands.
file(GLOB QV_GUI_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/gui/*.cpp
     ${CMAKE_SOURCE_DIR}/src/platform/linux/window_*.cpp)
add_executable(quorvane ${CMAKE_SOURCE_DIR}/src/main.cpp ${QV_GUI_SOURCES})
target_link_libraries(quorvane PRIVATE quorvane_core)
if(TARGET quorvane_ui)
  target_link_libraries(quorvane PRIVATE quorvane_ui)
endif()
if(QV_GUI_SOURCES)
  target_link_libraries(quorvane PRIVATE PkgConfig::IMGUI PkgConfig::SDL2 PkgConfig::FREETYPE
                                         OpenGL::GL X11::X11 ${CMAKE_DL_LIBS})
endif()
qv_warnings(quorvane)
