# The game's code at the addresses it has in the supported build.
#
# Each function starts with that build's exact bytes (written as .byte so the
# assembler cannot pick another encoding) and keeps working when an inline hook
# moves its first instructions elsewhere: rip-relative operands are relocated
# by the linker, nothing jumps back into the prologue. After the prologue a stub
# undoes what it did and continues in C++ (game_*At functions). Unwind data
# (.seh_*) lets stack walks and exceptions pass through these frames.
#
# Sites must stay in ascending address order; add a new one with AT <rva>
# (below RVA 0x640000), AT_MID <rva> (below 0x700000) or AT_HIGH <rva> (from
# there on, at the end).

        .intel_syntax noprefix
        .section .fixed_text,"xr"

.macro AT rva
        .org (\rva) - 0x1000, 0xCC
.endm

# ---------------------------------------------------------------- host strings
# std::wstring* assign(std::wstring* string, const wchar_t* chars, size_t length):
# the game's own wide-string assignment (32-byte strings, inline up to 7 characters).
        AT 0x077240
        .globl game_WStringAssign
        .seh_proc game_WStringAssign
game_WStringAssign:
        .byte 0x48,0x89,0x5C,0x24,0x08                  # mov [rsp+8], rbx
        .seh_savereg rbx, 0x40
        .byte 0x48,0x89,0x6C,0x24,0x10                  # mov [rsp+10h], rbp
        .seh_savereg rbp, 0x48
        .byte 0x48,0x89,0x74,0x24,0x18                  # mov [rsp+18h], rsi
        .seh_savereg rsi, 0x50
        .byte 0x57                                      # push rdi
        .seh_pushreg rdi
        .byte 0x41,0x56                                 # push r14
        .seh_pushreg r14
        .byte 0x48,0x83,0xEC,0x28                       # sub rsp, 28h
        .seh_stackalloc 0x28
        .seh_endprologue
        .byte 0x49,0x8B,0xF0                            # mov rsi, r8  (the length)
        .byte 0x48,0x8B,0xEA                            # mov rbp, rdx  (the characters)
        .byte 0x48,0x8B,0xD9                            # mov rbx, rcx  (the string)
        mov rcx, rbx
        mov rdx, rbp
        mov r8, rsi
        call game_WStringAssignAt                       # returns the string
        mov rbx, [rsp+0x40]
        mov rbp, [rsp+0x48]
        mov rsi, [rsp+0x50]
        add rsp, 0x28
        pop r14
        pop rdi
        ret
        .seh_endproc

# ---------------------------------------------------------------- job callers
# void caller(JobList* list): kicks a job list and waits for it from inside
# one of the build's call sites of the job queue, so that both calls return
# to an address in that site's range.
.macro JOB_CALLER name
        .globl \name
        .seh_proc \name
\name:
        push rbx
        .seh_pushreg rbx
        sub rsp, 0x20
        .seh_stackalloc 0x20
        .seh_endprologue
        mov rbx, rcx
        call game_JobKick
        mov rcx, rbx
        call game_JobWait
        add rsp, 0x20
        pop rbx
        ret
        .seh_endproc
.endm

# MapCollision: 0x227220 to 0x2277E6.
        AT 0x227300
        JOB_CALLER game_JobsFromMapCollision

# ---------------------------------------------------------------- player
# void cLuxPlayer_CharBodyCallback::OnHitGround(callback, iCharacterBody* body):
# slot 2 of the player's character body callback, called by the step that lands.
        AT 0x2589E0
        .globl game_PlayerOnHitGround
        .seh_proc game_PlayerOnHitGround
game_PlayerOnHitGround:
        sub rsp, 0x28
        .seh_stackalloc 0x28
        .seh_endprologue
        call game_PlayerOnHitGroundAt                   # rcx: the callback, rdx: the body
        add rsp, 0x28
        ret
        .seh_endproc

# ---------------------------------------------------------------- job callers
# PlayerCollision: 0x261F20 to 0x262967.
        AT 0x262000
        JOB_CALLER game_JobsFromPlayerCollision

# ---------------------------------------------------------------- save handler
# bool cLuxSaveHandler::LoadGameFromFile(cLuxSaveHandler* handler, const std::wstring* path):
# starts a load; its prologue reads the game object from the game's global.
        AT 0x292500
        .globl game_LoadGameFromFile
        .seh_proc game_LoadGameFromFile
game_LoadGameFromFile:
        .byte 0x48,0x89,0x5C,0x24,0x08                  # mov [rsp+8], rbx
        .seh_savereg rbx, 0x40
        .byte 0x48,0x89,0x6C,0x24,0x10                  # mov [rsp+10h], rbp
        .seh_savereg rbp, 0x48
        .byte 0x48,0x89,0x74,0x24,0x18                  # mov [rsp+18h], rsi
        .seh_savereg rsi, 0x50
        .byte 0x57                                      # push rdi
        .seh_pushreg rdi
        .byte 0x48,0x8B,0xFA                            # mov rdi, rdx  (the path)
        .byte 0x48,0x8B,0x05                            # mov rax, [game object]
        .long game_game_object - . - 4
        .byte 0x48,0x83,0xEC,0x30                       # sub rsp, 30h
        .seh_stackalloc 0x30
        .seh_endprologue
        .byte 0x48,0x8B,0xD9                            # mov rbx, rcx  (the save handler)
        mov rcx, rbx
        mov rdx, rdi
        mov r8, rax
        call game_LoadGameFromFileAt
        mov rbx, [rsp+0x40]
        mov rbp, [rsp+0x48]
        mov rsi, [rsp+0x50]
        add rsp, 0x30
        pop rdi
        ret
        .seh_endproc

# bool cLuxSaveHandler::SaveGameToFile(cLuxSaveHandler* handler, const std::wstring* path, uint8_t flag):
# writes a save to the game's folder + the save folder + the path.
        AT 0x29BEE0
        .globl game_SaveGameToFile
        .seh_proc game_SaveGameToFile
game_SaveGameToFile:
        .byte 0x48,0x8B,0xC4                            # mov rax, rsp
        .byte 0x48,0x89,0x58,0x08                       # mov [rax+8], rbx
        .seh_savereg rbx, 0x40
        .byte 0x48,0x89,0x68,0x10                       # mov [rax+10h], rbp
        .seh_savereg rbp, 0x48
        .byte 0x48,0x89,0x70,0x18                       # mov [rax+18h], rsi
        .seh_savereg rsi, 0x50
        .byte 0x48,0x89,0x78,0x20                       # mov [rax+20h], rdi
        .seh_savereg rdi, 0x58
        .byte 0x41,0x56                                 # push r14
        .seh_pushreg r14
        .byte 0x48,0x83,0xEC,0x30                       # sub rsp, 30h
        .seh_stackalloc 0x30
        .seh_endprologue
        .byte 0x41,0x8B,0xF8                            # mov edi, r8d  (the flag)
        .byte 0x48,0x8B,0xF2                            # mov rsi, rdx  (the path)
        .byte 0x48,0x8B,0xD9                            # mov rbx, rcx  (the save handler)
        mov rcx, rbx
        mov rdx, rsi
        mov r8d, edi
        call game_SaveGameToFileAt
        mov rbx, [rsp+0x40]
        mov rbp, [rsp+0x48]
        mov rsi, [rsp+0x50]
        mov rdi, [rsp+0x58]
        add rsp, 0x30
        pop r14
        ret
        .seh_endproc

