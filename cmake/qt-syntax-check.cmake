# Compiles the window's Qt sources for the target system, syntax only, against the build machine's
# Qt 6 headers. A cross build for Windows has no Qt for Windows to build or link against, but this
# way the platform adapters and every part for Windows at least compile.

find_program(VELMORA_HOST_MOC moc
  PATHS /usr/lib/qt6/libexec /usr/lib/qt6/bin NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(VELMORA_HOST_QT_HEADERS QtCore/qglobal.h
  PATHS /usr/include/x86_64-linux-gnu/qt6 /usr/include/qt6 NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
  REQUIRED)

# velmora_check_qt_syntax(<target> SOURCES ... INCLUDE_DIRECTORIES ... DEFINITIONS ...)
function(velmora_check_qt_syntax target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;INCLUDE_DIRECTORIES;DEFINITIONS")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(flags -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Wshadow -Wconversion
            -Wno-sign-conversion)
  if(VELMORA_WARNINGS_AS_ERRORS)
    list(APPEND flags -Werror)
  endif()
  foreach(module IN ITEMS "" QtCore QtGui QtWidgets)
    list(APPEND flags -isystem "${VELMORA_HOST_QT_HEADERS}/${module}")
  endforeach()
  foreach(dir IN LISTS arg_INCLUDE_DIRECTORIES ITEMS "${out}")
    list(APPEND flags "-I${dir}")
  endforeach()
  foreach(definition IN LISTS arg_DEFINITIONS)
    list(APPEND flags "-D${definition}")
  endforeach()

  set(stamps)
  foreach(source IN LISTS arg_SOURCES)
    get_filename_component(name "${source}" NAME_WE)
    file(RELATIVE_PATH shown "${CMAKE_SOURCE_DIR}" "${source}")
    string(MAKE_C_IDENTIFIER "${shown}" id)
    set(depends "${source}")
    # A source that ends in #include "Name.moc" needs moc's output for its own classes.
    file(STRINGS "${source}" includesMoc REGEX "#include \"${name}\\.moc\"")
    if(includesMoc)
      add_custom_command(OUTPUT "${out}/${name}.moc"
        COMMAND "${VELMORA_HOST_MOC}" "${source}" -o "${out}/${name}.moc"
        DEPENDS "${source}" VERBATIM)
      list(APPEND depends "${out}/${name}.moc")
    endif()
    set(stamp "${out}/${id}.checked")
    add_custom_command(OUTPUT "${stamp}"
      COMMAND "${CMAKE_CXX_COMPILER}" ${flags} -MD -MF "${stamp}.d" -MT "${stamp}" -c "${source}"
      COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
      DEPENDS ${depends}
      DEPFILE "${stamp}.d"
      COMMENT "Checking ${shown} for ${CMAKE_SYSTEM_NAME} (syntax only)"
      VERBATIM)
    list(APPEND stamps "${stamp}")
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${stamps})
endfunction()

include("${CMAKE_SOURCE_DIR}/app/sources.cmake")
list(TRANSFORM VELMORA_GUI_SOURCES PREPEND "${CMAKE_SOURCE_DIR}/app/")
velmora_check_qt_syntax(velmora_gui_syntax
  SOURCES ${VELMORA_GUI_SOURCES} "${CMAKE_SOURCE_DIR}/app/main.cpp"
  INCLUDE_DIRECTORIES "${CMAKE_SOURCE_DIR}/app" "${CMAKE_SOURCE_DIR}/extract"
                      "${CMAKE_SOURCE_DIR}/winlib"
  DEFINITIONS UNICODE _UNICODE QT_NO_KEYWORDS "VELMORA_VERSION=\"${PROJECT_VERSION}\""
              "VELMORA_DOCS_FROM_BIN=\"${VELMORA_DOCS_FROM_BIN}\"")
