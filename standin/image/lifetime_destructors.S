# Deleting destructors of the renderables and GPU resources, shaped the way the
# game's compiler emits them: the "delete" flag comes in EDX, bit 0; the
# object's own teardown runs, then (flag set) its memory is freed. A secondary
# vtable's slot 0 adjusts `this` and jumps here.

        .intel_syntax noprefix
        .text

# DELETING_DTOR name, style: style "move" keeps the flag with mov edi, edx;
# style "test" tests bit 0 of dl first.
.macro DELETING_DTOR name, style
        .globl \name
        .p2align 4
        .seh_proc \name
\name:
        push rbx
        .seh_pushreg rbx
        push rdi
        .seh_pushreg rdi
        sub rsp, 0x28
        .seh_stackalloc 0x28
        .seh_endprologue
        mov rbx, rcx
  .ifc \style,move
        .byte 0x8B,0xFA                                 # mov edi, edx
  .else
        xor edi, edi
        .byte 0xF6,0xC2,0x01                            # test dl, 1
        setnz dil
  .endif
        call game_LifetimeDestroy                       # the object's own teardown
        test edi, 1
        jz 1f
        mov rcx, rbx
        call game_LifetimeFree                          # delete: poisoned, never reused
1:      mov rax, rbx
        add rsp, 0x28
        pop rdi
        pop rbx
        ret
        .seh_endproc
.endm

.macro ADJUSTOR name, target, by
        .globl \name
        .p2align 4
\name:
        .byte 0x48,0x83,0xE9,\by                        # sub rcx, by
        .byte 0xE9                                      # jmp rel32
        .long \target - . - 4
.endm

        DELETING_DTOR game_cMeshEntity_destructor, move
        ADJUSTOR game_cMeshEntity_destructor_adjust_0x40, game_cMeshEntity_destructor, 0x40
        DELETING_DTOR game_cBillboard_destructor, test
        DELETING_DTOR game_cMesh_destructor, move
        DELETING_DTOR game_cMaterial_destructor, test
        DELETING_DTOR game_cSDLTexture_destructor, move
        DELETING_DTOR game_iGpuShader_destructor, test
        DELETING_DTOR game_iVertexBuffer_destructor, move
        DELETING_DTOR game_cFrameSubImage_destructor, test
        DELETING_DTOR game_iFontData_destructor, move
        DELETING_DTOR game_iVideoStream_destructor, test

# The container manager's secondary vtables (offsets 8 and 16) and the hash
# tree's (offset 8): the objects live for the whole run.
        ADJUSTOR game_virtual_destructor_adjust_0x08, game_virtual_destructor, 0x08
        ADJUSTOR game_virtual_destructor_adjust_0x10, game_virtual_destructor, 0x10

# cBeam's slot 0 only tears down (it has no delete flag): a plugin must not
# take it for a deleting destructor. Nothing that looks like one follows.
        .globl game_cBeam_destructor
        .p2align 4
game_cBeam_destructor:
        mov rax, rcx
        ret
        .fill 112, 1, 0xCC
