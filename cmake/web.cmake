# The WebAssembly build of the program for the web page (web/build.sh):
#
#   emcmake cmake -S . -B build-web -DCMAKE_PROJECT_INCLUDE=<this file>
#
# It is read right after project(), so that its settings hold for every
# folder. The command line is the native one; only what a browser lacks is
# left out: the netCDF and BUFR importers (no shared libraries to load), the tests
# (GoogleTest is a native library), threads ('convcast run -j' takes one case
# at a time when no thread can be started).
#
# The command-line program, convcast.js + convcast.wasm, a factory
# createConvcast(options) of a module whose callMain(arguments) runs main() on
# its in-memory file system (FS); the tests run it under node.
#
# And the library core for the page (web/core.cpp, through embind), which the
# page's worker calls: one call runs a case in memory and returns every file
# and value of the run; no file system, no main().
#   convcast-core.js + convcast-core.wasm   for a served page
#   convcast-core-single.js                 the wasm inside, for a page opened as a file
# Both are factories, createConvcastCore(options).

if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "cmake/web.cmake is for the WebAssembly build: configure with emcmake")
endif()

set(CONVCAST_NETCDF OFF CACHE BOOL "No netCDF in the WebAssembly build" FORCE)
set(CONVCAST_ECCODES OFF CACHE BOOL "No BUFR (ecCodes) in the WebAssembly build" FORCE)
set(CONVCAST_BUILD_TESTS OFF CACHE BOOL "No native tests in the WebAssembly build" FORCE)
set(CONVCAST_BUILD_BENCH OFF CACHE BOOL "No benchmarks in the WebAssembly build" FORCE)
set(CONVCAST_FUZZ OFF CACHE BOOL "No fuzzing in the WebAssembly build" FORCE)

# The numbers' text is read with fast_float and written with {fmt}, both
# header-only (src/common/CMakeLists.txt). Emscripten sees only its own system
# headers, so the build takes a copy of just these two folders of Debian's
# (libfast-float-dev, libfmt-dev) into the build folder and reads them there.
set(convcast_web_headers ${CMAKE_BINARY_DIR}/host-headers)
foreach(library fast_float fmt)
  if(library STREQUAL "fmt")
    set(header fmt/format.h)
    set(variable CONVCAST_FMT_INCLUDE)
  else()
    set(header fast_float/fast_float.h)
    set(variable CONVCAST_FAST_FLOAT_INCLUDE)
  endif()
  find_path(convcast_host_${library} ${header} HINTS /usr/include NO_CMAKE_FIND_ROOT_PATH)
  if(NOT convcast_host_${library})
    message(FATAL_ERROR "cmake/web.cmake: ${header} not found on the host (Debian: apt-get install "
                        "libfast-float-dev libfmt-dev)")
  endif()
  file(COPY ${convcast_host_${library}}/${library} DESTINATION ${convcast_web_headers})
  set(${variable} ${convcast_web_headers} CACHE PATH "The folder holding ${header}" FORCE)
endforeach()

# Errors travel as exceptions (RunStop and the importers' errors).
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# The model's loops carry vectorizer hints that WebAssembly without SIMD cannot follow.
add_compile_options(-Wno-pass-failed)

set(convcast_web_link_options
    -sMODULARIZE=1
    -sEXPORT_NAME=createConvcast
    -sINVOKE_RUN=0
    -sEXIT_RUNTIME=0
    -sALLOW_MEMORY_GROWTH=1
    -sFORCE_FILESYSTEM=1
    -sENVIRONMENT=web,worker,node
    "-sEXPORTED_FUNCTIONS=['_main','_fflush']"
    "-sEXPORTED_RUNTIME_METHODS=['callMain','FS']")

# Called when the top folder has been read, so that the target exists.
function(convcast_web_targets)
  target_link_options(convcast PRIVATE ${convcast_web_link_options})
  set_target_properties(convcast PROPERTIES SUFFIX ".js")

  set(core_link_options -lembind -sMODULARIZE=1 -sEXPORT_NAME=createConvcastCore -sALLOW_MEMORY_GROWTH=1
      -sENVIRONMENT=web,worker,node -sEXIT_RUNTIME=0)
  foreach(core convcast-core convcast-core-single)
    add_executable(${core} ${PROJECT_SOURCE_DIR}/web/core.cpp)
    target_link_libraries(${core} PRIVATE convcast_cli)
    target_link_options(${core} PRIVATE ${core_link_options})
    set_target_properties(${core} PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  endforeach()
  target_link_options(convcast-core-single PRIVATE -sSINGLE_FILE=1)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL convcast_web_targets)
