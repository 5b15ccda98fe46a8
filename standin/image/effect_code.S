# The game object's member holding the effect renderer (GameObject::effectRenderer).
        .set GAME_OBJECT_EFFECT_RENDERER, 0x5A8

# The debug render callback's and the GUI's methods whose code a plugin reads
# (at addresses of ours, with the supported build's bytes): every call and
# rip-relative operand is a linker relocation, so their targets are real.

        .intel_syntax noprefix
        .text

# void cLuxDebugRenderCallback::PostSolid(callback, Renderer* renderer)
# (slot 1): six draw-state calls on the renderer's target (its pointer at
# +10h, the state at +10h in it), then the game's effect objects.
        .globl game_cLuxDebugRenderCallback_PostSolid
        .p2align 4
        .seh_proc game_cLuxDebugRenderCallback_PostSolid
game_cLuxDebugRenderCallback_PostSolid:
        .byte 0x48,0x89,0x5C,0x24,0x08                  # mov [rsp+8], rbx
        .seh_savereg rbx, 0x30
        .byte 0x57                                      # push rdi
        .seh_pushreg rdi
        .byte 0x48,0x83,0xEC,0x20                       # sub rsp, 20h
        .seh_stackalloc 0x20
        .seh_endprologue
        .byte 0x48,0x8B,0x4A,0x10                       # mov rcx, [rdx+10h]  (the render target)
        .byte 0x48,0x8B,0xFA                            # mov rdi, rdx
        .byte 0x48,0x83,0xC1,0x10                       # add rcx, 10h  (its draw state)
        .byte 0x33,0xD2                                 # xor edx, edx
        .byte 0xE8                                      # call SetDepthTest(state, 0)
        .long game_DrawState_SetDepthTest - . - 4
        .byte 0x48,0x8B,0x4F,0x10                       # mov rcx, [rdi+10h]
        .byte 0xBA,0x04,0x00,0x00,0x00                  # mov edx, 4
        .byte 0x48,0x83,0xC1,0x10                       # add rcx, 10h
        .byte 0xE8                                      # call SetBlendMode(state, 4)
        .long game_DrawState_SetBlendMode - . - 4
        .byte 0x48,0x8B,0x4F,0x10                       # mov rcx, [rdi+10h]
        .byte 0x41,0xB9,0x0F,0x00,0x00,0x00             # mov r9d, 0Fh
        .byte 0x48,0x83,0xC1,0x10                       # add rcx, 10h
        .byte 0x45,0x33,0xC0                            # xor r8d, r8d
        .byte 0x33,0xD2                                 # xor edx, edx
        .byte 0xE8                                      # call SetStencil(state, 0, 0, 15)
        .long game_DrawState_SetStencil - . - 4
        .byte 0x48,0x8B,0x4F,0x10                       # mov rcx, [rdi+10h]
        .byte 0x33,0xD2                                 # xor edx, edx
        .byte 0x48,0x83,0xC1,0x10                       # add rcx, 10h
        .byte 0xE8                                      # call SetCullMode(state, 0)
        .long game_DrawState_SetCullMode - . - 4
        .byte 0x48,0x8B,0x4F,0x10                       # mov rcx, [rdi+10h]
        .byte 0xB2,0x01                                 # mov dl, 1
        .byte 0x48,0x83,0xC1,0x10                       # add rcx, 10h
        .byte 0xE8                                      # call SetDepthWrite(state, true)
        .long game_DrawState_SetDepthWrite - . - 4
        .byte 0x48,0x8B,0x4F,0x10                       # mov rcx, [rdi+10h]
        .byte 0x33,0xD2                                 # xor edx, edx
        .byte 0x48,0x83,0xC1,0x10                       # add rcx, 10h
        .byte 0xE8                                      # call SetAlphaMode(state, 0)
        .long game_DrawState_SetAlphaMode - . - 4
        mov rcx, rdi
        call game_PostSolidEffectsAt                    # the effect objects' slot 33
        mov rbx, [rsp+0x30]
        add rsp, 0x20
        pop rdi
        ret
        .seh_endproc

# cLuxDebugRenderCallback::PostTranslucent (slot 2) and SetupObject (slot 5):
# the game object's effect renderer takes the call.
        .macro EFFECT_RENDERER_STUB name, target
        .globl \name
        .p2align 4
