# Helpers that keep the folder rules in one place.
#
# A folder's code at its root (and subfolders other than ui/) is a "core" module: it may use
# Qt Core at most. Widgets code lives in the folder's ui/ subfolder, a module of its own that
# may use Qt Gui and Widgets. Every module is an OBJECT library; tonrigcore packs them all
# into the one static library that app/ and the tests link.
#
# Each module names the modules it may use (USES). tonrig_write_layers() writes those rules for
# tools/layercheck, which a test runs over the sources and objects: a module that includes a
# header of, or takes a symbol from, a module it does not name fails it, as does a core module
# that uses a ui one and any circle among the uses. Every other folder of sources must be a
# module's, unless tonrig_write_layers names it UNCHECKED (the tests, the benchmarks).

set_property(GLOBAL PROPERTY TONRIG_MODULES "")
set_property(GLOBAL PROPERTY TONRIG_FUZZERS "")
set_property(GLOBAL PROPERTY TONRIG_LAYERS "")

# The folders given (relative to the current folder) as paths relative to the source root, into
# the variable `out`.
function(tonrig_relative_dirs out)
  set(dirs "")
  foreach(dir IN LISTS ARGN)
    get_filename_component(abs ${dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${abs})
    list(APPEND dirs ${rel})
  endforeach()
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()

# tonrig_layer(<name> core|ui [DIRS <dir>...] [USES <module>...] [OBJECTS_OF <target>...])
# Declares a module to the layer rules alone: its folders (relative to the current folder), the
# modules it may use, and the targets whose objects are its code. tonrig_module declares its own.
function(tonrig_layer name kind)
  cmake_parse_arguments(L "" "" "DIRS;USES;OBJECTS_OF" ${ARGN})
  if(NOT kind MATCHES "^(core|ui)$")
    message(FATAL_ERROR "tonrig_layer(${name}): the kind is core or ui, not ${kind}")
  endif()
  tonrig_relative_dirs(dirs ${L_DIRS})
  get_property(known GLOBAL PROPERTY TONRIG_LAYERS)
  if(name IN_LIST known)
    message(FATAL_ERROR "module ${name} is declared twice")
  endif()
  set_property(GLOBAL APPEND PROPERTY TONRIG_LAYERS ${name})
  set_property(GLOBAL PROPERTY TONRIG_LAYER_${name}_KIND ${kind})
  set_property(GLOBAL PROPERTY TONRIG_LAYER_${name}_DIRS "${dirs}")
  set_property(GLOBAL PROPERTY TONRIG_LAYER_${name}_USES "${L_USES}")
  set_property(GLOBAL PROPERTY TONRIG_LAYER_${name}_OBJECTS "${L_OBJECTS_OF}")
endfunction()

# tonrig_module(<name> [UI] [DIRS <dir>...] [USES <module>...] [LINK <target>...] [EXCLUDE <regex>...])
# USES names the modules of the tree it may use, LINK the libraries from outside it.
function(tonrig_module name)
  cmake_parse_arguments(M "UI" "" "DIRS;USES;LINK;EXCLUDE" ${ARGN})
  if(NOT M_DIRS)
    set(M_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(srcs "")
  foreach(dir IN LISTS M_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
    list(APPEND srcs ${found})
  endforeach()
  foreach(ex IN LISTS M_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_library(${name} OBJECT ${srcs})
  # Moc must run again when the folder gains or loses a file: with Ninja it otherwise follows only
  # the headers it already knows, and a new Q_OBJECT header ends in an undefined vtable. Removing
  # the autogen stamp when the file list changed makes the next build run it.
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.txt)
  set(old_list "")
  if(EXISTS ${list_file})
    file(READ ${list_file} old_list)
  endif()
  if(NOT old_list STREQUAL "${srcs}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
    file(WRITE ${list_file} "${srcs}")
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  # A used module may be declared by a later folder, or be a layer over another target.
  set(uses "")
  foreach(use IN LISTS M_USES)
    list(APPEND uses "$<TARGET_NAME_IF_EXISTS:${use}>")
  endforeach()
  if(M_UI)
    target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets ${uses} ${M_LINK})
    set(kind ui)
  else()
    target_link_libraries(${name} PUBLIC Qt6::Core ${uses} ${M_LINK})
    set(kind core)
  endif()
  set_property(GLOBAL APPEND PROPERTY TONRIG_MODULES ${name})
  tonrig_layer(${name} ${kind} DIRS ${M_DIRS} USES ${M_USES} OBJECTS_OF ${name})
endfunction()

# tonrig_folder(<folder> [USES <module>...] [UI_USES <module>...] [LINK ...] [UI_LINK ...]):
# the usual pair for a folder: <folder> from its root, using USES; <folder>_ui from ui/, using the
# folder's core, USES and UI_USES.
function(tonrig_folder folder)
  cmake_parse_arguments(F "" "" "USES;UI_USES;LINK;UI_LINK" ${ARGN})
  tonrig_module(${folder} DIRS ${CMAKE_CURRENT_SOURCE_DIR} USES ${F_USES} LINK ${F_LINK})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/ui)
    tonrig_module(${folder}_ui UI DIRS ${CMAKE_CURRENT_SOURCE_DIR}/ui USES ${folder} ${F_USES} ${F_UI_USES}
                  LINK ${F_LINK} ${F_UI_LINK})
  endif()
endfunction()

# tonrig_write_layers(<file> [UNCHECKED <dir>...]): checks that every use names a module and that no
# core module uses a ui one, then writes the rules for tools/layercheck (its format is in
# tools/layercheck/LayerCheck.h). UNCHECKED names the folders (relative to the current folder, with
# all below them) whose code is in no module and may use any; the check fails on any other folder
# of sources that no module declares. The check here stops the configure step: a misspelt use
# would otherwise link as nothing ($<TARGET_NAME_IF_EXISTS>) and pass unnoticed until the test ran.
function(tonrig_write_layers file)
  cmake_parse_arguments(W "" "" "UNCHECKED" ${ARGN})
  get_property(layers GLOBAL PROPERTY TONRIG_LAYERS)
  set(text "# The tree's modules: their folders, the modules each may use, their objects.\nroot ${CMAKE_SOURCE_DIR}\n")
  if(W_UNCHECKED)
    tonrig_relative_dirs(unchecked ${W_UNCHECKED})
    string(JOIN " " line ${unchecked})
    string(APPEND text "unchecked ${line}\n")
  endif()
  foreach(name IN LISTS layers)
    get_property(kind GLOBAL PROPERTY TONRIG_LAYER_${name}_KIND)
    get_property(dirs GLOBAL PROPERTY TONRIG_LAYER_${name}_DIRS)
    get_property(uses GLOBAL PROPERTY TONRIG_LAYER_${name}_USES)
    get_property(objects GLOBAL PROPERTY TONRIG_LAYER_${name}_OBJECTS)
    foreach(use IN LISTS uses)
      if(NOT use IN_LIST layers)
        message(FATAL_ERROR "module ${name} uses ${use}, which is no module")
      endif()
      get_property(use_kind GLOBAL PROPERTY TONRIG_LAYER_${use}_KIND)
      if(kind STREQUAL "core" AND use_kind STREQUAL "ui")
        message(FATAL_ERROR "core module ${name} uses the ui module ${use}")
      endif()
    endforeach()
    string(APPEND text "module ${name} ${kind}\n")
    if(dirs)
      string(JOIN " " line ${dirs})
      string(APPEND text "dirs ${line}\n")
    endif()
    if(uses)
      string(JOIN " " line ${uses})
      string(APPEND text "uses ${line}\n")
    endif()
    foreach(target IN LISTS objects)
      string(APPEND text "object $<JOIN:$<TARGET_OBJECTS:${target}>,\nobject >\n")
    endforeach()
  endforeach()
  file(GENERATE OUTPUT ${file} CONTENT "${text}")
endfunction()

# The static library takes the objects of every module it links directly; its users get the
# modules' include folders and libraries through it. Resource objects (Qt .qrc) are not packed:
# nothing references them, so a linker would drop them. They form tonrig_resources, which
# programs link directly (tonrig_link_resources).
function(tonrig_core_library name)
  get_property(modules GLOBAL PROPERTY TONRIG_MODULES)
  file(WRITE ${CMAKE_BINARY_DIR}/generated/tonrigcore_anchor.cpp "// anchor for the static library\n")
  add_library(${name} STATIC ${CMAKE_BINARY_DIR}/generated/tonrigcore_anchor.cpp)
  target_link_libraries(${name} PUBLIC ${modules})
endfunction()

function(tonrig_link_resources target)
  if(TARGET tonrig_resources)
    target_link_libraries(${target} PRIVATE tonrig_resources)
  endif()
endfunction()

# tonrig_add_fuzzer(<name> SOURCES <file>... CORPUS <dir>)
# Declares a libFuzzer target; ./test.sh runs every declared target for a bounded time.
function(tonrig_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES" ${ARGN})
  if(NOT TONRIG_FUZZ)
    return()
  endif()
  add_executable(fuzz_${name} ${F_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE tonrigcore)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY TONRIG_FUZZERS "fuzz_${name}|${F_CORPUS}")
endfunction()

function(tonrig_write_fuzzer_list)
  get_property(fuzzers GLOBAL PROPERTY TONRIG_FUZZERS)
  string(REPLACE ";" "\n" text "${fuzzers}")
  file(WRITE ${CMAKE_BINARY_DIR}/fuzzers.txt "${text}\n")
endfunction()

# tonrig_test_folder(): one GoogleTest program per tests/ folder from its *Test.cpp files.
function(tonrig_test_folder)
  cmake_parse_arguments(T "" "" "LINK" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT srcs)
    return()
  endif()
  set(exe test_${folder})
  add_executable(${exe} ${srcs})
  target_link_libraries(${exe} PRIVATE tonrigcore testsupport GTest::gtest GTest::gmock ${T_LINK})
  tonrig_link_resources(${exe})
  gtest_discover_tests(${exe}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120)
endfunction()