# ---------------------------------------------------------------- profiler zones
# void EndZone(const char* name, void* context, int flags)
        AT 0x309960
        .globl game_EndZone
        .seh_proc game_EndZone
game_EndZone:
        .byte 0x48,0x83,0xEC,0x48                       # sub rsp, 48h
        .seh_stackalloc 0x48
        .seh_endprologue
        .byte 0x48,0x83,0x3D                            # cmp qword [profiler object], 0
        .long game_profiler_object - . - 5
        .byte 0x00
        .byte 0x0F,0x84                                 # je: no profiler, nothing to do
        .long game_EndZone_return - . - 4
        add rsp, 0x48
        jmp game_ProfilerEndZone
        .globl game_EndZone_return
game_EndZone_return:
        add rsp, 0x48
        ret
        .seh_endproc

# void BeginZone(const char* name, void* context, int flags)
        AT 0x309A40
        .globl game_BeginZone
        .seh_proc game_BeginZone
game_BeginZone:
        .byte 0x48,0x8B,0xC4                            # mov rax, rsp
        .byte 0x44,0x89,0x40,0x18                       # mov [rax+18h], r8d
        .byte 0x55                                      # push rbp
        .seh_pushreg rbp
        .byte 0x53                                      # push rbx
        .seh_pushreg rbx
        .byte 0x56                                      # push rsi
        .seh_pushreg rsi
        .byte 0x48,0x8D,0x68,0xA1                       # lea rbp, [rax-5Fh]
        .byte 0x48,0x81,0xEC,0xE0,0x00,0x00,0x00        # sub rsp, 0E0h
        .seh_stackalloc 0xE0
        .seh_endprologue
        .byte 0x48,0x83,0x3D                            # cmp qword [profiler object], 0
        .long game_profiler_object - . - 5
        .byte 0x00
        je 1f
        add rsp, 0xE0
        pop rsi
        pop rbx
        pop rbp
        mov r8d, [rsp+0x18]
        jmp game_ProfilerBeginZone
1:      add rsp, 0xE0
        pop rsi
        pop rbx
        pop rbp
        ret
        .seh_endproc

# ---------------------------------------------------------------- scripts
# int script Prepare(ScriptCaller* caller, const std::string* name, int flags):
# prepares the caller's script context (+0C8h) for the function named; -1
# without a context.
        AT 0x30DA90
        .globl game_ScriptPrepare
        .seh_proc game_ScriptPrepare
game_ScriptPrepare:
        .byte 0x40,0x55                                 # push rbp
        .seh_pushreg rbp
        .byte 0x56                                      # push rsi
        .seh_pushreg rsi
        .byte 0x57                                      # push rdi
        .seh_pushreg rdi
        .byte 0x48,0x81,0xEC,0x90,0x00,0x00,0x00        # sub rsp, 90h
        .seh_stackalloc 0x90
        .seh_endprologue
        .byte 0x48,0x83,0xB9,0xC8,0x00,0x00,0x00,0x00   # cmp qword [rcx+0C8h], 0  (the context)
        .byte 0x41,0x8B,0xE8                            # mov ebp, r8d  (the flags)
        .byte 0x48,0x8B,0xF2                            # mov rsi, rdx  (the name)
        je 1f
        mov rdx, rsi
        mov r8d, ebp
        call game_ScriptPrepareAt                       # the caller, the name, the flags
        jmp 2f
1:      mov eax, -1
2:      add rsp, 0x90
        pop rdi
        pop rsi
        pop rbp
        ret
        .seh_endproc

# ---------------------------------------------------------------- mesh animation
# void world post-animation step(cMeshEntity* entity): run for each entity a
# tick animated, after its update.
        AT 0x32AAF0
        .globl game_WorldPostAnimation
        .seh_proc game_WorldPostAnimation
game_WorldPostAnimation:
        .byte 0x48,0x8B,0xC4                            # mov rax, rsp
        .byte 0x53                                      # push rbx
        .seh_pushreg rbx
        .byte 0x48,0x81,0xEC,0xB0,0x00,0x00,0x00        # sub rsp, 0B0h
        .seh_stackalloc 0xB0
        .byte 0x48,0x89,0x70,0x18                       # mov [rax+18h], rsi
        .seh_savereg rsi, 0xD0
        .byte 0x48,0x8B,0xD9                            # mov rbx, rcx
        .byte 0x48,0x89,0x78,0x20                       # mov [rax+20h], rdi
        .seh_savereg rdi, 0xD8
        .byte 0x4C,0x89,0x78,0xD8                       # mov [rax-28h], r15
        .seh_savereg r15, 0x90
        .byte 0x45,0x32,0xFF                            # xor r15b, r15b
        .seh_endprologue
        mov rcx, rbx
        call game_MeshPostAnimationAt
        mov rsi, [rsp+0xD0]
        mov rdi, [rsp+0xD8]
        mov r15, [rsp+0x90]
        add rsp, 0xB0
        pop rbx
        ret
        .seh_endproc

# void cMeshEntity palette builder(cMeshEntity* entity): builds the bone
# palette when the entity asks for one (+1B0h) or its transform count (+1B4h)
# differs from the skeleton's (the getter at 0x35DD60).
        AT 0x334400
        .globl game_MeshBuildPalette
        .seh_proc game_MeshBuildPalette
game_MeshBuildPalette:
        .byte 0x40,0x53                                 # push rbx
        .seh_pushreg rbx
        .byte 0x56                                      # push rsi
        .seh_pushreg rsi
        .byte 0x48,0x81,0xEC,0x08,0x01,0x00,0x00        # sub rsp, 108h
        .seh_stackalloc 0x108
        .seh_endprologue
        .byte 0x80,0xB9,0xB0,0x01,0x00,0x00,0x00        # cmp byte [rcx+1B0h], 0  (palette wanted)
        .byte 0x48,0x8B,0xF1                            # mov rsi, rcx
        .byte 0x75,0x11                                 # jne: build
        .byte 0xE8                                      # call the transform-count getter
        .long game_MeshTransformCount - . - 4
        .byte 0x3B,0x86,0xB4,0x01,0x00,0x00             # cmp eax, [rsi+1B4h]
        .byte 0x74, 1f - . - 1                          # je: nothing to build
        .byte 0x0F,0x1F,0x40,0x00                       # nop
        AT 0x334427                                     # build (the jne's target)
        mov rcx, rsi
        call game_MeshBuildPaletteAt
        jmp 2f
