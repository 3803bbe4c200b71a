# What `cmake --install` and the Debian package put where: the plug-in in the system's VST3 and LV2
# folders, the Standalone and the renderer on the PATH, the desktop entry and its icon, the factory
# presets. The shared settings folder is made by the package's maintainer scripts (cmake/debian/).

include(GNUInstallDirs)

set(TARVO_STANDALONE_COMMAND morvish-tarvo-x)
set(TARVO_VST3_PRESET_INSTALL_DIR "${CMAKE_INSTALL_DATADIR}/vst3/presets/Morvish Audio/Morvish Tarvo X")

# The system folders the formats define, under the prefix (/usr/lib/vst3, /usr/lib/lv2): not
# the multiarch library folder, which hosts do not scan.
install(DIRECTORY "$<TARGET_GENEX_EVAL:MorvishTarvoX_VST3,$<TARGET_PROPERTY:MorvishTarvoX_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
        DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install(DIRECTORY "$<TARGET_GENEX_EVAL:MorvishTarvoX_LV2,$<TARGET_PROPERTY:MorvishTarvoX_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>"
        DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
install(PROGRAMS "$<TARGET_FILE:MorvishTarvoX_Standalone>"
        DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${TARVO_STANDALONE_COMMAND})
# CPack strips what install(TARGETS) installs; the bundles and the Standalone are copied as files.
install(CODE [[
    foreach(file "lib/vst3/Morvish Tarvo X.vst3/Contents/x86_64-linux/Morvish Tarvo X.so"
                 "lib/lv2/Morvish Tarvo X.lv2/libMorvish Tarvo X.so" "bin/morvish-tarvo-x")
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND strip --strip-unneeded "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${file}"
                            COMMAND_ERROR_IS_FATAL ANY)
        endif()
    endforeach()
]])
if(TARGET tarvo_render)
    install(TARGETS tarvo_render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(TARVO_STANDALONE_EXEC ${TARVO_STANDALONE_COMMAND})
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/resources/linux/morvish-tarvo-x.desktop.in
               ${CMAKE_BINARY_DIR}/resources/morvish-tarvo-x.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/resources/morvish-tarvo-x.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${TARVO_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# Written by the preset build step when it is part of the build.
install(DIRECTORY ${CMAKE_BINARY_DIR}/presets/VST3/ DESTINATION "${TARVO_VST3_PRESET_INSTALL_DIR}" OPTIONAL
        FILES_MATCHING PATTERN "*.vstpreset")

# ---- Debian package (cpack -G DEB) ----------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvish-tarvo-x)
set(CPACK_PACKAGE_VENDOR "Morvish Audio")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Morvish Audio <support@morvish-audio.example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Morvish Tarvo X saturation plug-in (VST3, LV2, Standalone)")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A saturation effect: every block is oversampled 32 times, normalised by its\n"
    "own peak envelope, driven into one of eight curves and restored.\n"
    "The package holds the VST3 and LV2 plug-ins, the Standalone (JACK or ALSA)\n"
    "and tarvo-render, which renders audio files through the same processor.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://morvish-audio.example.com")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# JUCE opens the X11 libraries with dlopen, so dpkg-shlibdeps cannot see them; the same for libjack,
# which is only needed for JACK.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack-0.125")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/postinst
                                       ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
