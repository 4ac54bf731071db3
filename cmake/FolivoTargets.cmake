# folivo_library(NAME DIR [EXCLUDE regex...] [LINK libs...])
# One static library per subsystem, made of every .cpp below DIR; header-only while DIR has none.
function(folivo_library name dir)
    cmake_parse_arguments(ARG "" "" "EXCLUDE;LINK" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    foreach(pattern IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${pattern}")
    endforeach()
    if(sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC ${dir})
        target_link_libraries(${name} PUBLIC ${ARG_LINK})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${dir})
        target_link_libraries(${name} INTERFACE ${ARG_LINK})
    endif()
endfunction()

# folivo_test_suite(NAME DIR LINK libs...): one GoogleTest executable of every .cpp below DIR.
function(folivo_test_suite name dir)
    cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gtest_main)
    # The environment is a list; escape its separators so every entry reaches the tests.
    string(REPLACE ";" "\\;" environment "${FOLIVO_TEST_ENVIRONMENT}")
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "${environment}")
endfunction()
