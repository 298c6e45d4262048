# What every third-party build of cmake/third_party/ shares. Each library is built from Debian's source package
# (scripts/lib.sh unpacks it and passes its folder as TESSARY_<KEY>_SOURCE), static, with the project's toolchain,
# once, into the build folder (third_party/<name> with lib/ and include/), and imported as a target
# tessary_<name> (tessary_jpeg, tessary_webpdemux, ...) that the program's layers link.
include(ExternalProject)

# TESSARY_<KEY>_SOURCE, the library's unpacked source folder: a folder without the file that marks the library's
# source stops the configuration. The key is that of the library's line in cmake/third_party/libraries.txt.
function(tessary_library_source key title marker)
  set_property(GLOBAL APPEND PROPERTY TESSARY_BUILT_KEYS ${key})
  set(TESSARY_${key}_SOURCE "" CACHE PATH "${title}'s unpacked source folder")
  if(NOT EXISTS "${TESSARY_${key}_SOURCE}/${marker}")
    message(FATAL_ERROR "TESSARY_${key}_SOURCE does not name ${title}'s source: build through scripts/lib.sh "
                        "(bash scripts/test.sh), which fetches it")
  endif()
endfunction()

# The imported target tessary_<name> for the archive `library` that the ExternalProject `build` makes, its headers
# in `include_dir`; LINKS: the imported targets it needs in turn; DEFINITIONS: what code including its headers is
# compiled with.
function(tessary_imported_library name build library include_dir)
  cmake_parse_arguments(L "" "" "LINKS;DEFINITIONS" ${ARGN})
  file(MAKE_DIRECTORY ${include_dir})
  add_library(tessary_${name} STATIC IMPORTED GLOBAL)
  set_target_properties(tessary_${name} PROPERTIES
    IMPORTED_LOCATION ${library}
    INTERFACE_INCLUDE_DIRECTORIES ${include_dir})
  if(L_LINKS)
    set_target_properties(tessary_${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${L_LINKS}")
  endif()
  if(L_DEFINITIONS)
    set_target_properties(tessary_${name} PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${L_DEFINITIONS}")
  endif()
  add_dependencies(tessary_${name} ${build})
endfunction()

# A library without a CMake build of its own, built from its unpacked source by the small build in
# cmake/<folder> (which takes the source as <SOURCE_VARIABLE>) into third_party/<name> as lib/<archive>:
# TESSARY_<KEY>_PREFIX and TESSARY_<KEY>_LIBRARY, the target <folder>_build and the imported tessary_<key>.
function(tessary_small_library key folder source_variable archive)
  string(TOLOWER ${key} lower)
  set(prefix ${CMAKE_BINARY_DIR}/third_party/${lower})
  set(TESSARY_${key}_PREFIX ${prefix} PARENT_SCOPE)
  set(TESSARY_${key}_LIBRARY ${prefix}/lib/${archive} PARENT_SCOPE)
  ExternalProject_Add(${folder}_build
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/cmake/${folder}
    BINARY_DIR ${CMAKE_BINARY_DIR}/third_party/${lower}-build
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
      -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_INSTALL_PREFIX=${prefix}
      -D${source_variable}=${TESSARY_${key}_SOURCE}
    BUILD_BYPRODUCTS ${prefix}/lib/${archive})
  tessary_imported_library(${lower} ${folder}_build ${prefix}/lib/${archive} ${prefix}/include)
endfunction()

# The list of cmake/third_party/libraries.txt as the lists TESSARY_LINKED_KEYS, TESSARY_LINKED_NAMES and
# TESSARY_LINKED_LICENCES (one entry a library, in its order), read again when it changes.
function(tessary_read_linked_libraries list)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  file(STRINGS ${list} lines ENCODING UTF-8 REGEX "^[^#]")
  set(keys "")
  set(names "")
  set(licences "")
  foreach(line IN LISTS lines)
    string(REPLACE "|" ";" fields "${line}")
    list(LENGTH fields count)
    if(NOT count EQUAL 5)
      message(FATAL_ERROR "${list}: not five fields separated by |: ${line}")
    endif()
    list(GET fields 0 key)
    list(GET fields 2 name)
    list(GET fields 4 licence)
    list(APPEND keys ${key})
    list(APPEND names ${name})
    list(APPEND licences ${licence})
  endforeach()
  set(TESSARY_LINKED_KEYS ${keys} PARENT_SCOPE)
  set(TESSARY_LINKED_NAMES ${names} PARENT_SCOPE)
  set(TESSARY_LINKED_LICENCES ${licences} PARENT_SCOPE)
endfunction()

# generated/linked_libraries.h: the About box's list of linked libraries, from cmake/third_party/libraries.txt.
# The list and the builds must agree: every library of the list built (its tessary_library_source called with
# its key), every library built listed. Written only when it changes, so that nothing is rebuilt for nothing.
function(tessary_write_linked_libraries list header)
  tessary_read_linked_libraries(${list})
  get_property(built GLOBAL PROPERTY TESSARY_BUILT_KEYS)
  foreach(key IN LISTS built)
    if(NOT key IN_LIST TESSARY_LINKED_KEYS)
      message(FATAL_ERROR "TESSARY_${key}_SOURCE is built, but ${list} has no line for it")
    endif()
  endforeach()
  set(rows "")
  foreach(key name licence IN ZIP_LISTS TESSARY_LINKED_KEYS TESSARY_LINKED_NAMES TESSARY_LINKED_LICENCES)
    if(NOT key IN_LIST built)
      message(FATAL_ERROR "${list} lists ${name}, but no file of cmake/third_party/ builds it "
                          "(tessary_library_source(${key} ...))")
    endif()
    string(APPEND rows "    {L\"${name}\", L\"${licence}\"},\n")
  endforeach()
  file(WRITE ${header}.new
    "// Generated by CMake from cmake/third_party/libraries.txt: the libraries linked into the programs, in the\n"
    "// order the About box lists them, with the licence each comes under.\n"
    "#pragma once\n\n"
    "namespace tessary {\n\n"
    "struct LinkedLibrary {\n"
    "  const wchar_t* name;\n"
    "  const wchar_t* licence;\n"
    "};\n"
    "inline constexpr LinkedLibrary kLinkedLibraries[] = {\n"
    "${rows}"
    "};\n\n"
    "}  // namespace tessary\n")
  configure_file(${header}.new ${header} COPYONLY)
  file(REMOVE ${header}.new)
endfunction()
