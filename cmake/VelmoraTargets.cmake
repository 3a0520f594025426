# One static library a source folder: every .cpp directly in the folder or below it.
# A folder without sources yet gives an interface library, so the build stands while it fills up.
# FACE: a folder of the window and headset faces, which go into the faces module (velmora_faces) instead of the
# program; its code is position-independent, and it is listed in VELMORA_FACE_LIBRARIES, not in the platform's.
function(velmora_folder_library name folder)
  cmake_parse_arguments(ARG "FACE" "" "DEPS" ${ARGN})
  set(target velmora_${name})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    target_compile_definitions(${target} PUBLIC VELMORA_RESOURCE_DIR="${VELMORA_RESOURCE_DIR}"
      VELMORA_INSTALLED_RESOURCES="${VELMORA_INSTALLED_RESOURCES}")
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    target_compile_definitions(${target} INTERFACE VELMORA_RESOURCE_DIR="${VELMORA_RESOURCE_DIR}"
      VELMORA_INSTALLED_RESOURCES="${VELMORA_INSTALLED_RESOURCES}")
  endif()
  if(ARG_FACE)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    set(VELMORA_FACE_LIBRARIES ${VELMORA_FACE_LIBRARIES} ${target} PARENT_SCOPE)
  elseif(name MATCHES "^platform_")
    set(VELMORA_PLATFORM_LIBRARIES ${VELMORA_PLATFORM_LIBRARIES} ${target} PARENT_SCOPE)
  endif()
endfunction()

# One test program a test folder (tests/route, tests/platform/math, ...), from the .cpp files directly in it.
function(velmora_test_folder dir)
  if(NOT IS_DIRECTORY ${dir})
    return()
  endif()
  file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR}/tests ${dir})
  if(relative MATCHES "^(support|fixtures|main)")
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" flat ${relative})
  set(target test_${flat})
  add_executable(${target} ${sources})
  # Window tests share one display: two windows at once would take the focus from each other (and a window
  # that loses focus pauses), so they run one at a time, beside the other tests.
  set(lock "")
  if(relative IN_LIST VELMORA_WINDOW_TEST_FOLDERS)
    set(lock RESOURCE_LOCK display)
  endif()
  target_link_libraries(${target} PRIVATE velmora_system velmora_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  # The window tests drive the faces' classes directly, linked into the test; the program loads them as a module.
  if(relative IN_LIST VELMORA_WINDOW_TEST_FOLDERS)
    target_link_libraries(${target} PRIVATE velmora_face_libraries)
  endif()
  target_compile_definitions(${target} PRIVATE VELMORA_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}"
    VELMORA_CMAKE="${CMAKE_COMMAND}" VELMORA_VERSION="${PROJECT_VERSION}"
    VELMORA_PROGRAM="$<TARGET_FILE:velmora>")
  add_dependencies(${target} velmora)
  # Laps that a test's ride stores go to a folder of the build, never to the user's own data folder.
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "VELMORA_RESOURCES=${VELMORA_RESOURCE_DIR}"
    ENVIRONMENT_MODIFICATION "XDG_DATA_HOME=set:${CMAKE_BINARY_DIR}/test-data" ${lock})
endfunction()
