# Installing zantor and its files (cmake --install), and the Debian
# package of them (cpack -G DEB in the build folder).
include(GNUInstallDirs)

# Manual pages compressed as Debian installs them (man reads both forms).
set(ZANTOR_MAN_PAGES ${CMAKE_SOURCE_DIR}/host/zantor.1)
if(EXISTS ${CMAKE_SOURCE_DIR}/tools/zanenc.1)
  list(APPEND ZANTOR_MAN_PAGES ${CMAKE_SOURCE_DIR}/tools/zanenc.1)
endif()
# A page added to tools/ later configures the build again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools)
set(ZANTOR_SHARE_OUT ${CMAKE_BINARY_DIR}/share)
set(zipped "")
foreach(page ${ZANTOR_MAN_PAGES} ${CMAKE_SOURCE_DIR}/host/share/changelog)
  get_filename_component(name ${page} NAME)
  add_custom_command(OUTPUT ${ZANTOR_SHARE_OUT}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZANTOR_SHARE_OUT}
    COMMAND gzip -9n -c ${page} > ${ZANTOR_SHARE_OUT}/${name}.gz
    DEPENDS ${page} VERBATIM)
  list(APPEND zipped ${ZANTOR_SHARE_OUT}/${name}.gz)
endforeach()
add_custom_target(zantor_share ALL DEPENDS ${zipped})

install(TARGETS zantor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET zanenc)
  install(TARGETS zanenc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
foreach(page ${ZANTOR_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  install(FILES ${ZANTOR_SHARE_OUT}/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
if(TARGET zantor_demo)
  install(FILES ${CMAKE_BINARY_DIR}/demo/demo.fli ${CMAKE_BINARY_DIR}/demo/demo.flc ${CMAKE_BINARY_DIR}/demo/demo.flh
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zantor)
endif()
set(share ${CMAKE_SOURCE_DIR}/host/share)
install(FILES ${share}/zantor-info.schema.json DESTINATION ${CMAKE_INSTALL_DATADIR}/zantor)
install(FILES ${share}/zantor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${share}/zantor.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        RENAME org.example.zantor.metainfo.xml)
# The icon: its drawing and the PNGs made from it (scripts/render-icons).
install(FILES ${share}/icons/zantor.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${share}/icons/${size}x${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME zantor.png)
endforeach()
install(FILES ${share}/zantor.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
install(FILES ${share}/zantor-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME zantor.xml)
install(FILES ${share}/zantor.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME zantor)
install(FILES ${share}/zanenc.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME zanenc)
install(FILES ${share}/zantor.zsh-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
        RENAME _zantor)
install(FILES ${share}/zanenc.zsh-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
        RENAME _zanenc)
install(FILES ${share}/zantor.fish ${share}/zanenc.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES ${share}/copyright ${ZANTOR_SHARE_OUT}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package.  Depends: what the programs are linked with (dpkg-shlibdeps);
# Recommends: the libraries opened on first use, by the packages that hold
# them on this system (the window, the terminal's pictures, GIF and video
# export).
set(ZANTOR_ON_DEMAND_LIBRARIES libSDL2-2.0.so.0 libchafa.so.0 libgif.so.7)
if(NOT (TARGET zanenc AND IMAGEQUANT_FOUND))
  list(APPEND ZANTOR_ON_DEMAND_LIBRARIES libimagequant.so.0)  # else zanenc is linked with it
endif()
foreach(lib avformat avcodec swscale avutil)
  if(FFMPEG_lib${lib}_VERSION)
    string(REGEX MATCH "^[0-9]+" major ${FFMPEG_lib${lib}_VERSION})
    list(APPEND ZANTOR_ON_DEMAND_LIBRARIES lib${lib}.so.${major})
  endif()
endforeach()
find_program(ZANTOR_DPKG_QUERY dpkg-query)
set(recommends "")
foreach(lib ${ZANTOR_ON_DEMAND_LIBRARIES})
  set(owner "")
  if(ZANTOR_DPKG_QUERY)
    execute_process(COMMAND ${ZANTOR_DPKG_QUERY} -S "*/${lib}" OUTPUT_VARIABLE found ERROR_QUIET)
    string(REGEX MATCH "^[^:,]+" owner "${found}")
  endif()
  if(owner)
    list(APPEND recommends ${owner})
  else()
    message(STATUS "Package: no package holds ${lib} here; it is not in Recommends")
  endif()
endforeach()
list(REMOVE_DUPLICATES recommends)
string(REPLACE ";" ", " recommends "${recommends}")

set(CPACK_PACKAGE_NAME zantor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "ZANTOR maintainers <maintainers@users.noreply.c-seed-4e76a103.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player of FLI, FLC and FLH animations on an emulated PC")
set(CPACK_PACKAGE_DESCRIPTION "zantor plays FLI, FLC and FLH animation files on a small emulated PC with
a VGA, SuperVGA or HiColor display adapter, in a window, in the terminal,
or into PNG frames, an animated GIF or a video.  zantor --info describes a
file without playing it, and the file manager's thumbnails of the files
come from zantor --thumbnail.  zanenc, its encoder, makes FLI, FLC and FLH
files from PNG frames.")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${recommends}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
include(CPack)
