# Each test's time-out, so that a hang is reported within seconds instead of after ctest's default. Read
# at configure time for the tests added with add_test and by ctest for the discovered GoogleTest cases.
#
# The first pattern that matches a test's name gives its time-out in seconds; the others get the
# default. Measured with twice as many tests as cores on the loaded development machine (ctest -j8 on four
# cores), every test has at least five times its run: the whole suite took 29 s, 630 of its 649 tests less
# than 2 s each, those listed here 2 to 4.5 s, the teardown rounds (a 10 s budget each) 10.2 s. Sanitizer
# builds multiply every time-out by TARVO_TEST_TIMEOUT_SCALE.
set(tarvo_default_test_timeout 20)
#   name pattern                                        seconds  measured
set(tarvo_test_timeouts
    "(^|/)TeardownStress\\."                              90     # 10.2 s
    "(^|/)CurveBits\\."                                   60     #  4.4 s
    "(^|/)SettingsFolderHost\\."                          60     #  3.8 s
    "(^|/)AmountKnob(Frames|InTheWindow)\\."              60     #  2.4 s
    "(^|/)RendererDemo\\."                                60     #  2.3 s
    "(^|/)SaturationCurves\\."                            60     #  2.1 s
    "^InstallScripts\\."                                  60     #  1.9 s, many short processes
)

# tarvo_set_test_timeouts(TEST...): sets the TIMEOUT property of each named test from the table.
function(tarvo_set_test_timeouts)
    if(NOT DEFINED TARVO_TEST_TIMEOUT_SCALE)
        set(TARVO_TEST_TIMEOUT_SCALE 1)
    endif()
    set(groups "")
    foreach(test IN LISTS ARGN)
        set(seconds ${tarvo_default_test_timeout})
        set(table ${tarvo_test_timeouts})
        while(table)
            list(POP_FRONT table pattern pattern_seconds)
            if(test MATCHES "${pattern}")
                set(seconds ${pattern_seconds})
                break()
            endif()
        endwhile()
        math(EXPR seconds "${seconds} * ${TARVO_TEST_TIMEOUT_SCALE}")
        list(APPEND tarvo_timeout_group_${seconds} "${test}")
        list(APPEND groups ${seconds})
    endforeach()
    list(REMOVE_DUPLICATES groups)
    foreach(seconds IN LISTS groups)
        set_tests_properties(${tarvo_timeout_group_${seconds}} PROPERTIES TIMEOUT ${seconds})
    endforeach()
endfunction()
