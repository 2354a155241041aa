# The three ways the project adds a target: a module (one library of a subsystem), a
# test program (one per module) and a benchmark. tivra_check_modules() runs once at
# the end of the top-level CMakeLists.txt and checks the module rules over the whole
# graph (QtCore modules stay off Qt Widgets; no module depends on a layer above).

# Qt libraries a QtCore module may not reach.
set(TIVRA_WIDGETS_LIBRARIES Qt6::Widgets Qt6::Gui Qt6::PrintSupport Qt6::Test Qt6::OpenGL Qt6::OpenGLWidgets)

# Precompiled headers: Qt, the standard library and, for tests, GoogleTest, parsed once
# for the whole build. Four small host libraries compile them; every module and test
# program reuses the one that matches what it links (QtCore modules, widgets modules,
# test programs without and with windows), so that no target pays for a header set
# of its own. The hosts are
# compiled with the flags every target has (the same warnings, -fPIC, the sanitizer
# options); GCC refuses a precompiled header built with other flags, and
# -Winvalid-pch with -Werror turns that into a build error instead of a quiet slow
# build.
option(TIVRA_PCH "Precompiled headers for Qt, the standard library and GoogleTest" ON)

# The test programs' own sources (checks and fixtures) compile with -Og: optimising
# them costs more than half of their compile time and gains nothing, while the
# modules they test keep the build type's optimisation. (Debug builds keep -O0.)
set(TIVRA_TEST_OPTIMIZE $<$<NOT:$<CONFIG:Debug>>:-Og>)
set(TIVRA_PCH_CORE_HEADERS
  <QByteArray> <QCoreApplication> <QDate> <QDateTime> <QDebug> <QDir> <QFile> <QFileInfo> <QHash>
  <QList> <QMap> <QObject> <QPointer> <QRegularExpression> <QSet> <QString> <QStringList>
  <QTextStream> <QTimer> <QVariant> <QVariantMap>
  <algorithm> <cstdint> <cstdio> <functional> <map> <memory> <optional> <string> <utility> <vector>)
set(TIVRA_PCH_WIDGETS_HEADERS ${TIVRA_PCH_CORE_HEADERS}
  <QAbstractItemView> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QFrame> <QGridLayout>
  <QGroupBox> <QHBoxLayout> <QHeaderView> <QKeyEvent> <QLabel> <QLineEdit> <QMainWindow>
  <QMessageBox> <QPushButton> <QTabWidget> <QTableView> <QVBoxLayout> <QWidget>)
