# Completes the Turtle that JUCE's LV2 helper writes into the bundle after each link of the LV2 target:
# the plug-in class, the maintainer's address, how hosts show Amount, Bypass and Type, the corrections
# of JUCE's UI description that lv2_validate asks for, and the factory presets in place of JUCE's "Init"
# listing (which names a program that changes nothing). Every edit looks for the exact text JUCE 7.0.5
# writes and stops the build when that text is missing, so a JUCE that writes something else is noticed.
#
# Included from the top-level CMakeLists it defines tarvo_add_lv2_metadata(); run with cmake -P it edits
# a bundle:
#   cmake -DBUNDLE=<dir> -DPLUGIN_URI=<uri> -DPRESET_ENTRIES=<file> -DMAINTAINER_EMAIL=<address or empty>
#         -P TarvoLv2Metadata.cmake

if(NOT CMAKE_SCRIPT_MODE_FILE)
    set(TARVO_LV2_METADATA_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

    # After JUCE's own post-build step on the LV2 target: the presets' Turtle, then the edits.
    function(tarvo_add_lv2_metadata target plugin_uri maintainer_email)
        set(bundle "$<TARGET_FILE_DIR:${target}>")
        set(entries "${CMAKE_CURRENT_BINARY_DIR}/lv2-preset-manifest.ttl")
        add_dependencies(${target} tarvo_presets)
        # Relinking is what runs the post-build steps: redo them when this script or the writer changes.
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
            "${TARVO_LV2_METADATA_SCRIPT}" "$<TARGET_FILE:tarvo_presets>")
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND tarvo_presets lv2 "${plugin_uri}" "${bundle}" "${entries}"
            COMMAND ${CMAKE_COMMAND} "-DBUNDLE=${bundle}" "-DPLUGIN_URI=${plugin_uri}"
                    "-DPRESET_ENTRIES=${entries}" "-DMAINTAINER_EMAIL=${maintainer_email}"
                    -P "${TARVO_LV2_METADATA_SCRIPT}"
            VERBATIM)
    endfunction()
    return()
endif()

foreach(var BUNDLE PLUGIN_URI PRESET_ENTRIES)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "TarvoLv2Metadata: ${var} is not set")
    endif()
endforeach()

# Replaces the one occurrence of anchor in the variable text_var with replacement; fails when the anchor
# is missing or appears more than once.
function(tarvo_replace_once text_var anchor replacement what)
    string(FIND "${${text_var}}" "${anchor}" first)
    if(first EQUAL -1)
        message(FATAL_ERROR "TarvoLv2Metadata: ${what}: the text JUCE writes there was not found:\n${anchor}")
    endif()
    string(FIND "${${text_var}}" "${anchor}" last REVERSE)
    if(NOT first EQUAL last)
        message(FATAL_ERROR "TarvoLv2Metadata: ${what}: the anchor appears more than once:\n${anchor}")
    endif()
    string(REPLACE "${anchor}" "${replacement}" result "${${text_var}}")
    set(${text_var} "${result}" PARENT_SCOPE)
endfunction()

function(tarvo_read file out_var)
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "TarvoLv2Metadata: ${file} does not exist")
    endif()
    file(READ "${file}" text)
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# ---- dsp.ttl: class, maintainer, parameters ----------------------------------------------------------
tarvo_read("${BUNDLE}/dsp.ttl" dsp)

# lv2:Plugin alone files the plug-in under "Plugin"; doap:Project is the class doap:maintainer and
# doap:release belong to.
tarvo_replace_once(dsp "\ta lv2:Plugin ;\n\tdoap:name"
    "\ta lv2:Plugin , lv2:DistortionPlugin , doap:Project ;\n\tdoap:name" "plug-in class")

# An empty e-mail becomes <>, which resolves to the path of dsp.ttl itself.
if(MAINTAINER_EMAIL STREQUAL "")
    set(mbox "")
else()
    set(mbox "\t\tfoaf:mbox <mailto:${MAINTAINER_EMAIL}> ;\n")
endif()
string(REGEX MATCH "\t\tfoaf:mbox <[^>\n]*> ;\n" juce_mbox "${dsp}")
if(juce_mbox STREQUAL "")
    message(FATAL_ERROR "TarvoLv2Metadata: maintainer: no foaf:mbox line in dsp.ttl")
endif()
tarvo_replace_once(dsp "${juce_mbox}" "${mbox}" "maintainer e-mail")

# The parameters are control ports (source/lv2/Lv2ControlPorts.h), which hosts show, save and automate. As
# patch properties as well, Ardour 7.3 would show each twice, the property's control following nothing: they
# are no longer published as writable or readable. The wrapper still accepts their patch:Set messages, and
# their definitions below still say what the values mean.
foreach(header writable readable)
    tarvo_replace_once(dsp "\tpatch:${header}\n\t\tplug:drive ,\n\t\tplug:bypass ,\n\t\tplug:type ;\n" ""
        "patch:${header} properties")
endforeach()