1:      call game_MeshNoteCountRead
2:      add rsp, 0x108
        pop rsi
        pop rbx
        ret
        .seh_endproc

# void cMeshEntity::Update(cMeshEntity* entity, ...): stops when updates are
# off (+1FCh); otherwise the skeleton-job check: a sub-mesh drawn in the
# current render frame (its +1Ch equal to the counter at 0x95C240) sends the
# entity to its skeleton job, which sets +201h.
        AT 0x334730
        .globl game_MeshEntityUpdate
        .seh_proc game_MeshEntityUpdate
game_MeshEntityUpdate:
        .byte 0x48,0x8B,0xC4                            # mov rax, rsp
        .byte 0x55                                      # push rbp
        .seh_pushreg rbp
        .byte 0x57                                      # push rdi
        .seh_pushreg rdi
        .byte 0x48,0x8D,0x68,0xA1                       # lea rbp, [rax-5Fh]
        .byte 0x48,0x81,0xEC,0xF8,0x00,0x00,0x00        # sub rsp, 0F8h
        .seh_stackalloc 0xF8
        .seh_endprologue
        .byte 0x80,0xB9,0xFC,0x01,0x00,0x00,0x00        # cmp byte [rcx+1FCh], 0  (updates off)
        .byte 0x48,0x8B,0xF9                            # mov rdi, rcx
        jne game_MeshEntityUpdate_return
        mov [rsp+0xF0], r14
        xor r14d, r14d
        jmp game_MeshEntityUpdate_check
        AT 0x334E94
game_MeshEntityUpdate_check:
        .byte 0x44,0x88,0xB7,0x01,0x02,0x00,0x00        # mov [rdi+201h], r14b  (no skeleton job yet)
        .byte 0x48,0x8B,0x8F,0x08,0x02,0x00,0x00        # mov rcx, [rdi+208h]  (sub-meshes' begin)
        .byte 0x48,0x8B,0x97,0x10,0x02,0x00,0x00        # mov rdx, [rdi+210h]  (their end)
        .byte 0x48,0x2B,0xD1                            # sub rdx, rcx
        .byte 0x48,0xC1,0xFA,0x03                       # sar rdx, 3
        .byte 0x48,0x85,0xD2                            # test rdx, rdx
        .byte 0x74,0x20                                 # je: no sub-mesh
        .byte 0x44,0x8B,0x05                            # mov r8d, [render frame counter]
        .long game_render_frame_counter - . - 4
        .byte 0x0F,0x1F,0x40,0x00                       # nop
        .byte 0x48,0x8B,0x01                            # mov rax, [rcx]
        .byte 0x44,0x39,0x40,0x1C                       # cmp [rax+1Ch], r8d  (last drawn)
        .byte 0x74,0x49                                 # je: the skeleton job
        .byte 0x49,0xFF,0xC6                            # inc r14
        .byte 0x48,0x83,0xC1,0x08                       # add rcx, 8
        .byte 0x4C,0x3B,0xF2                            # cmp r14, rdx
        .byte 0x72,0xEB                                 # jb: the next sub-mesh
        AT 0x334ED5
        .byte 0x80,0xBF,0xD2,0x03,0x00,0x00,0x00        # cmp byte [rdi+3D2h], 0  (shown)
        jmp game_MeshEntityUpdate_done
        AT 0x334F12
        .byte 0x48,0x8B,0x8F,0x00,0x04,0x00,0x00        # mov rcx, [rdi+400h]  (the skeleton)
        .byte 0xE8                                      # call the skeleton job
        .long game_MeshSkeletonJob - . - 4
game_MeshEntityUpdate_done:
        mov r14, [rsp+0xF0]
game_MeshEntityUpdate_return:
        add rsp, 0xF8
        pop rdi
        pop rbp
        ret
        .seh_endproc

# ---------------------------------------------------------------- GUI draw queue
# void GuiQueue::Clear(GuiQueue* queue): empties the queued draw commands (a
# vector at +0xB0/+0xB8); the GUI's post-swap handler calls it.
        AT 0x338950
        .globl game_GuiQueueClear
        .seh_proc game_GuiQueueClear
game_GuiQueueClear:
        .byte 0x40,0x53                                 # push rbx
        .seh_pushreg rbx
        .byte 0x48,0x83,0xEC,0x20                       # sub rsp, 20h
        .seh_stackalloc 0x20
        .seh_endprologue
        .byte 0x48,0x8B,0x81,0xB0,0x00,0x00,0x00        # mov rax, [rcx+0B0h]  (the commands' begin)
        .byte 0x48,0x8B,0xD9                            # mov rbx, rcx
        .byte 0x48,0x3B,0x81,0xB8,0x00,0x00,0x00        # cmp rax, [rcx+0B8h]  (their end)
        je 1f                                           # nothing queued
        mov rcx, rbx
        call game_GuiQueueClearAt
1:      add rsp, 0x20
        pop rbx
        ret
        .seh_endproc

# void GuiQueue push(CommandVector* commands, const GuiCommand* command): a
# vector push (begin +0, end +8, capacity end +10h) that grows when full.
        AT 0x33FA30
        .globl game_GuiQueuePush
game_GuiQueuePush:
        .byte 0x4C,0x8B,0xC2                            # mov r8, rdx  (the command)
        .byte 0x48,0x8B,0x51,0x08                       # mov rdx, [rcx+8]  (end)
        .byte 0x48,0x3B,0x51,0x10                       # cmp rdx, [rcx+10h]  (capacity end)
        .byte 0x0F,0x84                                 # je: full, grow first
        .long 1f - . - 4
        mov rdx, r8
        xor r8d, r8d
        jmp game_GuiQueuePushAt                         # (commands, command, full = 0)
1:      mov rdx, r8
        mov r8d, 1
        jmp game_GuiQueuePushAt

# ---------------------------------------------------------------- mesh transforms
# uint32_t transform count(cMeshEntity* entity): the skeleton's bone count.
        AT 0x35DD60
        .globl game_MeshTransformCount
game_MeshTransformCount:
        .byte 0x8B,0x81,0xC0,0x03,0x00,0x00             # mov eax, [rcx+3C0h]
        .byte 0xC3                                      # ret

# const cMatrixf* GetWorldMatrix(iEntity3D* entity): the matrix it is given.
        AT 0x35DD70
        .globl game_GetWorldMatrix
game_GetWorldMatrix:
        .byte 0x48,0x8B,0xC1                            # mov rax, rcx
        .byte 0xC3                                      # ret

# ---------------------------------------------------------------- effect renderer
# Entity* handle lookup(HandleContainer* container, const GlowEntry* entry):
# the entity registered for the entry's pointer and value (buckets from
# +198h, index by division by 11), or null.
        AT 0x36E1A0
        .globl game_EffectHandleLookup
        .seh_proc game_EffectHandleLookup
