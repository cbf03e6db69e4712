# tg_debug_file(TARGET), called where TARGET is made: TARGET is compiled with debug information,
# which goes into a file of its own beside it (NAME.debug: DWARF, for gdb and lldb); the binary
# itself is stripped of it and names that file in its .gnu_debuglink section. GCC writes no
# CodeView, so there is no PDB.
string(REPLACE "-objdump" "-objcopy" TG_OBJCOPY ${TG_OBJDUMP})
function(tg_debug_file target)
    target_compile_options(${target} PRIVATE -g)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${TG_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}>
                $<TARGET_FILE_NAME:${target}>.debug
        COMMAND ${TG_OBJCOPY} --strip-debug
                --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug $<TARGET_FILE_NAME:${target}>
        WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
        COMMENT "Debug information of $<TARGET_FILE_NAME:${target}> into its .debug file")
endfunction()
