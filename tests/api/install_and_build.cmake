# Installs the build in BUILD_DIR into WORK_DIR/prefix, configures and builds
# the program in CONSUMER_DIR against it (CMAKE_PREFIX_PATH only), runs it on
# the example case and compares its report with the reference. Run by CTest
# with cmake -P.

function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
set(consumer_build ${WORK_DIR}/consumer-build)
set(case_dir ${WORK_DIR}/case)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${case_dir})

step("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(installed bin/convcast include/convcast/convcast.h)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "${installed} is not installed in ${prefix}")
  endif()
endforeach()
file(GLOB package_config ${prefix}/lib*/cmake/convcast/convcast-config.cmake)
if(NOT package_config)
  message(FATAL_ERROR "no convcast-config.cmake under ${prefix}/lib*/cmake/convcast")
endif()
# The installed header stands alone: nothing from the source tree is included.
file(READ ${prefix}/include/convcast/convcast.h header)
string(REGEX MATCHALL "#include [<\"][^>\"]+[>\"]" includes "${header}")
foreach(include ${includes})
  if(include MATCHES "\"")
    message(FATAL_ERROR "the installed header includes a project file: ${include}")
  endif()
endforeach()

step("configuring the program" ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${consumer_build} -G ${GENERATOR}
     -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_PREFIX_PATH=${prefix}
     -DCONVCAST_EXPECTED_VERSION=${VERSION})
step("building the program" ${CMAKE_COMMAND} --build ${consumer_build})

file(GLOB consumer ${consumer_build}/consumer ${consumer_build}/*/consumer)
if(NOT consumer)
  message(FATAL_ERROR "the program was not built in ${consumer_build}")
endif()
list(GET consumer 0 consumer)
step("running the program" ${consumer} ${SOURCE_DIR}/examples/oun_19970617_00z/in_settings.dat
     ${SOURCE_DIR}/examples/oun_19970617_00z/input.dat ${case_dir}/output.dat)
set(consumer_said "${step_output}")
set(reference ${SOURCE_DIR}/tests/cases/reference/oun_19970617_00z/output.dat)
step("comparing the report" ${CMAKE_COMMAND} -E compare_files ${case_dir}/output.dat ${reference})
message(STATUS "report of the example equals the reference; the program said: ${consumer_said}")

# The installed program runs the case folder as the plain run.
file(COPY ${SOURCE_DIR}/examples/oun_19970617_00z/in_settings.dat ${SOURCE_DIR}/examples/oun_19970617_00z/input.dat
     DESTINATION ${case_dir}/plain)
execute_process(COMMAND ${prefix}/bin/convcast WORKING_DIRECTORY ${case_dir}/plain RESULT_VARIABLE status
                OUTPUT_QUIET ERROR_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed convcast exits with ${status} on the example")
endif()
step("comparing the installed program's report" ${CMAKE_COMMAND} -E compare_files ${case_dir}/plain/output.dat
     ${reference})