game_EffectHandleLookup:
        .byte 0x40,0x53                                 # push rbx
        .seh_pushreg rbx
        .byte 0x48,0x83,0xEC,0x30                       # sub rsp, 30h
        .seh_stackalloc 0x30
        .seh_endprologue
        .byte 0xF2,0x0F,0x10,0x02                       # movsd xmm0, [rdx]  (the entry's pointer)
        .byte 0x48,0xB8,0xA3,0x8B,0x2E,0xBA,0xE8,0xA2,0x8B,0x2E  # mov rax, 2E8BA2E8BA2E8BA3h (1/11)
        .byte 0x4C,0x8B,0x81,0x98,0x01,0x00,0x00        # mov r8, [rcx+198h]  (the buckets)
        .byte 0x44,0x8B,0x5A,0x08                       # mov r11d, [rdx+8]  (the entry's value)
        call game_EffectHandleLookupAt                  # rcx, rdx as they came in
        add rsp, 0x30
        pop rbx
        ret
        .seh_endproc

# ---------------------------------------------------------------- job callers
# Animation: 0x373AE0 to 0x373F56; ParticlesJobs: 0x374120 to 0x3745F3;
# PhysicsCharacters: 0x385270 to 0x38549E.
        AT 0x373B00
        JOB_CALLER game_JobsFromAnimation

        AT 0x374200
        JOB_CALLER game_JobsFromParticlesJobs

        AT 0x385300
        JOB_CALLER game_JobsFromPhysicsCharacters

# A caller whose call of Kick ends at 0x38549E, the first byte past
# PhysicsCharacters' range: its calls belong to no known site.
        AT 0x385490
        .globl game_JobsPastPhysicsCharacters
        .seh_proc game_JobsPastPhysicsCharacters
game_JobsPastPhysicsCharacters:
        push rbx
        .seh_pushreg rbx
        sub rsp, 0x20
        .seh_stackalloc 0x20
        .seh_endprologue
        mov rbx, rcx
        .org 0x385499 - 0x1000, 0x90
        call game_JobKick                               # returns to 0x38549E
        mov rcx, rbx
        call game_JobWait
        add rsp, 0x20
        pop rbx
        ret
        .seh_endproc

# ---------------------------------------------------------------- engine loop
# void cEngine::RunPass(cEngine* engine): one pass of cEngine::Run's loop.
# The pass asks the logic timer for ticks until it refuses, one GameLoop each.
        AT 0x39CCC0
        .globl game_cEngine_RunPass
        .seh_proc game_cEngine_RunPass
game_cEngine_RunPass:
        push rbx
        .seh_pushreg rbx
        push rsi
        .seh_pushreg rsi
        push rdi
        .seh_pushreg rdi
        push r14
        .seh_pushreg r14
        push r15
        .seh_pushreg r15
        sub rsp, 0x20
        .seh_stackalloc 0x20
        .seh_endprologue
        mov rdi, rcx                                    # rdi = engine for the whole pass
        call game_PassBeginAt                           # opens EngineLoop; eax = WantUpdate flag
        mov r14d, eax
        xor ebx, ebx                                    # ebx = WantUpdate calls so far this pass
        xor eax, eax
        .org 0x39CCEF - 0x1000, 0x90
        .globl game_cEngine_RunPass_passStart
game_cEngine_RunPass_passStart:
        .byte 0x89,0x1D                                 # mov [pass counter], ebx
        .long game_pass_counter - . - 4
        .byte 0x41,0x8B,0xD6                            # mov edx, r14d
        .byte 0x48,0x8B,0x4F,0x48                       # mov rcx, [rdi+48h]  (logic timer)
        .byte 0x4C,0x8B,0xF8                            # mov r15, rax
        .byte 0xE8                                      # call WantUpdate
        .long game_WantUpdate - . - 4
        test al, al
        jz 2f
        mov rcx, rdi
        call game_RunTickAt
        inc ebx
        jmp game_cEngine_RunPass_passStart
2:      mov rcx, rdi
        mov edx, ebx
        call game_PassEndAt                             # draws, presents, closes EngineLoop
        add rsp, 0x20
        pop r15
        pop r14
        pop rdi
        pop rsi
        pop rbx
        ret
        .seh_endproc

# void cEngine::SetUpdatesPerSec(cEngine* engine, int rate, int divisor): the
# logic timer's setter, on the engine's timer (+48h).
        AT 0x39DAC0
        .globl game_cEngine_SetUpdatesPerSec
game_cEngine_SetUpdatesPerSec:
        .byte 0x48,0x8B,0x49,0x48                       # mov rcx, [rcx+48h]  (the logic timer)
        .byte 0xE9                                      # jmp the timer's setter
        .long game_LogicTimer_SetUpdatesPerSec - . - 4

# ---------------------------------------------------------------- updater
# void cUpdater dispatch(cUpdater* updater, int message, float value): sends one
# engine message (2: OnDraw, before the frame's drawing; 3: PostRender, GL work
# after it) to the updateables.
        AT 0x39E900
        .globl game_UpdaterDispatch
        .seh_proc game_UpdaterDispatch
game_UpdaterDispatch:
        .byte 0x48,0x8B,0xC4                            # mov rax, rsp
        .byte 0x48,0x89,0x58,0x18                       # mov [rax+18h], rbx
        .seh_savereg rbx, 0x70
        .byte 0x48,0x89,0x48,0x08                       # mov [rax+8], rcx
        .byte 0x55                                      # push rbp
        .seh_pushreg rbp
        .byte 0x56                                      # push rsi
        .seh_pushreg rsi
        .byte 0x57                                      # push rdi
        .seh_pushreg rdi
        .byte 0x41,0x54                                 # push r12
        .seh_pushreg r12
        .byte 0x41,0x55                                 # push r13
        .seh_pushreg r13
        .byte 0x41,0x56                                 # push r14
        .seh_pushreg r14
        push r15
        .seh_pushreg r15
        sub rsp, 0x20
        .seh_stackalloc 0x20
        .seh_endprologue
        call game_UpdaterDispatchAt                     # rcx, edx and xmm2 as they came in
        mov rbx, [rsp+0x70]
        add rsp, 0x20
        pop r15
        pop r14
        pop r13
        pop r12
        pop rdi
        pop rsi
        pop rbp
        ret
        .seh_endproc

# ---------------------------------------------------------------- camera and containers
# const Frustum* cCamera frustum getter(cCamera* camera): the camera's frustum,
# computed again from its position and angles when the camera moved.
        AT 0x3C5480
        .globl game_CameraFrustum
        .seh_proc game_CameraFrustum
