# Fixtures of the account-server fake (HTTPS) and the file-server fake (HTTP),
# both on 127.0.0.1. A test that needs them names the fixture and takes the
# environment:
#
#   tavix_add_test(tst_x SOURCES ... FIXTURES accountfake filefake
#                  ENV ${TAVIX_FAKES_ENV})
#   set_tests_properties(tst_x PROPERTIES RESOURCE_LOCK "accountfake;filefake")
#
# Each fake takes free ports when it starts and writes them into
# ${TAVIX_FAKES_DIR}/<name>.json, where tests/servers/fakeControl.h reads
# them; so two builds' test runs on one machine each talk to their own fakes.
# The fakes switch their behaviour per test through control requests
# (see the head of account_fake.py and file_fake.py); RESOURCE_LOCK keeps two
# tests from switching the same fake at once. fakeControl.h also wraps the
# control requests for Qt tests.

include_guard(GLOBAL)

set(TAVIX_FILE_FAKE_KEY "Tv8!key2" CACHE STRING "Signing key shared by the file-server fake and its tests")

set(_fakes_state ${CMAKE_BINARY_DIR}/fakes)
set(_fakes_ca ${CMAKE_BINARY_DIR}/testca)
set(_fakes_ctl ${CMAKE_CURRENT_LIST_DIR}/fakes_ctl.sh)

add_test(NAME accountfake_start COMMAND ${_fakes_ctl} start account ${_fakes_state} ${_fakes_ca})
add_test(NAME accountfake_stop COMMAND ${_fakes_ctl} stop account ${_fakes_state})
set_tests_properties(accountfake_start PROPERTIES FIXTURES_SETUP accountfake TIMEOUT 120)
if(TEST testca_make)
  # The start script makes the CA itself when missing; with the bed's fixture
  # it simply finds it made.
  set_tests_properties(accountfake_start PROPERTIES FIXTURES_REQUIRED testca)
endif()
set_tests_properties(accountfake_stop PROPERTIES FIXTURES_CLEANUP accountfake TIMEOUT 30)

add_test(NAME filefake_start COMMAND ${_fakes_ctl} start file ${_fakes_state} ${TAVIX_FILE_FAKE_KEY})
add_test(NAME filefake_stop COMMAND ${_fakes_ctl} stop file ${_fakes_state})
set_tests_properties(filefake_start PROPERTIES FIXTURES_SETUP filefake TIMEOUT 60)
if(TEST testca_make)
  # The file fake speaks plain HTTP, but its tests' settings name the test CA.
  set_tests_properties(filefake_start PROPERTIES FIXTURES_REQUIRED testca)
endif()
set_tests_properties(filefake_stop PROPERTIES FIXTURES_CLEANUP filefake TIMEOUT 30)

# Environment for the tests: where the fakes publish their ports, signing
# key, the test CA.
set(TAVIX_FAKES_ENV
    "TAVIX_FAKES_DIR=${_fakes_state}"
    "TAVIX_FILE_FAKE_KEY=${TAVIX_FILE_FAKE_KEY}"
    "TAVIX_TESTCA_DIR=${_fakes_ca}"
    CACHE INTERNAL "Environment of the tests that use the local fakes")
