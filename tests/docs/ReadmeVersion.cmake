# The package file that README's install steps name carries the project's version: every
# "morvish-tarvo-x_<version>_" in README (-DREADME=) must have -DVERSION=, and there must be one at least.
file(READ "${README}" readme)
string(REGEX MATCHALL "morvish-tarvo-x_[^_ ]*_" names "${readme}")
if(NOT names)
    message(FATAL_ERROR "${README} names no package file (morvish-tarvo-x_<version>_<arch>.deb)")
endif()
foreach(name IN LISTS names)
    if(NOT name STREQUAL "morvish-tarvo-x_${VERSION}_")
        message(FATAL_ERROR "${README} names ${name}, the project's version is ${VERSION}")
    endif()
endforeach()
list(LENGTH names count)
message(STATUS "${count} package file names in README carry version ${VERSION}")
