# CPU-heavy tests. test.sh runs twice as many tests at once as there are cores (TEST_JOBS), as
# most tests spend their time waiting on a server, a subprocess or a file. A test that keeps a
# core busy for seconds takes 2 of those slots (PROCESSORS 2), a whole core, so that ctest
# never runs more of them at once than there are cores.
# Read by ctest after the test programs have listed their tests (KM_TEST_LISTS names the
# variables that hold them); each entry is a regular expression over test names and the slots.
set(KM_TEST_COSTS
)
list(LENGTH KM_TEST_COSTS km_n)
if(km_n GREATER 0)
  math(EXPR km_last "${km_n} - 1")
  foreach(km_list IN LISTS KM_TEST_LISTS)
    foreach(km_test IN LISTS ${km_list})
      foreach(km_i RANGE 0 ${km_last} 2)
        list(GET KM_TEST_COSTS ${km_i} km_re)
        math(EXPR km_j "${km_i} + 1")
        list(GET KM_TEST_COSTS ${km_j} km_slots)
        if(km_test MATCHES "${km_re}")
          set_tests_properties("${km_test}" PROPERTIES PROCESSORS ${km_slots})
          break()
        endif()
      endforeach()
    endforeach()
  endforeach()
endif()

# Tests that share one server-side resource and must not run beside each other: every Firebird
# test (DDL of concurrent processes waits on each other's transactions, and a commit made to
# fail on purpose must not meet another process's work) and every test that counts the print
# server's completed jobs. Each entry is a regular expression over test names and a lock name.
set(KM_TEST_LOCKS
  "Firebird" firebird
  "^(CommandLine\\.|PrinterUtils\\.|.*Print)" cups
)
list(LENGTH KM_TEST_LOCKS km_n)
math(EXPR km_last "${km_n} - 1")
foreach(km_list IN LISTS KM_TEST_LISTS)
  foreach(km_test IN LISTS ${km_list})
    foreach(km_i RANGE 0 ${km_last} 2)
      list(GET KM_TEST_LOCKS ${km_i} km_re)
      math(EXPR km_j "${km_i} + 1")
      list(GET KM_TEST_LOCKS ${km_j} km_lock)
      if(km_test MATCHES "${km_re}")
        set_tests_properties("${km_test}" PROPERTIES RESOURCE_LOCK ${km_lock})
        break()
      endif()
    endforeach()
  endforeach()
endforeach()
