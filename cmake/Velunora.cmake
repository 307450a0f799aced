# Helpers shared by every area's CMakeLists.txt: one static library per folder, one test binary per
# area, warnings and sanitizers applied the same way everywhere.

set(VELUNORA_WARNINGS -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wno-missing-field-initializers)
if(VELUNORA_WERROR)
  list(APPEND VELUNORA_WARNINGS -Werror)
endif()
if(VELUNORA_FUZZ)
  # Coverage for the fuzzer in every library, and the sanitizers that turn silent damage into a report.
  # clang 14 cannot emit UBSan's function-type check beside the fuzzer's coverage in coroutines.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                      -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VELUNORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# A debug test binary carries some 200 MB of template names in its debug strings; compressed by the
# linker, a build tree takes a third less disk, and the symbolizer reads the sections as they are.
add_link_options($<$<CONFIG:Debug,RelWithDebInfo>:-Wl,--compress-debug-sections=zlib>)

# Adds DIR when it has a CMakeLists.txt, otherwise looks one level further down.
function(velunora_add_tree dir)
  if(NOT IS_DIRECTORY ${dir})
    return()
  endif()
  if(EXISTS ${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
    return()
  endif()
  file(GLOB children LIST_DIRECTORIES true ${dir}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child})
      velunora_add_tree(${child})
    endif()
  endforeach()
endfunction()

# What each layer's code may include: top-level folders, or single headers for the documented exceptions
# (the header-only wire rules both ends share, the catalogue record the character manager takes, the
# emotion names the parser reads). Keep this table and scripts/check-layers in step; the picture they
# follow is in ARCHITECTURE.md. Folders without an entry (tests, tools, bench) see the whole tree.
set(VELUNORA_LAYER_engine engine)
set(VELUNORA_LAYER_plugin plugin engine)
set(VELUNORA_LAYER_ui ui engine)
set(VELUNORA_LAYER_avatars avatars engine backend/Records.h)
set(VELUNORA_LAYER_backend backend engine avatars/Emotion.h)
set(VELUNORA_LAYER_speech speech engine)
# The conversation screen holds the app's facade, as every screen does (and so sees the area headers it
# pulls in).
set(VELUNORA_LAYER_conversation conversation avatars speech backend ui engine app)
set(VELUNORA_LAYER_app app screens conversation avatars speech backend ui engine)
set(VELUNORA_LAYER_server server engine backend/Records.h backend/PhoneNumber.h speech/ModelPack.h)

# The include root of a layer: a folder of links to exactly what the layer may include, so that an
# include crossing the picture fails to compile. Made once per configure.
function(velunora_layer_root layer out)
  set(root ${CMAKE_BINARY_DIR}/layers/${layer})
  set(made "")
  if(EXISTS ${root}/.made)
    file(READ ${root}/.made made)
  endif()
  if(NOT made STREQUAL "${VELUNORA_LAYER_${layer}}")
    file(REMOVE_RECURSE ${root})
    foreach(entry ${VELUNORA_LAYER_${layer}})
      get_filename_component(parent ${root}/${entry} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${entry} ${root}/${entry} SYMBOLIC)
    endforeach()
    file(WRITE ${root}/.made "${VELUNORA_LAYER_${layer}}")
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# The include root for code in the calling folder: its layer's, or the whole tree outside the layers.
function(velunora_include_root out)
  file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" layer "${relative}")
  if(DEFINED VELUNORA_LAYER_${layer})
    velunora_layer_root(${layer} root)
    set(${out} ${root} PARENT_SCOPE)
  else()
    set(${out} ${CMAKE_SOURCE_DIR} PARENT_SCOPE)
  endif()
endfunction()

function(velunora_target_defaults target)
  target_compile_options(${target} PRIVATE ${VELUNORA_WARNINGS})
  velunora_include_root(root)
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# velunora_library(NAME [DEPS target...] [PRIVATE_DEPS target...])
# A static library from every .cpp in the calling folder; a folder of headers only gives an INTERFACE
# library with the same links.
function(velunora_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    add_library(${name} INTERFACE)
    velunora_include_root(root)
    target_include_directories(${name} INTERFACE ${root})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  velunora_target_defaults(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# velunora_executable(NAME SOURCES file... [DEPS target...])
function(velunora_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  velunora_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()

# velunora_test(NAME LABEL unit|integration|render|speech [SOURCES file...] [DEPS target...] [UNREGISTERED])
# One GoogleTest binary; without SOURCES it takes every .cpp in the calling folder. UNREGISTERED: the
# caller registers its tests with ctest itself.
function(velunora_test name)
  cmake_parse_arguments(ARG "UNREGISTERED" "LABEL" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT ARG_SOURCES)
    message(STATUS "${name}: no test sources yet")
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  velunora_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    VELUNORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VELUNORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(NOT ARG_UNREGISTERED)
    gtest_discover_tests(${name}
      PROPERTIES LABELS ${ARG_LABEL}
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# velunora_bench(NAME SOURCES file... [DEPS target...]) — Google Benchmark binaries, never run by ctest.
function(velunora_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  velunora_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_compile_definitions(${name} PRIVATE
    VELUNORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VELUNORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()
