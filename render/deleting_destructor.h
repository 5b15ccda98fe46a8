#pragma once
// Whether the code at a vtable's slot 0 is a deleting destructor (the MSVC
// scalar deleting destructor takes its "free the memory" flag in EDX and tests
// bit 0 of it, directly or after copying it to another register). The lifetime
// guard only hooks slots that pass, so a class whose slot 0 is something else
// is left alone.
#include <cstddef>
#include <cstdint>

namespace tamrisk {

// Copies length bytes at address to out; false when those bytes are not all
// readable (nothing may be assumed about out then).
using CodeReader = bool (*)(uint64_t address, uint8_t* out, size_t length, void* context);

// How far into the destructor the flag test is looked for.
constexpr size_t kDestructorScanBytes = 96;

// An adjustor thunk at code (sub rcx, imm8 | imm32, then jmp rel32) is followed
// once. Then the first 96 bytes, or as many of them as the reader allows, are
// scanned byte by byte for F6 C2 01 (test dl, 1) or for 8B followed by a ModRM
// byte with (modrm & 0xC7) == 0xC2 other than D2 (mov r32, edx into another
// register). Instruction boundaries and prefixes are not decoded: the patterns
// pass wherever they occur, so REX-prefixed forms pass too (44 8B C2, mov r8d,
// edx; but also 41 8B C2, mov eax, r10d, and 48 8B C2, mov rax, rdx), as do the
// same bytes inside another instruction. False when nothing is readable.
bool IsDeletingDestructor(uint64_t code, CodeReader read, void* context);

}  // namespace tamrisk
