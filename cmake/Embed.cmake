# bvd_embed(TARGET SYMBOL FILE): links FILE's bytes into TARGET as
#   extern "C" const unsigned char SYMBOL[]; extern "C" const unsigned char SYMBOL_end[];
# through the assembler's .incbin, so large fonts cost nothing at configure time.
function(bvd_embed target symbol file)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "missing ${file}: run scripts/setup first")
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.S")
  file(WRITE "${out}.in" "
#if defined(__APPLE__)
#define SYM(x) _##x
    .const_data
#else
#define SYM(x) x
    .section .rodata
#endif
    .global SYM(${symbol})
    .global SYM(${symbol}_end)
    .balign 16
SYM(${symbol}):
    .incbin \"${file}\"
SYM(${symbol}_end):
    .byte 0
#if !defined(__APPLE__)
    .section .note.GNU-stack,\"\",@progbits
#endif
")
  configure_file("${out}.in" "${out}" COPYONLY)
  set_source_files_properties("${out}" PROPERTIES OBJECT_DEPENDS "${file}" LANGUAGE ASM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
