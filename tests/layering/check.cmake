# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -P check.cmake
#
# Builds each layering probe of BUILD_DIR and checks that those that may
# compile do and that the others fail because the header is out of reach;
# then checks that no system source reaches past its include directories
# with a relative path.

function(probe name header)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target layering_${name}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(header STREQUAL "")
    if(NOT rc EQUAL 0)
      message(SEND_ERROR "${name}: does not compile:\n${out}")
    else()
      message(STATUS "${name}: compiles")
    endif()
    return()
  endif()
  string(FIND "${out}" "${header}: No such file or directory" found)
  if(rc EQUAL 0)
    message(SEND_ERROR "${name}: compiled: ${header} is within reach")
  elseif(found EQUAL -1)
    message(SEND_ERROR "${name}: failed, but not for want of ${header}:\n${out}")
  else()
    message(STATUS "${name}: ${header} out of reach")
  endif()
endfunction()

probe(system_uses_system "")
probe(system_uses_sim "sim/nand/NandDevice.h")
probe(system_uses_tools "tools/runner.h")
probe(system_uses_tests "tests/support/capture.h")
probe(sim_uses_sim "")
probe(sim_uses_tools "tools/jobspec.h")

# A quoted include is first looked up beside the including file, so a
# relative path would get past the include directories.
foreach(folder frame nandhw bbm engine schemes bch include platform)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${includes})
      if(line MATCHES "[\"<](\\.\\./|/|sim/|tools/|tests/|bench/)")
        file(RELATIVE_PATH rel ${SOURCE_DIR} ${source})
        message(SEND_ERROR "${rel}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
