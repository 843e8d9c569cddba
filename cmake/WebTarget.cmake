# The web page: the same core and emulated PC compiled by emscripten into
# <build>-web/ (zantor.html, .js, .wasm and the demos), a project of its own
# in web/ configured with emcmake.  Off when emscripten is not installed;
# the native build does not change.
option(ZANTOR_WEB "Build the web page when emscripten is installed" ON)
find_program(ZANTOR_EMCMAKE emcmake)
set(ZANTOR_WEB_DIR ${CMAKE_BINARY_DIR}-web CACHE PATH "Build folder of the web page")

if(NOT ZANTOR_WEB OR ZANTOR_SANITIZE OR NOT ZANTOR_EMCMAKE OR NOT TARGET zantor_demo)
  message(STATUS "Web target: off (needs emscripten)")
  return()
endif()
message(STATUS "Web target: ${ZANTOR_WEB_DIR}/zantor.html")

# Debian's emscripten finds its JavaScript optimiser's modules there when
# Node.js is not Debian's own.
set(web_env NODE_PATH=/usr/share/nodejs)
if(DEFINED ENV{NODE_PATH})
  set(web_env "${web_env}:$ENV{NODE_PATH}")
endif()
include(ExternalProject)
ExternalProject_Add(zantor_web
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/web
  BINARY_DIR ${ZANTOR_WEB_DIR}
  CONFIGURE_COMMAND ${CMAKE_COMMAND} -E env ${web_env} ${ZANTOR_EMCMAKE} ${CMAKE_COMMAND}
    -S ${CMAKE_SOURCE_DIR}/web -B ${ZANTOR_WEB_DIR} -G ${CMAKE_GENERATOR} -DCMAKE_BUILD_TYPE=Release
    -DZANTOR_DEMO_DIR=${CMAKE_BINARY_DIR}/demo
  BUILD_COMMAND ${CMAKE_COMMAND} -E env ${web_env} ${CMAKE_COMMAND} --build ${ZANTOR_WEB_DIR}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  DEPENDS zantor_demo)
