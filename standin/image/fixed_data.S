# The game's globals at the addresses they have in the supported build (.data
# starts at RVA 0x950000). Entries must stay in ascending address order.

        .section .fixed_data,"dw"

.macro AT rva
        .org (\rva) - 0x950000, 0
.endm

        AT 0x95B4B8
        .globl game_game_object
game_game_object:               # the game's top-level object (its first field: the engine)
        .quad 0

        AT 0x95B5F0
        .globl game_update_log
game_update_log:                # non-zero: the engine logs each logic update
        .byte 0

        AT 0x95B5F8
        .globl game_profiler_object
game_profiler_object:           # the engine's own profiler; null unless it runs
        .quad 0

        AT 0x95C240
        .globl game_render_frame_counter
game_render_frame_counter:      # the render frame RenderAll draws; starts close to the wrap
        .long 0xFFFFFFD8

        AT 0x96F888
        .globl game_engine
game_engine:                    # cEngine
        .quad 0

        AT 0x96F890
        .globl game_scene
game_scene:                     # the current hpl::cScene
        .quad 0

        AT 0x96F8A0
        .globl game_pass_counter
game_pass_counter:              # WantUpdate calls made so far in the engine-loop pass
        .long 0
        .long 0

# Not at an address of the supported build: RenderAll's own counter, which its
# prologue increments (a rip-relative operand like the others).
        .balign 4
        .globl game_render_all_calls
game_render_all_calls:          # RenderAll calls so far
        .long 0