\name:
        .byte 0x48,0x8B,0x0D                            # mov rcx, [game object]
        .long game_game_object - . - 4
        .byte 0x48,0x8B,0x89                            # mov rcx, [rcx+effect renderer]
        .long GAME_OBJECT_EFFECT_RENDERER
        .byte 0xE9                                      # jmp target
        .long \target - . - 4
        .endm

        EFFECT_RENDERER_STUB game_cLuxDebugRenderCallback_PostTranslucent, game_EffectRenderer_DrawTranslucent
        EFFECT_RENDERER_STUB game_cLuxDebugRenderCallback_SetupObject, game_EffectRenderer_SetupOutlines

# void EffectRenderer::DrawTranslucent(EffectRenderer* effects, Renderer* renderer):
# unless the target's options (+440h, byte 0D4h) hide effects, draws the glow
# list (at +150h) and then the outlines it reaches, with the engine's step.
        .globl game_EffectRenderer_DrawTranslucent
        .p2align 4
        .seh_proc game_EffectRenderer_DrawTranslucent
game_EffectRenderer_DrawTranslucent:
        .byte 0x40,0x57                                 # push rdi
        .seh_pushreg rdi
        .byte 0x48,0x83,0xEC,0x20                       # sub rsp, 20h
        .seh_stackalloc 0x20
        .seh_endprologue
        .byte 0x48,0x8B,0x42,0x10                       # mov rax, [rdx+10h]  (the render target)
        .byte 0x48,0x8B,0xFA                            # mov rdi, rdx
        .byte 0x4C,0x8B,0x80,0x40,0x04,0x00,0x00        # mov r8, [rax+440h]  (its options)
        .byte 0x41,0x80,0xB8,0xD4,0x00,0x00,0x00,0x00   # cmp byte [r8+0D4h], 0  (effects hidden)
        .byte 0x75                                      # jne: draw nothing
        .byte 2f - . - 1
        .byte 0x48,0x8B,0x05                            # mov rax, [game object]
        .long game_game_object - . - 4
        .byte 0x48,0x89,0x5C,0x24,0x30                  # mov [rsp+30h], rbx
        .byte 0x48,0x8D,0x99,0x50,0x01,0x00,0x00        # lea rbx, [rcx+150h]  (the glow list)
        .byte 0x48,0x8B,0xCB                            # mov rcx, rbx
        .byte 0x4C,0x8B,0x00                            # mov r8, [rax]  (the engine)
        .byte 0xF3,0x41,0x0F,0x10,0x50,0x04             # movss xmm2, [r8+4]  (its step)
        .byte 0xE8                                      # call DrawGlowList(list, renderer, step)
        .long game_EffectRenderer_DrawGlowList - . - 4
        .byte 0x48,0x8B,0x05                            # mov rax, [game object]
        .long game_game_object - . - 4
        .byte 0x48,0x8B,0xCB                            # mov rcx, rbx
        .byte 0x48,0x8B,0x10                            # mov rdx, [rax]
        .byte 0xF3,0x0F,0x10,0x52,0x04                  # movss xmm2, [rdx+4]
        .byte 0x48,0x8B,0xD7                            # mov rdx, rdi
        .byte 0xE8                                      # call DrawOutlines(list, renderer, step)
        .long game_EffectRenderer_DrawOutlines - . - 4
        mov rbx, [rsp+0x30]
2:      add rsp, 0x20
        pop rdi
        ret
        .seh_endproc

# void cGui post-swap handler(cGui* gui) (slot 1): clears the draw queue at
# +70h once the frame that drew it is presented.
        .globl game_cGui_PostSwap
        .p2align 4
        .seh_proc game_cGui_PostSwap
game_cGui_PostSwap:
        .byte 0x48,0x89,0x5C,0x24,0x08                  # mov [rsp+8], rbx
        .seh_savereg rbx, 0x30
        .byte 0x57                                      # push rdi
        .seh_pushreg rdi
        .byte 0x48,0x83,0xEC,0x20                       # sub rsp, 20h
        .seh_stackalloc 0x20
        .seh_endprologue
        .byte 0x48,0x8B,0x41,0x70                       # mov rax, [rcx+70h]  (the draw queue)
        .byte 0x48,0x8B,0xF9                            # mov rdi, rcx
        test rax, rax
        jz 1f
        mov rcx, rax
        call game_GuiQueueClear
1:      mov rbx, [rsp+0x30]
        add rsp, 0x20
        pop rdi
        ret
        .seh_endproc
