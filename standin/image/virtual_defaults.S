# Bodies for vtable slots that the stand-in game does not use.

        .intel_syntax noprefix
        .text

# Deleting destructor: objects of the stand-in live for the whole run, so it
# frees nothing; it still tests its "delete" flag the way such destructors do.
        .globl game_virtual_destructor
        .p2align 4
game_virtual_destructor:
        mov rax, rcx
        test dl, 1
        ret

# The same, entered through a secondary vtable at offset 0x40.
        .globl game_virtual_destructor_adjust_0x40
        .p2align 4
game_virtual_destructor_adjust_0x40:
        sub rcx, 0x40
        .byte 0xE9                      # jmp rel32, as compilers emit adjustor thunks
        .long game_virtual_destructor - . - 4

        .globl game_virtual_default
        .p2align 4
game_virtual_default:
        xor eax, eax
        ret
