# Native builds: the same core against the simulated machine (platform/sim), both profiles.
# TG_NATIVE_MODE picks the job of this build directory:
#   test  - AddressSanitizer + UBSan, the unit tests and the native tools
#   tsan  - ThreadSanitizer, the stress tests
#   bench - optimised, the benchmarks
#   fuzz  - clang with libFuzzer + AddressSanitizer, the fuzz targets
#   bindings - no sanitizers: the libraries as any process loads them, the test-support
#           library, and the Python and C# bindings' tests
set(TG_NATIVE_MODE test CACHE STRING "test, tsan, bench, fuzz or bindings")

if(TG_NATIVE_MODE STREQUAL "test")
    set(TG_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(TG_NATIVE_MODE STREQUAL "tsan")
    set(TG_SANITIZERS -fsanitize=thread)
elseif(TG_NATIVE_MODE STREQUAL "fuzz")
    set(TG_SANITIZERS -fsanitize=address,undefined,fuzzer-no-link)
else()
    set(TG_SANITIZERS)
endif()
add_compile_options(-g -fno-omit-frame-pointer ${TG_SANITIZERS})
add_link_options(${TG_SANITIZERS})

find_package(nlohmann_json REQUIRED)
find_package(Threads REQUIRED)

# The simulated machine: one shared instance for the test process and every library that it
# loads, so a freshly dlopen'ed library sees the machine that the test set up.
file(GLOB TG_SIM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/sim/*.cpp)
add_library(tgsim SHARED ${TG_SIM_SOURCES})
target_include_directories(tgsim PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(tgsim PUBLIC nlohmann_json::nlohmann_json Threads::Threads)

foreach(profile 64 32)
    add_library(tonegate_core${profile} STATIC ${TG_CORE_SOURCES})
    tg_profile_target(tonegate_core${profile} ${profile})
    target_compile_definitions(tonegate_core${profile} PUBLIC TONEGATE_BUILDING)
    target_link_libraries(tonegate_core${profile} PUBLIC tgsim)
    set_target_properties(tonegate_core${profile} PROPERTIES
        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

    # The library as a client loads it: the exports only, everything else hidden. Each profile
    # is p64/libtonegate.so or p32/libtonegate.so, the name a client asks for.
    add_library(tonegate${profile} SHARED ${TG_EXPORT_SOURCES})
    target_link_libraries(tonegate${profile} PRIVATE tonegate_core${profile})
    target_link_options(tonegate${profile} PRIVATE -Wl,-Bsymbolic)
    set_target_properties(tonegate${profile} PROPERTIES
        OUTPUT_NAME tonegate LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/p${profile}
        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endforeach()

add_subdirectory(simdevice)
add_subdirectory(analysis)

if(TG_NATIVE_MODE STREQUAL "test")
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    add_subdirectory(tests/unit)
    add_subdirectory(tests/analysis)
    add_subdirectory(tests/accuracy)
    add_subdirectory(tests/scripts)
    if(EXISTS ${CMAKE_SOURCE_DIR}/tests/cli/CMakeLists.txt)
        add_subdirectory(tests/cli)
    endif()
    if(EXISTS ${CMAKE_SOURCE_DIR}/tools/usbsim-run/CMakeLists.txt)
        add_subdirectory(tools/usbsim-run)
    endif()
elseif(TG_NATIVE_MODE STREQUAL "tsan")
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    add_subdirectory(tests/stress)
elseif(TG_NATIVE_MODE STREQUAL "bench")
    add_subdirectory(bench)
elseif(TG_NATIVE_MODE STREQUAL "fuzz")
    add_subdirectory(tests/fuzz)
elseif(TG_NATIVE_MODE STREQUAL "bindings")
    add_subdirectory(tests/support)
    add_subdirectory(tests/python)
    add_subdirectory(tests/csharp)
endif()