game_CameraFrustum:
        .byte 0x48,0x8B,0xC4                            # mov rax, rsp
        .byte 0x48,0x89,0x58,0x10                       # mov [rax+10h], rbx
        .seh_savereg rbx, 0x1B8
        .byte 0x48,0x89,0x70,0x18                       # mov [rax+18h], rsi
        .seh_savereg rsi, 0x1C0
        .byte 0x48,0x89,0x78,0x20                       # mov [rax+20h], rdi
        .seh_savereg rdi, 0x1C8
        .byte 0x55                                      # push rbp
        .seh_pushreg rbp
        .byte 0x41,0x56                                 # push r14
        .seh_pushreg r14
        .byte 0x41,0x57                                 # push r15
        .seh_pushreg r15
        .byte 0x48,0x8D,0xA8,0x58,0xFF,0xFF,0xFF        # lea rbp, [rax-0A8h]
        .byte 0x48,0x81,0xEC,0x90,0x01,0x00,0x00        # sub rsp, 190h
        .seh_stackalloc 0x190
        .seh_endprologue
        call game_CameraFrustumAt                       # rcx: the camera
        add rsp, 0x190
        pop r15
        pop r14
        pop rbp
        mov rbx, [rsp+0x10]
        mov rsi, [rsp+0x18]
        mov rdi, [rsp+0x20]
        ret
        .seh_endproc

# void UpdateContainer(iRenderableContainer* container): brings a container's
# buckets up to date (through its vtable).
        AT 0x3CD690
        .globl game_UpdateContainer
        .seh_proc game_UpdateContainer
game_UpdateContainer:
        .byte 0x48,0x89,0x5C,0x24,0x08                  # mov [rsp+8], rbx
        .seh_savereg rbx, 0x30
        .byte 0x57                                      # push rdi
        .seh_pushreg rdi
        .byte 0x48,0x83,0xEC,0x20                       # sub rsp, 20h
        .seh_stackalloc 0x20
        .seh_endprologue
        .byte 0x48,0x8B,0x01                            # mov rax, [rcx]  (the container's vtable)
        .byte 0x48,0x8B,0xD9                            # mov rbx, rcx
        mov rcx, rbx
        call game_UpdateContainerAt
        mov rbx, [rsp+0x30]
        add rsp, 0x20
        pop rdi
        ret
        .seh_endproc

# void cRenderableContainer_Manager moved object(iEntityCallback* self, MoveRecord* move):
# slot 1 of the manager's vtable at offset 16.
        AT 0x3D0860
        .globl game_ContainerManager_MovedObject
        .seh_proc game_ContainerManager_MovedObject
game_ContainerManager_MovedObject:
        sub rsp, 0x28
        .seh_stackalloc 0x28
        .seh_endprologue
        call game_ContainerManagerMovedObjectAt
        add rsp, 0x28
        ret
        .seh_endproc

# void cRenderableContainer_Manager update(Manager* manager, CullFrame* frame):
# slot 20 of its primary vtable; culls the containers with the frame's frustum.
        AT 0x3D1170
        .globl game_ContainerManager_Update
        .seh_proc game_ContainerManager_Update
game_ContainerManager_Update:
        sub rsp, 0x28
        .seh_stackalloc 0x28
        .seh_endprologue
        call game_ContainerManagerUpdateAt
        add rsp, 0x28
        ret
        .seh_endproc

# ---------------------------------------------------------------- renderer
# void cRenderer Setup(Renderer* renderer): the frame's settings, the camera's
# frustum, the containers' update (culling) and the effects' outline setup.
        AT 0x4154B0
        .globl game_RendererSetup
        .seh_proc game_RendererSetup
game_RendererSetup:
        .byte 0x40,0x57                                 # push rdi
        .seh_pushreg rdi
        .byte 0x48,0x83,0xEC,0x20                       # sub rsp, 20h
        .seh_stackalloc 0x20
        .seh_endprologue
        .byte 0x48,0x8B,0xF9                            # mov rdi, rcx  (the renderer)
        .byte 0x48,0x8D,0x15                            # lea rdx, [default settings]
        .long game_setup_defaults - . - 4
        .byte 0x48,0x8D,0x0D                            # lea rcx, [the frame's settings]
        .long game_setup_settings - . - 4
        .byte 0x41,0xB8,0x38,0x06,0x00,0x00             # mov r8d, 638h  (their size)
        call game_CopySetupSettings
        mov rcx, rdi
        call game_RendererSetupAt
        add rsp, 0x20
        pop rdi
        ret
        .seh_endproc

# ---------------------------------------------------------------- scene
# void cScene::RenderAll(cScene* scene, float frameTime, uint32_t flags,
#                        float alpha, int frame): the frame's drawing.
        AT 0x424B20
        .globl game_cScene_RenderAll
        .seh_proc game_cScene_RenderAll
game_cScene_RenderAll:
        .byte 0x48,0x8B,0xC4                            # mov rax, rsp
        .byte 0x53                                      # push rbx
        .seh_pushreg rbx
        .byte 0x48,0x83,0xEC,0x60                       # sub rsp, 60h
        .seh_stackalloc 0x60
        .byte 0xFF,0x05                                 # inc dword [RenderAll calls]
        .long game_render_all_calls - . - 4
        .byte 0x48,0x89,0x68,0x08                       # mov [rax+8], rbp
        .seh_savereg rbp, 0x70
        .byte 0x33,0xED                                 # xor ebp, ebp
        .byte 0x48,0x89,0x78,0x18                       # mov [rax+18h], rdi
        .seh_savereg rdi, 0x80
        .byte 0x48,0x8B,0xF9                            # mov rdi, rcx
        .byte 0x0F,0x29,0x70,0xE8                       # movaps [rax-18h], xmm6
        .seh_savexmm xmm6, 0x50
        .byte 0x0F,0x28,0xF1                            # movaps xmm6, xmm1
        .byte 0x0F,0x29,0x78,0xD8                       # movaps [rax-28h], xmm7
        .seh_savexmm xmm7, 0x40
        .byte 0x0F,0x28,0xFB                            # movaps xmm7, xmm3
        .seh_endprologue
        mov rcx, rdi                                    # the arguments again: scene, frame time,
        movaps xmm1, xmm6                               # flags (r8d, untouched), alpha, and the
        movaps xmm3, xmm7                               # frame from the caller's stack
        mov eax, [rsp+0x90]
        mov [rsp+0x20], eax
        call game_RenderAllAt
        movaps xmm6, [rsp+0x50]
        movaps xmm7, [rsp+0x40]
        mov rbp, [rsp+0x70]
        mov rdi, [rsp+0x80]
        add rsp, 0x60
        pop rbx
        ret
        .seh_endproc

# ---------------------------------------------------------------- sub-mesh entity
# const cMatrixf* cSubMeshEntity::GetModelMatrix(cSubMeshEntity* entity): the
# world matrix of its transform part at +78h.
        AT 0x4460A0
        .globl game_SubMesh_GetModelMatrix
game_SubMesh_GetModelMatrix:
        .byte 0x48,0x83,0xC1,0x78                       # add rcx, 78h
        .byte 0xE9                                      # jmp GetWorldMatrix
        .long game_GetWorldMatrix - . - 4

