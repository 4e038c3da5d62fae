# Test properties given by name pattern. Read by ctest after the test programs have listed their
# tests (KM_TEST_LISTS names the variables that hold them).

# km_apply_test_property(PROPERTY <pattern> <value> ...): sets PROPERTY to the value of the first
# pattern (a regular expression over test names) that matches a test.
function(km_apply_test_property property)
  set(pairs ${ARGN})
  list(LENGTH pairs n)
  if(n EQUAL 0)
    return()
  endif()
  math(EXPR last "${n} - 1")
  foreach(km_list IN LISTS KM_TEST_LISTS)
    foreach(test IN LISTS ${km_list})
      foreach(i RANGE 0 ${last} 2)
        list(GET pairs ${i} re)
        math(EXPR j "${i} + 1")
        list(GET pairs ${j} value)
        if(test MATCHES "${re}")
          set_tests_properties("${test}" PROPERTIES ${property} ${value})
          break()
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

# CPU-heavy tests. test.sh runs twice as many tests at once as there are cores (TEST_JOBS), as
# most tests spend their time waiting on a server, a subprocess or a file. A test that keeps a
# core busy for seconds takes 2 of those slots (PROCESSORS 2), a whole core, so that ctest
# never runs more of them at once than there are cores.
km_apply_test_property(PROCESSORS)

# Tests that share one server-side resource and must not run beside each other: every Firebird
# test (DDL of concurrent processes waits on each other's transactions, and a commit made to
# fail on purpose must not meet another process's work) and every test that counts the print
# server's completed jobs.
km_apply_test_property(RESOURCE_LOCK
  "Firebird" firebird
  "^(CommandLine\\.|PrinterUtils\\.|.*Print)" cups
)
