# Registers a test program's tests with ctest a suite at a time: one entry runs all of a suite's
# cases in one process (a suite of more than CHUNK cases is split into entries of up to CHUNK cases
# in their order), so the program's start-up and whatever a suite sets up once are paid once per
# entry, not once per case. Each case still reports by name in the entry's output.
#
# Run by ctest before testing (see tests/CMakeLists.txt): lists the program's tests and writes the
# add_test lines into CTEST_FILE. Entries are named "<program>/<suite>" or "<program>/<suite>/<n>",
# the program without its "test_" prefix (test_kit_Model -> kit_Model/ProjectModelTest).

function(qm_write_test_groups)
  cmake_parse_arguments(arg "" "EXECUTABLE;WORKING_DIR;CTEST_FILE;CHUNK;WEIGHT" "PROPERTIES" ${ARGN})
  execute_process(
    COMMAND "${arg_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${arg_WORKING_DIR}"
    TIMEOUT 60
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${arg_EXECUTABLE} failed (${result}):\n${output}\n${errors}")
  endif()

  get_filename_component(program "${arg_EXECUTABLE}" NAME)
  string(REGEX REPLACE "^test_" "" program "${program}")

  # A parameterised case's listing carries its parameter after a '#'; only the names are kept.
  string(REGEX REPLACE "[ ]*#[^\n]*" "" output "${output}")
  if(output MATCHES "[][;\"\\\\$]")
    message(FATAL_ERROR "${arg_EXECUTABLE} lists a test name that can't be passed on: ${output}")
  endif()
  string(REPLACE "\n" ";" lines "${output}")

  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(cases_${suite} "")
    elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
      list(APPEND cases_${suite} "${CMAKE_MATCH_1}")
    endif()
  endforeach()

  set(script "")
  foreach(suite IN LISTS suites)
    # Disabled cases run only when a test starts them itself; ctest shows them as disabled.
    set(cases "")
    foreach(case IN LISTS cases_${suite})
      if(suite MATCHES "^DISABLED_" OR case MATCHES "^DISABLED_")
        set(name "${program}/${suite}.${case}")
        string(APPEND script
          "add_test([==[${name}]==] [==[${arg_EXECUTABLE}]==] [==[--gtest_filter=${suite}.${case}]==] "
          "--gtest_also_run_disabled_tests)\n"
          "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
      else()
        list(APPEND cases "${case}")
      endif()
    endforeach()
    list(LENGTH cases count)
    if(count EQUAL 0)
      continue()
    endif()

    # Entries of about equal size, none over CHUNK cases.
    math(EXPR parts "(${count} + ${arg_CHUNK} - 1) / ${arg_CHUNK}")
    math(EXPR size "(${count} + ${parts} - 1) / ${parts}")
    set(first 0)
    foreach(part RANGE 1 ${parts})
      if(parts EQUAL 1)
        set(name "${program}/${suite}")
        set(filter "${suite}.*")
        set(taken ${count})
      else()
        set(name "${program}/${suite}/${part}")
        list(SUBLIST cases ${first} ${size} chunk)
        list(LENGTH chunk taken)
        list(TRANSFORM chunk PREPEND "${suite}.")
        string(JOIN ":" filter ${chunk})
        math(EXPR first "${first} + ${size}")
      endif()
      # Before ctest has timed a run, entries start in order of this estimate, the longest first.
      math(EXPR cost "${taken} * ${arg_WEIGHT}")
      string(APPEND script
        "add_test([==[${name}]==] [==[${arg_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${arg_WORKING_DIR}]==] "
        "COST ${cost}")
      foreach(property IN LISTS arg_PROPERTIES)
        string(APPEND script " [==[${property}]==]")
      endforeach()
      string(APPEND script ")\n")
    endforeach()
  endforeach()
  file(WRITE "${arg_CTEST_FILE}" "${script}")
endfunction()
