# One library target per job; tests and benchmarks link what they use.
#
# A target sees only its own headers and those of the targets it links: each library lists its
# headers, which are staged under build/include/<target>/ in their place below src/, and that
# folder is the library's only include directory. Including a header of a target that is not
# linked fails to compile, so the CMake files alone show who may use whom.

# tavric_add_library(NAME SOURCES ... HEADERS ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [QT])
# HEADERS are named relative to the current folder. QT turns on moc, rcc and uic for the target.
function(tavric_add_library name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;HEADERS;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES} ${ARG_HEADERS})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE ${ARG_HEADERS})
    set(scope INTERFACE)
  endif()
  set(staged ${PROJECT_BINARY_DIR}/include/${name})
  file(REMOVE_RECURSE ${staged})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(header IN LISTS ARG_HEADERS)
    get_filename_component(directory ${staged}/${folder}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${directory})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${staged}/${folder}/${header} SYMBOLIC)
  endforeach()
  target_include_directories(${name} ${scope} ${staged})
  if(ARG_SOURCES)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  else()
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_LIBS})
  endif()
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON AUTOUIC ON)
  endif()
endfunction()

# A test program whose every test skipped exits with this code; ctest then reports it as skipped.
set(TAVRIC_TEST_SKIPPED_EXIT_CODE 77)

# ThreadSanitizer's suppressions for the libraries that were not built with it. The test mains
# have the path built in; programs that tests start get it through TAVRIC_TEST_ENVIRONMENT.
set(TAVRIC_TSAN_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/tests/support/tsan-third-party.supp)

# The environment of the tests that run whole programs.
set(TAVRIC_TEST_ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen"
  "TAVRIC_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
  "TSAN_OPTIONS=suppressions=${TAVRIC_TSAN_SUPPRESSIONS}")

# tavric_add_test(NAME SOURCES ... LIBS ... [QT] [AUDIO_RIG])
# QT: the test needs a QApplication (offscreen); its main creates one.
# AUDIO_RIG: it sets tones on the shared audio test rig, so it never runs beside another such test.
function(tavric_add_test name)
  cmake_parse_arguments(ARG "QT;AUDIO_RIG" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} tavric_test_main_qt)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} tavric_test_main)
  endif()
  # AUDIO_RIG tests play tones through scripts/audio-test-server.sh and hold the rig's lock.
  set(lock "")
  if(ARG_AUDIO_RIG)
    set(lock RESOURCE_LOCK audio-rig)
    target_compile_definitions(${name} PRIVATE TAVRIC_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  endif()
  # One variable only: the discovered tests would read a list's further entries as properties.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               SKIP_RETURN_CODE ${TAVRIC_TEST_SKIPPED_EXIT_CODE} ${lock}
    DISCOVERY_TIMEOUT 30)
endfunction()