# The values stay the normalised floats hosts already store; the additions only say how to show them.
# lv2:toggled and lv2:enumeration are port properties (lv2_validate rejects them on parameters), so
# Bypass and Type say what their values mean through scale points alone.
# Amount: 0..1 is 0..100 % (the unit converts to percent by a factor of 100; units:pc itself would make
# hosts print 0.5 as "0.5 %").
set(amount_block "plug:drive\n\ta lv2:Parameter ;\n\trdfs:label \"Amount\" ;\n\trdfs:range atom:Float ;\n\tlv2:default 0 ;\n\tlv2:minimum 0.0 ;\n\tlv2:maximum 1.0 .\n")
tarvo_replace_once(dsp "${amount_block}"
    "plug:drive\n\ta lv2:Parameter ;\n\trdfs:label \"Amount\" ;\n\trdfs:range atom:Float ;\n\tlv2:default 0 ;\n\tlv2:minimum 0.0 ;\n\tlv2:maximum 1.0 ;\n\tunits:unit plug:fraction ;\n\tlv2:scalePoint [\n\t\trdfs:label \"0 %\" ;\n\t\trdf:value 0.0\n\t] , [\n\t\trdfs:label \"50 % (+6 dB)\" ;\n\t\trdf:value 0.5\n\t] , [\n\t\trdfs:label \"100 % (+12 dB)\" ;\n\t\trdf:value 1.0\n\t] .\n\nplug:fraction\n\ta units:Unit ;\n\trdfs:label \"fraction of full drive\" ;\n\tunits:symbol \"x 100 %\" ;\n\tunits:render \"%.3f (x 100 %%)\" ;\n\tunits:conversion [\n\t\tunits:to units:pc ;\n\t\tunits:factor 100\n\t] .\n"
    "Amount")

set(bypass_block "plug:bypass\n\ta lv2:Parameter ;\n\trdfs:label \"Bypass\" ;\n\trdfs:range atom:Float ;\n\tlv2:default 0 ;\n\tlv2:minimum 0.0 ;\n\tlv2:maximum 1.0 .\n")
tarvo_replace_once(dsp "${bypass_block}"
    "plug:bypass\n\ta lv2:Parameter ;\n\trdfs:label \"Bypass\" ;\n\trdfs:range atom:Float ;\n\tlv2:default 0 ;\n\tlv2:minimum 0.0 ;\n\tlv2:maximum 1.0 ;\n\tlv2:scalePoint [\n\t\trdfs:label \"Off\" ;\n\t\trdf:value 0.0\n\t] , [\n\t\trdfs:label \"On\" ;\n\t\trdf:value 1.0\n\t] .\n"
    "Bypass")

# Type n is stored as n/24 (its range is 0..24); the eight names sit at those values.
set(type_block "plug:type\n\ta lv2:Parameter ;\n\trdfs:label \"Type\" ;\n\trdfs:range atom:Float ;\n\tlv2:default 0.0416667 ;\n\tlv2:minimum 0.0 ;\n\tlv2:maximum 1.0 .\n")
set(type_points "")
set(index 1)
foreach(name "Clean" "Tube" "Tube 2" "Hard" "Soft" "Sinner" "Sinner2" "TarvoX")
    math(EXPR nanos "(${index} * 1000000000 + 12) / 24")   # index / 24 in units of 1e-9, rounded
    math(EXPR whole "${nanos} / 1000000000")
    math(EXPR frac "${nanos} % 1000000000")
    string(LENGTH "${frac}" frac_length)
    math(EXPR pad "9 - ${frac_length}")
    string(REPEAT "0" ${pad} zeros)
    if(NOT type_points STREQUAL "")
        string(APPEND type_points " , ")
    endif()
    string(APPEND type_points "[\n\t\trdfs:label \"${name}\" ;\n\t\trdf:value ${whole}.${zeros}${frac}\n\t]")
    math(EXPR index "${index} + 1")
endforeach()
tarvo_replace_once(dsp "${type_block}"
    "plug:type\n\ta lv2:Parameter ;\n\trdfs:label \"Type\" ;\n\trdfs:range atom:Float ;\n\tlv2:default 0.0416667 ;\n\tlv2:minimum 0.0 ;\n\tlv2:maximum 1.0 ;\n\tlv2:scalePoint ${type_points} .\n"
    "Type")

file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")

# ---- ui.ttl: extension data and features in their proper lists -------------------------------------
tarvo_read("${BUNDLE}/ui.ttl" ui)
# ui:noUserResize is a feature, not extension data; opts:interface is extension data, not a feature.
tarvo_replace_once(ui "\t\topts:interface ,\n\t\tui:noUserResize ,\n" "\t\topts:interface ,\n"
    "UI extension data")
# The window's edits reach the host as port writes bracketed by ui:touch grabs (source/lv2/Lv2UiPortWriter.h).
tarvo_replace_once(ui "\t\topts:interface ,\n\t\topts:options ;" "\t\tui:touch ,\n\t\topts:options ;"
    "UI optional features")
file(WRITE "${BUNDLE}/ui.ttl" "${ui}")

# ---- manifest.ttl: the factory presets instead of JUCE's program listing ---------------------------
tarvo_read("${BUNDLE}/manifest.ttl" manifest)
tarvo_read("${PRESET_ENTRIES}" preset_entries)
string(REGEX MATCH "<[^>\n]*:preset1>\n\ta pset:Preset ;\n[^\n]*\n[^\n]*\n\tstate:state \\[ <[^>\n]*:Program> \"0\"\\^\\^xsd:int ; \\] \\.\n\n"
       juce_presets "${manifest}")
if(juce_presets STREQUAL "")
    message(FATAL_ERROR "TarvoLv2Metadata: presets: JUCE's program preset \"preset1\" was not found in manifest.ttl")
endif()
string(FIND "${manifest}" ":preset2>" second_program)
if(NOT second_program EQUAL -1)
    message(FATAL_ERROR "TarvoLv2Metadata: presets: manifest.ttl lists more programs than the one expected")
endif()
tarvo_replace_once(manifest "${juce_presets}" "${preset_entries}" "presets")
file(WRITE "${BUNDLE}/manifest.ttl" "${manifest}")
