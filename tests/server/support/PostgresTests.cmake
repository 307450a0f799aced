# The server tests that touch storage run a second time against PostgreSQL: one throwaway cluster for the
# whole run (a database per test server or store), started before the first of them and removed after the
# last (scripts/pg-test-cluster).
include_guard(GLOBAL)

# A short path of its own per build folder: the socket's path must stay under the kernel's limit.
string(MD5 velunora_build_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${velunora_build_hash}" 0 12 velunora_build_hash)
set(VELUNORA_TEST_CLUSTER /tmp/velunora-pg-${velunora_build_hash})
add_test(NAME postgres_cluster_start COMMAND ${CMAKE_SOURCE_DIR}/scripts/pg-test-cluster start ${VELUNORA_TEST_CLUSTER})
add_test(NAME postgres_cluster_stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/pg-test-cluster stop ${VELUNORA_TEST_CLUSTER})
set_tests_properties(postgres_cluster_start PROPERTIES FIXTURES_SETUP postgres_cluster LABELS integration)
set_tests_properties(postgres_cluster_stop PROPERTIES FIXTURES_CLEANUP postgres_cluster LABELS integration)

# velunora_postgres_tests(TARGET LABEL label [FILTER gtest-filter] [PROPERTIES prop value...]) — TARGET's
# tests (those the filter takes) once more as "postgres:…", on the cluster.
function(velunora_postgres_tests target)
  cmake_parse_arguments(ARG "" "LABEL;FILTER" "PROPERTIES" ${ARGN})
  if(NOT ARG_FILTER)
    set(ARG_FILTER "*")
  endif()
  gtest_discover_tests(${target}
    TEST_PREFIX "postgres:"
    TEST_FILTER "${ARG_FILTER}"
    PROPERTIES LABELS ${ARG_LABEL} FIXTURES_REQUIRED postgres_cluster
               ENVIRONMENT VELUNORA_TEST_POSTGRES=${VELUNORA_TEST_CLUSTER} ${ARG_PROPERTIES}
    DISCOVERY_TIMEOUT 60)
endfunction()
