# Sources are found by globbing each subsystem folder, so adding a file needs no edit here.
function(ferrowind_glob_sources out)
    set(all)
    foreach(dir IN LISTS ARGN)
        file(GLOB found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
        list(APPEND all ${found})
    endforeach()
    set(${out} ${all} PARENT_SCOPE)
endfunction()

# One test executable per folder of tests/, so a subsystem's tests build and run on their own.
function(ferrowind_test_folder name folder)
    file(GLOB sources CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
    if(sources)
        ferrowind_test_executable(${name} SOURCES ${sources} ${ARGN})
    endif()
endfunction()

# The test executable tests_<name> of the given sources (relative to tests/).
function(ferrowind_test_executable name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    set(target "tests_${name}")
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_compile_definitions(${target} PRIVATE
        FERROWIND_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
        FERROWIND_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared")
    ferrowind_quick_start(${target})
    # Listing the tests is one start of the executable, which a machine busy with other builds can make take
    # several times the usual seconds (eight and a half were seen for the largest, against CMake's five): the
    # limit is there for an executable that hangs, not to time a start.
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Every test runs in a process of its own, and a sanitised executable of several hundred megabytes linked as a
# position-independent executable has millions of relative relocations, applied by the loader at each start:
# seconds before the first line of a test. A fixed address leaves none to apply. (Only for the sanitised build,
# which the tests run in; the thread checks keep the default.)
function(ferrowind_quick_start target)
    if(FERROWIND_SANITIZE)
        target_link_options(${target} PRIVATE -no-pie)
    endif()
endfunction()

# A static library from globbed sources; a folder set that has no sources yet still gives a target.
function(ferrowind_static_library name)
    cmake_parse_arguments(ARG "" "" "FOLDERS" ${ARGN})
    ferrowind_glob_sources(sources ${ARG_FOLDERS})
    if(NOT sources)
        set(stub "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
        file(WRITE "${stub}" "// ${name} has no sources yet\n")
        set(sources "${stub}")
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
endfunction()