# Test programs without windows run on a QCoreApplication and must not see Qt
# Widgets' headers: with <QApplication> included, qApp is a cast to QApplication.
set(TIVRA_PCH_TEST_HEADERS ${TIVRA_PCH_CORE_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
set(TIVRA_PCH_TEST_GUI_HEADERS ${TIVRA_PCH_WIDGETS_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

if(TIVRA_PCH)
  set(_tivra_pch_source ${CMAKE_BINARY_DIR}/tivra_pch_host.cpp)
  if(NOT EXISTS ${_tivra_pch_source})
    file(WRITE ${_tivra_pch_source} "// Host of a precompiled header; no code.\n")
  endif()
  # The hosts see the headers' folders but define none of Qt's QT_<MODULE>_LIB
  # macros: GCC takes a precompiled header only where every macro it was built with
  # is defined alike, and a widgets module need not link Qt Widgets itself.
  foreach(host core widgets test test_gui)
    add_library(tivra_pch_${host} STATIC ${_tivra_pch_source})
    set_target_properties(tivra_pch_${host} PROPERTIES AUTOMOC OFF)
    string(TOUPPER ${host} upper)
    target_precompile_headers(tivra_pch_${host} PRIVATE ${TIVRA_PCH_${upper}_HEADERS})
    target_compile_definitions(tivra_pch_${host} PRIVATE $<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG>)
  endforeach()
  set(qt_core_dirs $<TARGET_PROPERTY:Qt6::Core,INTERFACE_INCLUDE_DIRECTORIES>)
  set(qt_widgets_dirs $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES> ${qt_core_dirs})
  target_include_directories(tivra_pch_core SYSTEM PRIVATE ${qt_core_dirs})
  target_include_directories(tivra_pch_widgets SYSTEM PRIVATE ${qt_widgets_dirs})
  target_include_directories(tivra_pch_test SYSTEM PRIVATE ${qt_core_dirs})
  target_include_directories(tivra_pch_test_gui SYSTEM PRIVATE ${qt_widgets_dirs})
  foreach(host test test_gui)
    target_link_libraries(tivra_pch_${host} PRIVATE GTest::gtest GTest::gmock)
    target_compile_options(tivra_pch_${host} PRIVATE ${TIVRA_TEST_OPTIMIZE})
  endforeach()
  foreach(host core widgets test test_gui)
    # Qt's own compile options (-fPIC among them), as every target that links it has.
    target_compile_options(tivra_pch_${host} PRIVATE $<TARGET_PROPERTY:Qt6::Core,INTERFACE_COMPILE_OPTIONS>)
  endforeach()
endif()

# _tivra_use_pch(target core|widgets|test|test_gui)
function(_tivra_use_pch target host)
  if(TIVRA_PCH)
    target_precompile_headers(${target} REUSE_FROM tivra_pch_${host})
  endif()
endfunction()

# tivra_add_module(NAME target KIND core|widgets SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# One library per subsystem layer: `core` for data modules, routines and platform
# layers (QtCore only: no Qt Widgets, Qt GUI or Print Support, and no `widgets`
# module, directly or through anything it links), `widgets` for forms and widget
# layers. Sources are listed explicitly; headers are included by their path from the
# repository root. DEPS are public, PRIVATE_DEPS stay inside; both are recorded as the
# module's allowed dependencies (property TIVRA_DEPS).
function(tivra_add_module)
  cmake_parse_arguments(M "" "NAME;KIND" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT M_KIND MATCHES "^(core|widgets)$")
    message(FATAL_ERROR "${M_NAME}: KIND must be core or widgets")
  endif()
  if(NOT M_SOURCES)
    message(FATAL_ERROR "${M_NAME}: a module lists its sources")
  endif()
  add_library(${M_NAME} STATIC ${M_SOURCES})
  target_include_directories(${M_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${M_NAME} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  set_target_properties(${M_NAME} PROPERTIES TIVRA_KIND ${M_KIND} TIVRA_DEPS "${M_DEPS};${M_PRIVATE_DEPS}")
  set_property(GLOBAL APPEND PROPERTY TIVRA_MODULES ${M_NAME})
  _tivra_use_pch(${M_NAME} ${M_KIND})
endfunction()

# The targets and libraries `target` links, directly and through what it links, into
# the variable `out`. Modules are followed by their recorded dependencies, other
# targets of the build by their link libraries; imported targets end the walk.
function(_tivra_reach target out)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(deps ${t} TIVRA_DEPS)
    if(NOT deps)
      get_target_property(deps ${t} LINK_LIBRARIES)
    endif()
    foreach(d ${deps})
      # $<LINK_ONLY:x> and similar wrappers name x.
      string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" d "${d}")
      if(d AND NOT d IN_LIST seen)
        list(APPEND todo ${d})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_ITEM seen ${target})
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The layer of a module: the top-level folder it lives in, as an index into the order
# of the top-level add_subdirectory calls.
function(_tivra_layer target out_name out_index)
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  string(REGEX REPLACE "/.*" "" top "${rel}")
  get_directory_property(tops DIRECTORY ${PROJECT_SOURCE_DIR} SUBDIRECTORIES)
  list(FIND tops ${PROJECT_SOURCE_DIR}/${top} index)
  set(${out_name} ${top} PARENT_SCOPE)
  set(${out_index} ${index} PARENT_SCOPE)
endfunction()

# Fails the configure when a QtCore module reaches Qt Widgets or a widgets module,
# when a module depends on one of a layer above its own (a top-level folder added
# later), or names a dependency that is not a target nor a system library. Writes the
# graph the include check (check_includes, cmake/CheckIncludes.cmake) reads: each
# module's sources and the modules it reaches.
function(tivra_check_modules)
  get_property(modules GLOBAL PROPERTY TIVRA_MODULES)
  set(graph "set(TIVRA_CHECK_MODULES ${modules})\n")
  foreach(m ${modules})
    _tivra_layer(${m} layer index)
    get_target_property(direct ${m} TIVRA_DEPS)
    foreach(d ${direct})
      if(d MATCHES "^tivra_" AND NOT TARGET ${d})
        message(FATAL_ERROR "${m} links ${d}, which is no target of the build")
      endif()
      if(TARGET ${d})
        get_target_property(dkind ${d} TIVRA_KIND)
        if(dkind)
          _tivra_layer(${d} dlayer dindex)
          if(dindex GREATER index)
            message(FATAL_ERROR "${m} (${layer}/) depends on ${d} of ${dlayer}/, a layer above it")
          endif()
        endif()
      endif()
    endforeach()
    _tivra_reach(${m} reached)
    get_target_property(kind ${m} TIVRA_KIND)
    if(kind STREQUAL "core")
      foreach(r ${reached})
        if(r IN_LIST TIVRA_WIDGETS_LIBRARIES)
          message(FATAL_ERROR "${m} is a QtCore module and reaches ${r}")
        endif()
        if(TARGET ${r})
          get_target_property(rkind ${r} TIVRA_KIND)
          if(rkind STREQUAL "widgets")
            message(FATAL_ERROR "${m} is a QtCore module and reaches the widgets module ${r}")
          endif()
        endif()
      endforeach()
    endif()
    # Sources by their path from the repository root; generated ones stay out.
    get_target_property(dir ${m} SOURCE_DIR)
    get_target_property(sources ${m} SOURCES)
    set(listed "")
    foreach(f ${sources})
      if(f MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH f BASE_DIRECTORY ${dir} NORMALIZE)
      cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${f} generated)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${f} inside)
      if(inside AND NOT generated)
        file(RELATIVE_PATH f ${PROJECT_SOURCE_DIR} ${f})
        list(APPEND listed ${f})
      endif()
    endforeach()
    set(modules_reached "")
    foreach(r ${reached})
      if(TARGET ${r})
        get_target_property(rkind ${r} TIVRA_KIND)
        if(rkind)
          list(APPEND modules_reached ${r})
        endif()
      endif()
    endforeach()
    string(APPEND graph "set(TIVRA_CHECK_${m}_SOURCES ${listed})\nset(TIVRA_CHECK_${m}_REACH ${modules_reached})\n")
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/tivra_module_graph.cmake "${graph}")
  add_test(NAME check_includes COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR}
    -DGRAPH=${PROJECT_BINARY_DIR}/tivra_module_graph.cmake -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake)
  add_test(NAME check_includes_fixture COMMAND ${CMAKE_COMMAND}
    -DCHECK=${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake -P ${PROJECT_SOURCE_DIR}/cmake/tests/include-check/run.cmake)
endfunction()

# tivra_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [GUI] [TIMEOUT s]
#                [SPLIT suffix gtest-filter])
# The one GoogleTest program of a module (its tests/ folder). GUI tests run with the
# offscreen platform. SPLIT runs a long program as two ctest entries side by side:
# name_suffix runs the tests the filter names (whole suites, so that a suite's set-up
# runs once), name runs all the others, new ones included.
function(tivra_add_test)
  cmake_parse_arguments(T "GUI" "NAME;TIMEOUT" "SOURCES;LIBS;SPLIT" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TIVRA_TEST_BIN_DIR})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tivra_testmain tivra_testsupport GTest::gtest GTest::gmock)
  target_compile_options(${T_NAME} PRIVATE ${TIVRA_TEST_OPTIMIZE})
  if(T_GUI)
    _tivra_use_pch(${T_NAME} test_gui)
  else()
    _tivra_use_pch(${T_NAME} test)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(env "TIVRA_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp")
  if(TIVRA_SANITIZE)
    set(supp ${PROJECT_SOURCE_DIR}/cmake/sanitize)
    list(APPEND env
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_init_order=1:detect_stack_use_after_return=1"
      "LSAN_OPTIONS=suppressions=${supp}/leaks.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${supp}/undefined.supp")
  endif()
  if(T_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen" "TIVRA_GUI_TEST=1")
  endif()
  if(T_SPLIT)
    list(GET T_SPLIT 0 suffix)
    list(GET T_SPLIT 1 filter)
    add_test(NAME ${T_NAME}_${suffix} COMMAND ${T_NAME} --gtest_filter=${filter})
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_filter=-${filter})
    set_tests_properties(${T_NAME}_${suffix} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
endfunction()

# tivra_add_bench(NAME name SOURCES ... LIBS ...): a benchmark program under bench/,
# built with the rest but never run by ctest.
function(tivra_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS})
endfunction()