# ---------------------------------------------------------------- job queue
# JobList* construct(JobList* queue, int64 workers, int64 slots): a queue in
# 104 zeroed bytes, with its slot ring (+20h) and its own workers (+40h).
        AT 0x4ACDC0
        .globl game_JobQueueConstruct
        .seh_proc game_JobQueueConstruct
game_JobQueueConstruct:
        .byte 0x48,0x89,0x5C,0x24,0x10                  # mov [rsp+10h], rbx
        .seh_savereg rbx, 0xA8
        .byte 0x48,0x89,0x6C,0x24,0x18                  # mov [rsp+18h], rbp
        .seh_savereg rbp, 0xB0
        .byte 0x48,0x89,0x74,0x24,0x20                  # mov [rsp+20h], rsi
        .seh_savereg rsi, 0xB8
        .byte 0x57                                      # push rdi
        .seh_pushreg rdi
        .byte 0x41,0x54                                 # push r12
        .seh_pushreg r12
        .byte 0x41,0x55                                 # push r13
        .seh_pushreg r13
        .byte 0x41,0x56                                 # push r14
        .seh_pushreg r14
        .byte 0x41,0x57                                 # push r15
        .seh_pushreg r15
        .byte 0x48,0x83,0xEC,0x70                       # sub rsp, 70h
        .seh_stackalloc 0x70
        .seh_endprologue
        call game_JobQueueConstructAt                   # (queue, workers, slots) -> queue
        add rsp, 0x70
        pop r15
        pop r14
        pop r13
        pop r12
        pop rdi                                         # rbx, rbp and rsi: kept by the C++ body, the
        ret                                             # saves are for unwinding only
        .seh_endproc

# void Kick(JobList* list): publishes the list's end (+18h) into +10h under
# its lock (+58h), then wakes the workers; with the first flag (+38h) clear
# the branch publishes without waking anyone.
        AT 0x4AD2A0
        .globl game_JobKick
        .seh_proc game_JobKick
game_JobKick:
        .byte 0x40,0x53                                 # push rbx
        .seh_pushreg rbx
        .byte 0x48,0x83,0xEC,0x20                       # sub rsp, 20h
        .seh_stackalloc 0x20
        .seh_endprologue
        .byte 0x80,0x79,0x38,0x00                       # cmp byte [rcx+38h], 0  (the first flag)
        .byte 0x48,0x8B,0xD9                            # mov rbx, rcx
        .byte 0x74                                      # je: publish only
        .byte 1f - . - 1
        .byte 0x48,0x8B,0x49,0x58                       # mov rcx, [rcx+58h]  (the list's lock)
        mov rdx, rbx
        mov r8d, 1
        call game_JobKickAt                             # (lock, list, wake)
        add rsp, 0x20
        pop rbx
        ret
1:      mov rcx, [rbx+0x58]
        mov rdx, rbx
        xor r8d, r8d
        call game_JobKickAt
        add rsp, 0x20
        pop rbx
        ret
        .seh_endproc

# void AddJob(JobList* queue, Job* job, bool kick): the job into the slot at
# the queue's end (+18h); a null job adds nothing.
        AT 0x4AD440
        .globl game_JobAdd
        .seh_proc game_JobAdd
game_JobAdd:
        .byte 0x48,0x89,0x5C,0x24,0x08                  # mov [rsp+8], rbx
        .seh_savereg rbx, 0x30
        .byte 0x57                                      # push rdi
        .seh_pushreg rdi
        .byte 0x48,0x83,0xEC,0x20                       # sub rsp, 20h
        .seh_stackalloc 0x20
        .seh_endprologue
        .byte 0x48,0x8B,0xD9                            # mov rbx, rcx
        .byte 0x48,0x85,0xD2                            # test rdx, rdx
        .byte 0x74                                      # je: nothing to add
        .byte 1f - . - 1
        .byte 0x4C,0x8B,0x49,0x18                       # mov r9, [rcx+18h]  (the end)
        .byte 0x48,0x8B,0x01                            # mov rax, [rcx]
        movzx r8d, r8b
        call game_JobAddAt                              # (queue, job, kick, end)
1:      mov rbx, [rsp+0x30]
        add rsp, 0x20
        pop rdi
        ret
        .seh_endproc

# void Wait(JobList* list): runs the list's untaken jobs (from its take index
# at +30h) and waits until the batch is done.
        AT 0x4AD4E0
        .globl game_JobWait
        .seh_proc game_JobWait
game_JobWait:
        .byte 0x48,0x89,0x5C,0x24,0x18                  # mov [rsp+18h], rbx
        .seh_savereg rbx, 0x40
        .byte 0x56                                      # push rsi
        .seh_pushreg rsi
        .byte 0x48,0x83,0xEC,0x20                       # sub rsp, 20h
        .seh_stackalloc 0x20
        .byte 0x48,0x8B,0xD9                            # mov rbx, rcx
        .byte 0x48,0x89,0x6C,0x24,0x30                  # mov [rsp+30h], rbp
        .seh_savereg rbp, 0x30
        .seh_endprologue
        .byte 0x48,0x83,0xC1,0x30                       # add rcx, 30h  (the take index)
        mov rdx, rbx
        call game_JobWaitAt                             # (take index, list)
        mov rbp, [rsp+0x30]
        mov rbx, [rsp+0x40]
        add rsp, 0x20
        pop rsi
        ret
        .seh_endproc

# ---------------------------------------------------------------- sub-mesh entity, slot 12
# bool cSubMeshEntity slot 12(cSubMeshEntity* entity): whether it was drawn once.
        AT 0x4ADEB0
        .globl game_SubMesh_Slot12
game_SubMesh_Slot12:
        xor eax, eax
        cmp dword ptr [rcx+0x1C], 0
        setne al
        ret

# ---------------------------------------------------------------- logic timer
# void cLogicTimer::SetUpdatesPerSec(cLogicTimer* timer, int rate, int divisor):
# the rate, the step, and the pass limit rate / divisor.
        AT 0x555530
        .globl game_LogicTimer_SetUpdatesPerSec
        .seh_proc game_LogicTimer_SetUpdatesPerSec
game_LogicTimer_SetUpdatesPerSec:
        sub rsp, 0x28
        .seh_stackalloc 0x28
        .seh_endprologue
        call game_LogicTimerSetUpdatesPerSecAt          # rcx, edx, r8d as they came in
        add rsp, 0x28
        ret
        .seh_endproc

# bool cLogicTimer::WantUpdate(cLogicTimer* timer, int flag)
        AT 0x555600
        .globl game_WantUpdate
        .seh_proc game_WantUpdate
