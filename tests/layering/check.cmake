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

# A scheme reaches the framework through the scheme kit alone: a scheme
# file includes the kit's header, headers of the scheme folders and the
# standard library; and nothing the kit's header brings in, however deep,
# is a board service or the kernel shim.
file(GLOB_RECURSE sources ${SOURCE_DIR}/schemes/*.cpp ${SOURCE_DIR}/schemes/*.h)
foreach(source ${sources})
  file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    if(NOT line MATCHES "\"(bbm/kit/kit\\.h|schemes/[^\"]+)\"")
      file(RELATIVE_PATH rel ${SOURCE_DIR} ${source})
      message(SEND_ERROR "${rel}: ${line} (a scheme includes the scheme kit, bbm/kit/kit.h)")
    endif()
  endforeach()
endforeach()
set(pending bbm/kit/kit.h)
set(seen "")
while(pending)
  list(POP_FRONT pending header)
  list(FIND seen ${header} at)
  if(NOT at EQUAL -1)
    continue()
  endif()
  list(APPEND seen ${header})
  if(header MATCHES "^(platform|frame)/")
    message(SEND_ERROR "bbm/kit/kit.h brings in ${header}")
  endif()
  set(path ${SOURCE_DIR}/${header})
  if(NOT EXISTS ${path})
    set(path ${SOURCE_DIR}/include/${header})
  endif()
  if(EXISTS ${path})
    file(STRINGS ${path} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*" "\\1" inc "${line}")
      list(APPEND pending ${inc})
    endforeach()
  endif()
endwhile()
