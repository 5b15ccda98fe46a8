# The game's run-time type information and vtables (.rdata starts at RVA 0x800000).
# Objects built in C++ point at these vtables (game_vtable_<label>).
#
# Add a class with one line: CLASS (no base) or DERIVED (one base); classes
# with several bases or special slots are spelled out below.

        .section .fixed_rdata,"dr"
#include "standin/image/rtti_macros.inc"

        .balign 8
game_type_info_vftable:                 # what type descriptors point at, like type_info's vtable
        .quad 0, 0

# ------------------------------------------------- engine state classes
        CLASS cInput,           ".?AVcInput@hpl@@", 16
        CLASS iLowLevelInput,   ".?AViLowLevelInput@hpl@@", 20
        DERIVED cLowLevelInputSDL, ".?AVcLowLevelInputSDL@hpl@@", 20, iLowLevelInput
        CLASS cLuxDebugHandler, ".?AVcLuxDebugHandler@@", 24
        CLASS cLuxSaveHandler,  ".?AVcLuxSaveHandler@@", 24
        CLASS cScene,           ".?AVcScene@hpl@@", 12
        CLASS cViewport,        ".?AVcViewport@hpl@@", 10
        CLASS cCamera,          ".?AVcCamera@hpl@@", 14

# ------------------------------------------------- template class
        CLASS cContainerVec_cMeshEntity, ".?AV?$cContainerVec@VcMeshEntity@hpl@@@hpl@@", 8

# ------------------------------------------------- several bases
# hpl::cMeshEntity : hpl::iEntity3D (offset 0), hpl::iRenderable (offset 0x40)
        CLASS iEntity3D,        ".?AViEntity3D@hpl@@", 16
        CLASS iRenderable,      ".?AViRenderable@hpl@@", 12
        TYPE cMeshEntity, ".?AVcMeshEntity@hpl@@"
        BASE cMeshEntity, cMeshEntity, 2
        BASE cMeshEntity_iEntity3D, iEntity3D
        BASE cMeshEntity_iRenderable, iRenderable, 0, 0x40
        HIERARCHY cMeshEntity, 1, cMeshEntity, cMeshEntity_iEntity3D, cMeshEntity_iRenderable
        LOCATOR cMeshEntity, cMeshEntity
        LOCATOR cMeshEntity_iRenderable, cMeshEntity, 0x40
        VTABLE cMeshEntity
        .quad game_virtual_destructor
        SLOTS 19
        VTABLE_END
        VTABLE cMeshEntity_iRenderable
        .quad game_virtual_destructor_adjust_0x40
        SLOTS 11
        VTABLE_END

# ------------------------------------------------- graphics
# Slot 5 sets the clear colour (GL state of the game's context), slot 10 asks
# the largest texture size (a query any context sharing the game's may make),
# slot 20 uploads a texture, slot 61 presents the frame, slot 62 does the
# PostRender GL work.
        CLASS iLowLevelGraphics, ".?AViLowLevelGraphics@hpl@@", 64
        TYPE cLowLevelGraphicsSDL, ".?AVcLowLevelGraphicsSDL@hpl@@"
        BASE cLowLevelGraphicsSDL, cLowLevelGraphicsSDL, 1
        BASE cLowLevelGraphicsSDL_iLowLevelGraphics, iLowLevelGraphics
        HIERARCHY cLowLevelGraphicsSDL, 0, cLowLevelGraphicsSDL, cLowLevelGraphicsSDL_iLowLevelGraphics
        LOCATOR cLowLevelGraphicsSDL, cLowLevelGraphicsSDL
        VTABLE cLowLevelGraphicsSDL
        .quad game_virtual_destructor
        SLOTS 4
        .quad game_Graphics_SetClearColor
        SLOTS 4
        .quad game_Graphics_GetMaxTextureSize
        SLOTS 9
        .quad game_Graphics_UploadTexture
        SLOTS 40
        .quad game_Graphics_SwapBuffers
        .quad game_Graphics_FlushRendering
        SLOTS 3
        VTABLE_END