game_WantUpdate:
        .byte 0x48,0x89,0x5C,0x24,0x08                  # mov [rsp+8], rbx
        .seh_savereg rbx, 0x30
        .byte 0x48,0x89,0x6C,0x24,0x10                  # mov [rsp+10h], rbp
        .seh_savereg rbp, 0x38
        .byte 0x48,0x89,0x74,0x24,0x18                  # mov [rsp+18h], rsi
        .seh_savereg rsi, 0x40
        .byte 0x57                                      # push rdi
        .seh_pushreg rdi
        .byte 0x48,0x83,0xEC,0x20                       # sub rsp, 20h
        .seh_stackalloc 0x20
        .seh_endprologue
        .byte 0x8B,0xF2                                 # mov esi, edx
        .byte 0x48,0x8B,0xD9                            # mov rbx, rcx
        .byte 0xE8                                      # call the timer's clock
        .long game_TimerClock - . - 4
        mov r8, rax                                     # now
        mov rcx, rbx
        mov edx, esi
        mov rbx, [rsp+0x30]
        mov rbp, [rsp+0x38]
        mov rsi, [rsp+0x40]
        add rsp, 0x20
        pop rdi
        jmp game_WantUpdateAt
        .seh_endproc

# ---------------------------------------------------------------- input
# void BeginInputUpdate(cLowLevelInputSDL* input): a call on the focus byte
# (+8), then the input playback's frame for the tick.
        AT 0x5ECAB0
        .globl game_BeginInputUpdate
        .seh_proc game_BeginInputUpdate
game_BeginInputUpdate:
        .byte 0x40,0x53                                 # push rbx
        .seh_pushreg rbx
        .byte 0x48,0x83,0xEC,0x20                       # sub rsp, 20h
        .seh_stackalloc 0x20
        .seh_endprologue
        .byte 0x48,0x8B,0xD9                            # mov rbx, rcx
        .byte 0x48,0x83,0xC1,0x08                       # add rcx, 8
        .byte 0xE8                                      # call the focus poll
        .long game_InputFocusPoll - . - 4
        .byte 0x48,0x8B,0xCB                            # mov rcx, rbx
        .byte 0xE8                                      # call the playback step
        .long game_BeginInputUpdateAt - . - 4
        add rsp, 0x20
        pop rbx
        ret
        .seh_endproc

# ---------------------------------------------------------------- occlusion queries
# bool cOcclusionQueryOGL::FetchResults(query): true at once when the result
# was fetched (+8); else asks GL (through the pointer the rip-relative operand
# reads) whether query +10h's result is available, and fetches it when it is.
        AT 0x623740
        .globl game_OcclusionFetchResults
        .seh_proc game_OcclusionFetchResults
game_OcclusionFetchResults:
        .byte 0x40,0x53                                 # push rbx
        .seh_pushreg rbx
        .byte 0x48,0x83,0xEC,0x20                       # sub rsp, 20h
        .seh_stackalloc 0x20
        .seh_endprologue
        .byte 0x80,0x79,0x08,0x00                       # cmp byte [rcx+8], 0  (fetched)
        .byte 0x48,0x8B,0xD9                            # mov rbx, rcx
        .byte 0x75,0x4A                                 # jne +4Ah: already fetched
        .byte 0x48,0x8B,0x05                            # mov rax, [glGetQueryObjectuiv]
        .long game_glGetQueryObjectuiv - . - 4
        .byte 0x4C,0x8D,0x44,0x24,0x30                  # lea r8, [rsp+30h]  (available)
        .byte 0x8B,0x49,0x10                            # mov ecx, [rcx+10h]  (the query's name)
        .byte 0xBA,0x67,0x88,0x00,0x00                  # mov edx, 8867h  (GL_QUERY_RESULT_AVAILABLE)
        call rax
        mov rcx, rbx
        mov edx, [rsp+0x30]
        call game_OcclusionFetchResultsAt               # (query, available) -> ready
        add rsp, 0x20
        pop rbx
        ret
        .org (0x623740 + 0x59) - 0x1000, 0xCC
        mov al, 1
        add rsp, 0x20
        pop rbx
        ret
        .seh_endproc

# ================================================================ from RVA 0x640000
# Sites past the C++ runtime library's code, which the linker puts before
# them; add them with AT_MID <rva>, in ascending order too.
        .section .fixed_text_mid,"xr"

.macro AT_MID rva
        .org (\rva) - 0x640000, 0xCC
.endm

# ---------------------------------------------------------------- scripts
# int script Execute(ScriptContext* context): marks the context as running
# (+40h) and runs its script, slot 5 of the object at +30h.
        AT_MID 0x64DA60
        .globl game_ScriptExecute
        .seh_proc game_ScriptExecute
game_ScriptExecute:
        .byte 0x40,0x55                                 # push rbp
        .seh_pushreg rbp
        .byte 0x56                                      # push rsi
        .seh_pushreg rsi
        .byte 0x41,0x56                                 # push r14
        .seh_pushreg r14
        .byte 0x48,0x8B,0xEC                            # mov rbp, rsp
        .seh_setframe rbp, 0
        .byte 0x48,0x83,0xEC,0x70                       # sub rsp, 70h
        .seh_stackalloc 0x70
        .seh_endprologue
        .byte 0xC6,0x41,0x40,0x01                       # mov byte [rcx+40h], 1
        .byte 0x48,0x8B,0xF1                            # mov rsi, rcx  (the context)
        .byte 0x48,0x8B,0x49,0x30                       # mov rcx, [rcx+30h]  (its script)
        .byte 0x48,0x8B,0x01                            # mov rax, [rcx]
        .byte 0xFF,0x50,0x28                            # call [rax+28h]  (slot 5: runs it)
        mov rcx, rsi
        mov edx, eax
        call game_ScriptExecuteAt                       # the context and the script's result
        add rsp, 0x70
        pop r14
        pop rsi
        pop rbp
        ret
        .seh_endproc

# ================================================================ from RVA 0x700000
# Sites past the C++ code, which the linker puts between the two parts; add
# them with AT_HIGH <rva>, in ascending order too.
        .section .fixed_text_high,"xr"

.macro AT_HIGH rva
        .org (\rva) - 0x700000, 0xCC
.endm

# ---------------------------------------------------------------- physics callbacks
# The callbacks the game gives Newton for every body and for its material pair.
# Newton calls them on its own threads, with the thread index last.

# void TransformCallback(const NewtonBody* body, const float* matrix, int threadIndex):
# asks Newton for the body's user data (the call through the pointer at the
# end of the build's bytes), then moves the game's object to the matrix.
        AT_HIGH 0x739D90
        .globl game_TransformCallback
        .seh_proc game_TransformCallback
game_TransformCallback:
        .byte 0x40,0x53                                 # push rbx
        .seh_pushreg rbx
        .byte 0x48,0x83,0xEC,0x20                       # sub rsp, 20h
        .seh_stackalloc 0x20
        .seh_endprologue
        .byte 0x48,0x8B,0xDA                            # mov rbx, rdx  (the matrix)
        .byte 0xFF,0x15                                 # call [NewtonBodyGetUserData]  (rcx: the body)
        .long game_newton_body_get_user_data - . - 4
        mov rcx, rax                                    # the game's object
        mov rdx, rbx
        call game_TransformCallbackAt
        add rsp, 0x20
        pop rbx
        ret
        .seh_endproc

