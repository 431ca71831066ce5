# The WebAssembly engine, built with Debian's emscripten:
#   emcmake cmake -S . -B build-web-threads [-DVESPIN_WEB_THREADS=OFF]
# (`make web` builds both and puts them into one folder with the page.)
# Included by CMakeLists.txt before any target is made.

set(web_dir ${CMAKE_SOURCE_DIR}/platform)
# Catching the stop exception takes emscripten's JavaScript exceptions on
# this toolchain: WebAssembly exceptions and threads together leave every
# throw uncaught, and Asyncify cannot transform WebAssembly exceptions.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
if(VESPIN_WEB_THREADS)
  add_compile_options(-pthread)
  add_link_options(-pthread
    # main on a thread of its own, so that it may wait for input while the
    # host's thread hands it over; helpers are started on demand.
    -sPROXY_TO_PTHREAD=1 -sPTHREAD_POOL_SIZE=1 -sDEFAULT_PTHREAD_STACK_SIZE=8388608)
else()
  add_link_options(-sASYNCIFY=1 "-sASYNCIFY_IMPORTS=[vespin_wait_input,vespin_yield]" -sASYNCIFY_STACK_SIZE=1048576)
endif()
add_link_options(
  # The default 16 MB is too small for the default table; Hash is limited to
  # half the maximum (platform/web.cpp).
  -sINITIAL_MEMORY=128MB -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB -sTOTAL_STACK=8MB
  -sENVIRONMENT=web,worker,node -sEXIT_RUNTIME=1
  "-sEXPORTED_FUNCTIONS=[_main,_malloc,_free,_vespin_input,_vespin_input_end]"
  --pre-js ${web_dir}/web_pre.js --js-library ${web_dir}/web_library.js)
# The two JavaScript files are linked in: a change to them must relink.
set(VESPIN_WEB_LINK_DEPENDS ${web_dir}/web_pre.js ${web_dir}/web_library.js)