# Adds the test that scans every QtCore module's sources for message boxes and
# widget names (cmake/CheckCoreSources.cmake), with its own fixture beside it. The
# message boxes live in core/base, whose modules are left out.
function(tivra_check_core_sources)
  get_property(modules GLOBAL PROPERTY TIVRA_MODULES)
  set(listed "")
  foreach(m ${modules})
    get_target_property(kind ${m} TIVRA_KIND)
    get_target_property(dir ${m} SOURCE_DIR)
    if(NOT kind STREQUAL "core" OR dir MATCHES "^${PROJECT_SOURCE_DIR}/core/base(/|$)")
      continue()
    endif()
    get_target_property(sources ${m} SOURCES)
    foreach(s ${sources})
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${dir} OUTPUT_VARIABLE path)
      string(APPEND listed "${path}\n")
    endforeach()
  endforeach()
  set(list_file ${CMAKE_BINARY_DIR}/core_sources.txt)
  file(WRITE ${list_file} "${listed}")
  set(script ${PROJECT_SOURCE_DIR}/cmake/CheckCoreSources.cmake)
  add_test(NAME check_core_sources COMMAND ${CMAKE_COMMAND} -DLIST=${list_file} -P ${script})
  file(WRITE ${CMAKE_BINARY_DIR}/core_sources_fixture.txt "${PROJECT_SOURCE_DIR}/cmake/tests/core_source_breaches.txt\n")
  add_test(NAME check_core_sources_fixture
           COMMAND ${CMAKE_COMMAND} -DLIST=${CMAKE_BINARY_DIR}/core_sources_fixture.txt -P ${script})
  set_tests_properties(check_core_sources_fixture PROPERTIES PASS_REGULAR_EXPRESSION "found 14 breaches")
endfunction()