# void ForceAndTorqueCallback(const NewtonBody* body, float timestep, int threadIndex).
        AT_HIGH 0x739FE0
        .globl game_ForceAndTorqueCallback
        .seh_proc game_ForceAndTorqueCallback
game_ForceAndTorqueCallback:
        .byte 0x40,0x55                                 # push rbp
        .seh_pushreg rbp
        .byte 0x56                                      # push rsi
        .seh_pushreg rsi
        .byte 0x41,0x56                                 # push r14
        .seh_pushreg r14
        .byte 0x48,0x8D,0x6C,0x24,0xB9                  # lea rbp, [rsp-47h]
        .byte 0x48,0x81,0xEC,0xA0,0x00,0x00,0x00        # sub rsp, 0A0h
        .seh_stackalloc 0xA0
        .seh_endprologue
        call game_ForceAndTorqueCallbackAt              # rcx, xmm1, r8 as they came in
        add rsp, 0xA0
        pop r14
        pop rsi
        pop rbp
        ret
        .seh_endproc

# void ContactProcessCallback(const NewtonJoint* contact, float timestep, int threadIndex).
        AT_HIGH 0x73AAA0
        .globl game_ContactProcessCallback
        .seh_proc game_ContactProcessCallback
game_ContactProcessCallback:
        .byte 0x48,0x8B,0xC4                            # mov rax, rsp
        .byte 0x48,0x89,0x48,0x08                       # mov [rax+8], rcx
        .byte 0x55                                      # push rbp
        .seh_pushreg rbp
        .byte 0x53                                      # push rbx
        .seh_pushreg rbx
        .byte 0x56                                      # push rsi
        .seh_pushreg rsi
        .byte 0x57                                      # push rdi
        .seh_pushreg rdi
        .byte 0x41,0x55                                 # push r13
        .seh_pushreg r13
        .byte 0x41,0x56                                 # push r14
        .seh_pushreg r14
        .byte 0x41,0x57                                 # push r15
        .seh_pushreg r15
        .byte 0x48,0x8D,0x68,0xA1                       # lea rbp, [rax-5Fh]
        .byte 0x48,0x81,0xEC,0xE0,0x00,0x00,0x00        # sub rsp, 0E0h
        .seh_stackalloc 0xE0
        .seh_endprologue
        call game_ContactProcessCallbackAt              # rcx, xmm1, r8 as they came in
        add rsp, 0xE0
        pop r15
        pop r14
        pop r13
        pop rdi
        pop rsi
        pop rbx
        pop rbp
        ret
        .seh_endproc

# int AabbOverlapCallback(const NewtonMaterial* material, const NewtonBody* body0,
# const NewtonBody* body1, int threadIndex): whether the pair makes contacts.
        AT_HIGH 0x73AFA0
        .globl game_AabbOverlapCallback
        .seh_proc game_AabbOverlapCallback
game_AabbOverlapCallback:
        .byte 0x48,0x89,0x5C,0x24,0x08                  # mov [rsp+8], rbx
        .seh_savereg rbx, 0x50
        .byte 0x48,0x89,0x74,0x24,0x10                  # mov [rsp+10h], rsi
        .seh_savereg rsi, 0x58
        .byte 0x48,0x89,0x7C,0x24,0x18                  # mov [rsp+18h], rdi
        .seh_savereg rdi, 0x60
        .byte 0x41,0x56                                 # push r14
        .seh_pushreg r14
        .byte 0x48,0x83,0xEC,0x40                       # sub rsp, 40h
        .seh_stackalloc 0x40
        .seh_endprologue
        call game_AabbOverlapCallbackAt                 # rcx, rdx, r8, r9 as they came in
        add rsp, 0x40
        pop r14
        mov rbx, [rsp+0x08]
        mov rsi, [rsp+0x10]
        mov rdi, [rsp+0x18]
        ret
        .seh_endproc

# ---------------------------------------------------------------- character body
# void cCharacterBodyNewton vertical step(cCharacterBodyNewton* body, float step,
# two more arguments): moves the body up or down and counts its on-ground grace.
        AT_HIGH 0x73B310
        .globl game_CharacterBody_VerticalStep
        .seh_proc game_CharacterBody_VerticalStep
game_CharacterBody_VerticalStep:
        .byte 0x48,0x8B,0xC4                            # mov rax, rsp
        .byte 0x48,0x89,0x58,0x10                       # mov [rax+10h], rbx
        .seh_savereg rbx, 0x178
        .byte 0x48,0x89,0x78,0x18                       # mov [rax+18h], rdi
        .seh_savereg rdi, 0x180
        .byte 0x4C,0x89,0x70,0x20                       # mov [rax+20h], r14
        .seh_savereg r14, 0x188
        .byte 0x55                                      # push rbp
        .seh_pushreg rbp
        .byte 0x48,0x8D,0x68,0x98                       # lea rbp, [rax-68h]
        .byte 0x48,0x81,0xEC,0x60,0x01,0x00,0x00        # sub rsp, 160h
        .seh_stackalloc 0x160
        .seh_endprologue
        call game_CharacterBodyVerticalStepAt           # rcx, xmm1, r8, r9 as they came in
        add rsp, 0x160
        pop rbp
        mov rbx, [rsp+0x10]
        mov rdi, [rsp+0x18]
        mov r14, [rsp+0x20]
        ret
        .seh_endproc

# ---------------------------------------------------------------- AngelScript
# AngelScript's read/write lock: the shared side is a semaphore (+28h) of as
# many readers as may hold it, taken and given back through the imports.
# int AcquireShared(asCThreadReadWriteLock* lock)
        AT_HIGH 0x759200
        .globl game_AsAcquireShared
game_AsAcquireShared:
        .byte 0x48,0x8B,0x49,0x28                       # mov rcx, [rcx+28h]  (the semaphore)
        .byte 0x45,0x33,0xC0                            # xor r8d, r8d  (not alertable)
        .byte 0x83,0xCA,0xFF                            # or edx, -1  (INFINITE)
        .byte 0x48,0xFF,0x25                            # jmp [WaitForSingleObjectEx]
        .long __imp_WaitForSingleObjectEx - . - 4

# int ReleaseShared(asCThreadReadWriteLock* lock)
        AT_HIGH 0x759220
        .globl game_AsReleaseShared
game_AsReleaseShared:
        .byte 0x48,0x8B,0x49,0x28                       # mov rcx, [rcx+28h]  (the semaphore)
        .byte 0x45,0x33,0xC0                            # xor r8d, r8d  (no previous count)
        .byte 0x41,0x8D,0x50,0x01                       # lea edx, [r8+1]  (one)
        .byte 0x48,0xFF,0x25                            # jmp [ReleaseSemaphore]
        .long __imp_ReleaseSemaphore - . - 4
