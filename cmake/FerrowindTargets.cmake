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
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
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
