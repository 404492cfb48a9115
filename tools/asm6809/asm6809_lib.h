// asm6809: a two-pass MC6809 assembler for the project's test programs and
// demo firmware.
//
// Opcodes, instruction lengths and addressing modes come from the processor's
// own tables (src/cpu/cpu6809_tables.h), so the assembler, the disassembler
// and the core agree on every instruction. The accepted syntax and the
// encoding choices are described in tools/asm6809/README.md.
//
// Usage: fill an asm6809_options record, call asm6809_assemble_file() (or
// asm6809_assemble_text() for a source held in memory) and check ok. On
// failure error holds one "FILE:LINE: error: message" line and image and
// listing are empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct asm6809_options {
    int  from = 0;            // first address of the image
    int  to = 0xFFFF;         // last address of the image, inclusive
    int  fill = 0xFF;         // value of the image bytes no statement emits
    bool listing = false;     // build the listing text
};

struct asm6809_result {
    bool ok = false;
    std::string error;                // "FILE:LINE: error: message" when !ok
    std::vector<uint8_t> image;       // to - from + 1 bytes when ok
    std::string listing;              // when ok and options.listing
    std::vector<std::string> files;   // the source and every file it included
};

// Assembles the source file at path; INCLUDE paths are relative to the
// directory of the file that includes them.
asm6809_result asm6809_assemble_file(const std::string &path, const asm6809_options &options);

// Assembles source text held in memory; name is used in error messages and
// INCLUDE paths are relative to the current directory.
asm6809_result asm6809_assemble_text(const std::string &text, const std::string &name,
                                     const asm6809_options &options);
