# find_package(tonegate) for the release package: the DLL of the project's bitness (x64/ or
# x86/ beside this directory) as the imported target tonegate::tonegate, with the directory of
# tonegate.h. MSVC and clang-cl link through tonegate.lib, mingw-w64 through libtonegate.dll.a.
# Also: tonegate::cli (tonegate-cli.exe of that bitness) and tonegate_SIMDEVICE_DLL (the
# simulated ASIO device, for tests: docs/simulated-device.md).
get_filename_component(_tonegate_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(_tonegate_dir "${_tonegate_root}/x64")
elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(_tonegate_dir "${_tonegate_root}/x86")
else()
    set(tonegate_FOUND FALSE)
    set(tonegate_NOT_FOUND_MESSAGE "tonegate needs a C or C++ language enabled (to know the bitness)")
    return()
endif()

if(NOT TARGET tonegate::tonegate)
    if(MINGW)
        set(_tonegate_implib "${_tonegate_dir}/libtonegate.dll.a")
    else()
        set(_tonegate_implib "${_tonegate_dir}/tonegate.lib")
    endif()
    add_library(tonegate::tonegate SHARED IMPORTED)
    set_target_properties(tonegate::tonegate PROPERTIES
        IMPORTED_LOCATION "${_tonegate_dir}/tonegate.dll"
        IMPORTED_IMPLIB "${_tonegate_implib}"
        INTERFACE_INCLUDE_DIRECTORIES "${_tonegate_root}/include")
    add_executable(tonegate::cli IMPORTED)
    set_target_properties(tonegate::cli PROPERTIES IMPORTED_LOCATION "${_tonegate_dir}/tonegate-cli.exe")
endif()
set(tonegate_SIMDEVICE_DLL "${_tonegate_dir}/simdevice.dll")
unset(_tonegate_implib)
unset(_tonegate_dir)
unset(_tonegate_root)
