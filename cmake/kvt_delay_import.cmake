# kvt_delay_import_libraries(TARGET dll ...)
# Import libraries whose functions load their system library on the first call instead of at program
# start (GNU ld has no delay-load switch; dlltool builds such libraries from a list of the functions).
# The function list comes from the toolchain's ordinary import library, so every function it offers is
# offered here too. Each library carries the ordinary one's name in a folder of its own that is searched
# first when TARGET links: every "-lNAME" of the target's link, its engine libraries' usage requirements
# and the toolchain's defaults included, then takes the delayed one. (Merely listing the delayed
# libraries on the command line does nothing: the linker reads an archive only for the references that
# are open when it gets there, and the engine's references come later.)
function(kvt_delay_import_libraries target)
  set(folder ${CMAKE_BINARY_DIR}/delayimp)
  file(MAKE_DIRECTORY ${folder})
  foreach(dll ${ARGN})
    find_library(KVT_IMPORT_LIB_${dll} NAMES lib${dll}.a REQUIRED NO_CACHE)
    set(ordinary ${KVT_IMPORT_LIB_${dll}})
    set(def ${folder}/${dll}.def)
    set(delayed ${folder}/lib${dll}.a)
    if(NOT EXISTS ${delayed} OR ${ordinary} IS_NEWER_THAN ${delayed})
      execute_process(COMMAND ${KVT_TRIPLET}-nm --defined-only ${ordinary}
                      OUTPUT_VARIABLE symbols RESULT_VARIABLE rc ERROR_QUIET)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "cannot list ${ordinary}")
      endif()
      # Functions have a call thunk (type T) beside their import pointer; data has only the pointer.
      string(REGEX MATCHALL "[0-9a-fA-F]+ T [^\n]+" thunks "${symbols}")
      set(exports "LIBRARY ${dll}.dll\nEXPORTS\n")
      foreach(thunk ${thunks})
        string(REGEX REPLACE "^[0-9a-fA-F]+ T " "" name "${thunk}")
        if(CMAKE_SIZEOF_VOID_P EQUAL 4)
          string(REGEX REPLACE "^_" "" name "${name}")
        endif()
        if(NOT name MATCHES "^_head_|_iname$|^\\.")
          string(APPEND exports "  ${name}\n")
        endif()
      endforeach()
      file(WRITE ${def} "${exports}")
      set(kill_at)
      if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(kill_at --kill-at)
      endif()
      execute_process(COMMAND ${KVT_TRIPLET}-dlltool --def ${def} --dllname ${dll}.dll ${kill_at}
                              --output-delaylib ${delayed}
                      WORKING_DIRECTORY ${folder} RESULT_VARIABLE rc ERROR_VARIABLE errors)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "cannot make the delay-import library of ${dll}: ${errors}")
      endif()
    endif()
  endforeach()
  target_link_directories(${target} BEFORE PRIVATE ${folder})
endfunction()
