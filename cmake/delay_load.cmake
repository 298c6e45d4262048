# System DLLs a program loads when it first calls into them instead of when it starts (delay-loaded): for the
# batch tool, whose decoder processes (the same program) read most pictures without USER32, GDI32, SHELL32 or
# ADVAPI32, and whose own process needs them only for its first set. Under Wine each of these costs a process
# about 10-20 ms at its start.
#
# tessary_delay_load(TARGET DLL...) makes, once at configure time, a delay-load import library for each DLL
# (from the toolchain's own import library: every function it names, through dlltool's --output-delaylib) under
# the same name in a folder of its own, and puts that folder first in TARGET's library search path, so that the
# plain `user32` of every layer's link libraries is the delay-loaded one for TARGET alone.
find_program(TESSARY_DLLTOOL NAMES ${TOOLCHAIN_PREFIX}-dlltool x86_64-w64-mingw32-dlltool REQUIRED)
find_program(TESSARY_NM NAMES ${TOOLCHAIN_PREFIX}-nm x86_64-w64-mingw32-nm REQUIRED)

function(tessary_delay_load target)
  set(folder ${CMAKE_BINARY_DIR}/delay_load)
  file(MAKE_DIRECTORY ${folder})
  foreach(dll IN LISTS ARGN)
    string(TOLOWER ${dll} name)
    set(library ${folder}/lib${name}.a)
    if(NOT EXISTS ${library})
      find_library(import_${name} NAMES lib${name}.a ${name} REQUIRED NO_CACHE)
      execute_process(COMMAND ${TESSARY_NM} -g ${import_${name}} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
      string(REGEX MATCHALL "__imp_[A-Za-z0-9_@]+" imports "${symbols}")
      list(TRANSFORM imports REPLACE "^__imp_" "")
      list(REMOVE_DUPLICATES imports)
      list(JOIN imports "\n" exports)
      string(TOUPPER ${name} upper)
      file(WRITE ${folder}/${name}.def "LIBRARY ${upper}.dll\nEXPORTS\n${exports}\n")
      execute_process(COMMAND ${TESSARY_DLLTOOL} --input-def ${folder}/${name}.def --dllname ${upper}.dll
                              --output-delaylib ${library} COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()
  target_link_directories(${target} BEFORE PRIVATE ${folder})
  target_link_libraries(${target} PRIVATE delayimp)
endfunction()
