# tonegate.lib: the import library for MSVC and clang-cl, made from this build's .def (the same
# export set and undecorated names as the DLL; the 32-bit one binds the C names _Name to Name).
find_program(TG_DLLTOOL llvm-dlltool REQUIRED)
if(TG_PROFILE EQUAL 64)
    set(TG_DLLTOOL_MACHINE i386:x86-64)
else()
    set(TG_DLLTOOL_MACHINE i386)
endif()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/tonegate.lib
    COMMAND ${TG_DLLTOOL} -m ${TG_DLLTOOL_MACHINE} -d ${TG_EXPORT_DEF} -l ${CMAKE_BINARY_DIR}/tonegate.lib
    DEPENDS ${TG_EXPORT_DEF}
    COMMENT "Import library tonegate.lib for MSVC")
add_custom_target(tonegate_msvc_import_lib ALL DEPENDS ${CMAKE_BINARY_DIR}/tonegate.lib)
