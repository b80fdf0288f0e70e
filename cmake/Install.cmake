# The package: `cmake --install` puts the public header, the static library, a CMake package
# (find_package(xmplayer CONFIG REQUIRED) gives xmplayer::xmplayer) and a pkg-config file.
# A project that adds this one with add_subdirectory() installs none of it unless it asks.
option(XM_INSTALL "Install the player library, its header, CMake package and pkg-config file" ${XM_TOP_LEVEL})
if(NOT XM_INSTALL)
  return()
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(xmplayer PROPERTIES EXPORT_NAME xmplayer)
install(TARGETS xmplayer EXPORT xmplayerTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/xmplayer/xmplayer.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/xmplayer)
install(EXPORT xmplayerTargets NAMESPACE xmplayer:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/xmplayer)

if(WIN32)
  set(XM_PACKAGE_DEPENDENCIES "")
  set(XM_PKGCONFIG_LIBS "-lwinmm -lstdc++")
else()
  set(XM_PACKAGE_DEPENDENCIES "find_dependency(ALSA)\nfind_dependency(Threads)")
  set(XM_PKGCONFIG_LIBS "-lasound -lpthread -lstdc++ -lm")
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/xmplayerConfig.cmake.in
  ${PROJECT_BINARY_DIR}/xmplayerConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/xmplayer)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/xmplayerConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/xmplayerConfig.cmake ${PROJECT_BINARY_DIR}/xmplayerConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/xmplayer)

# The pkg-config file finds its prefix from where it lies (${pcfiledir}), so the tree may be
# installed anywhere with `cmake --install --prefix` or moved afterwards.
file(RELATIVE_PATH XM_PKGCONFIG_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" XM_PKGCONFIG_TO_PREFIX "${XM_PKGCONFIG_TO_PREFIX}")
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(XM_PKGCONFIG_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(XM_PKGCONFIG_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/xmplayer.pc.in ${PROJECT_BINARY_DIR}/xmplayer.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/xmplayer.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The live player, as a command, when it was built (a build of the library target alone leaves
# it out; XMPLAYER_LIBRARY_ONLY does not define it).
if(TARGET xmplay)
  install(TARGETS xmplay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} OPTIONAL)
endif()
