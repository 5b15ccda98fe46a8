# Trampolines of the "other mod" that tampering installs: each runs the
# instructions its jump overwrote at the start of a game function, then
# continues in that function. An E9 jump covers 5 bytes, an FF 25 jump 14;
# whole instructions are moved, rip-relative ones re-targeted.

        .intel_syntax noprefix
        .text

.macro TRAMPOLINE name
        .globl \name
        .p2align 4
\name:
.endm

# BeginZone: mov rax,rsp / mov [rax+18h],r8d (7 bytes)
        TRAMPOLINE foreign_trampoline_BeginZone_e9
        .byte 0x48,0x8B,0xC4, 0x44,0x89,0x40,0x18
        jmp game_BeginZone + 7

# ... / push rbp / push rbx / push rsi / lea rbp,[rax-5Fh] (14 bytes)
        TRAMPOLINE foreign_trampoline_BeginZone_ff25
        .byte 0x48,0x8B,0xC4, 0x44,0x89,0x40,0x18, 0x55, 0x53, 0x56, 0x48,0x8D,0x68,0xA1
        jmp game_BeginZone + 14

# EndZone: sub rsp,48h / cmp qword [profiler object],0 (12 bytes)
        TRAMPOLINE foreign_trampoline_EndZone_e9
        .byte 0x48,0x83,0xEC,0x48
        .byte 0x48,0x83,0x3D
        .long game_profiler_object - . - 5
        .byte 0x00
        jmp game_EndZone + 12

# ... / je (18 bytes)
        TRAMPOLINE foreign_trampoline_EndZone_ff25
        .byte 0x48,0x83,0xEC,0x48
        .byte 0x48,0x83,0x3D
        .long game_profiler_object - . - 5
        .byte 0x00
        .byte 0x0F,0x84
        .long game_EndZone_return - . - 4
        jmp game_EndZone + 18

# UpdaterDispatch: mov rax,rsp / mov [rax+18h],rbx (7 bytes)
        TRAMPOLINE foreign_trampoline_UpdaterDispatch_e9
        .byte 0x48,0x8B,0xC4, 0x48,0x89,0x58,0x18
        jmp game_UpdaterDispatch + 7

# ... / mov [rax+8],rcx / push rbp / push rsi / push rdi (14 bytes)
        TRAMPOLINE foreign_trampoline_UpdaterDispatch_ff25
        .byte 0x48,0x8B,0xC4, 0x48,0x89,0x58,0x18, 0x48,0x89,0x48,0x08, 0x55, 0x56, 0x57
        jmp game_UpdaterDispatch + 14

# RenderAll: mov rax,rsp / push rbx / sub rsp,60h (8 bytes)
        TRAMPOLINE foreign_trampoline_RenderAll_e9
        .byte 0x48,0x8B,0xC4, 0x53, 0x48,0x83,0xEC,0x60
        jmp game_cScene_RenderAll + 8

# ... / inc dword [RenderAll calls] (14 bytes)
        TRAMPOLINE foreign_trampoline_RenderAll_ff25
        .byte 0x48,0x8B,0xC4, 0x53, 0x48,0x83,0xEC,0x60
        .byte 0xFF,0x05
        .long game_render_all_calls - . - 4
        jmp game_cScene_RenderAll + 14

# WantUpdate: mov [rsp+8],rbx (5 bytes)
        TRAMPOLINE foreign_trampoline_WantUpdate_e9
        .byte 0x48,0x89,0x5C,0x24,0x08
        jmp game_WantUpdate + 5

# ... / mov [rsp+10h],rbp / mov [rsp+18h],rsi (15 bytes)
        TRAMPOLINE foreign_trampoline_WantUpdate_ff25
        .byte 0x48,0x89,0x5C,0x24,0x08, 0x48,0x89,0x6C,0x24,0x10, 0x48,0x89,0x74,0x24,0x18
        jmp game_WantUpdate + 15

# CharBodyStep: mov rax,rsp / mov [rax+10h],rbx (7 bytes)
        TRAMPOLINE foreign_trampoline_CharBodyStep_e9
        .byte 0x48,0x8B,0xC4, 0x48,0x89,0x58,0x10
        jmp game_CharacterBody_VerticalStep + 7

# ... / mov [rax+18h],rdi / mov [rax+20h],r14 (15 bytes)
        TRAMPOLINE foreign_trampoline_CharBodyStep_ff25
        .byte 0x48,0x8B,0xC4, 0x48,0x89,0x58,0x10, 0x48,0x89,0x78,0x18, 0x4C,0x89,0x70,0x20
        jmp game_CharacterBody_VerticalStep + 15
