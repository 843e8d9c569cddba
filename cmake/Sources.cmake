# The source lists every build of the player shares: the core (the same
# files for the host library, the DOS program and the fuzz targets) and
# the emulated PC with the platform binding onto it.
get_filename_component(ZANTOR_TREE ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
file(GLOB ZANTOR_CORE_SOURCES CONFIGURE_DEPENDS
  ${ZANTOR_TREE}/src/driver/*.cpp ${ZANTOR_TREE}/src/anim/*.cpp ${ZANTOR_TREE}/src/play/*.cpp
  ${ZANTOR_TREE}/src/decode/*.cpp ${ZANTOR_TREE}/src/svga/*.cpp ${ZANTOR_TREE}/src/hicolor/*.cpp
  ${ZANTOR_TREE}/src/platform/*.cpp)
file(GLOB ZANTOR_EMU_SOURCES CONFIGURE_DEPENDS
  ${ZANTOR_TREE}/emu/*.cpp ${ZANTOR_TREE}/emu/vga/*.cpp ${ZANTOR_TREE}/emu/cards/*.cpp)
