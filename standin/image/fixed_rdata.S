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
# hpl::cLowLevelInputSDL: slot 12 stops the input recording.
        TYPE cLowLevelInputSDL, ".?AVcLowLevelInputSDL@hpl@@"
        BASE cLowLevelInputSDL, cLowLevelInputSDL, 1
        BASE cLowLevelInputSDL_iLowLevelInput, iLowLevelInput
        HIERARCHY cLowLevelInputSDL, 0, cLowLevelInputSDL, cLowLevelInputSDL_iLowLevelInput
        LOCATOR cLowLevelInputSDL, cLowLevelInputSDL
        VTABLE cLowLevelInputSDL
        .quad game_virtual_destructor
        SLOTS 11
        .quad game_LowLevelInput_StopRecording
        SLOTS 7
        VTABLE_END
        CLASS cLuxDebugHandler, ".?AVcLuxDebugHandler@@", 24
        CLASS cLuxSaveHandler,  ".?AVcLuxSaveHandler@@", 24
        CLASS cLuxLoadScreenHandler, ".?AVcLuxLoadScreenHandler@@", 8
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
        .quad game_cMeshEntity_destructor
        SLOTS 19
        VTABLE_END
        VTABLE cMeshEntity_iRenderable
        .quad game_cMeshEntity_destructor_adjust_0x40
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

# ------------------------------------------------- renderables and GPU resources
# Slot 0 of each is a deleting destructor (lifetime_destructors.S), except
# cBeam's, which only tears down.
        DERIVED cBillboard,     ".?AVcBillboard@hpl@@", 12, iRenderable, game_cBillboard_destructor
        DERIVED cBeam,          ".?AVcBeam@hpl@@", 12, iRenderable, game_cBeam_destructor
        CLASS cMesh,            ".?AVcMesh@hpl@@", 8, game_cMesh_destructor
        CLASS cMaterial,        ".?AVcMaterial@hpl@@", 10, game_cMaterial_destructor
        CLASS iTexture,         ".?AViTexture@hpl@@", 16
        DERIVED cSDLTexture,    ".?AVcSDLTexture@hpl@@", 16, iTexture, game_cSDLTexture_destructor
        CLASS iGpuShader,       ".?AViGpuShader@hpl@@", 8, game_iGpuShader_destructor
        CLASS iVertexBuffer,    ".?AViVertexBuffer@hpl@@", 10, game_iVertexBuffer_destructor
        CLASS cFrameSubImage,   ".?AVcFrameSubImage@hpl@@", 6, game_cFrameSubImage_destructor
        CLASS iFontData,        ".?AViFontData@hpl@@", 6, game_iFontData_destructor
        CLASS iVideoStream,     ".?AViVideoStream@hpl@@", 8, game_iVideoStream_destructor

# ------------------------------------------------- renderable containers
# cRenderableContainer_Manager : iRenderableContainer (0), iRenderableObjectSet
# (8), iEntityCallback (16). Primary: 3 add, 4 remove, 19 rebuild, 20 update
# (culling, RVA 0x3D1170); at 8: 1 add, 2 remove; at 16: 1 moved object (RVA 0x3D0860).
        CLASS iRenderableContainer, ".?AViRenderableContainer@hpl@@", 20
        CLASS iRenderableObjectSet, ".?AViRenderableObjectSet@hpl@@", 4
        CLASS iEntityCallback,  ".?AViEntityCallback@hpl@@", 3
        TYPE cRenderableContainer_Manager, ".?AVcRenderableContainer_Manager@hpl@@"
        BASE cRenderableContainer_Manager, cRenderableContainer_Manager, 3
        BASE cRenderableContainer_Manager_iRenderableContainer, iRenderableContainer
        BASE cRenderableContainer_Manager_iRenderableObjectSet, iRenderableObjectSet, 0, 8
        BASE cRenderableContainer_Manager_iEntityCallback, iEntityCallback, 0, 16
        HIERARCHY cRenderableContainer_Manager, 1, cRenderableContainer_Manager, cRenderableContainer_Manager_iRenderableContainer, cRenderableContainer_Manager_iRenderableObjectSet, cRenderableContainer_Manager_iEntityCallback
        LOCATOR cRenderableContainer_Manager, cRenderableContainer_Manager
        LOCATOR cRenderableContainer_Manager_8, cRenderableContainer_Manager, 8
        LOCATOR cRenderableContainer_Manager_16, cRenderableContainer_Manager, 16
        VTABLE cRenderableContainer_Manager
        .quad game_virtual_destructor
        SLOTS 2
        .quad game_ContainerManager_Add
        .quad game_ContainerManager_Remove
        SLOTS 14
        .quad game_ContainerManager_Rebuild
        .quad game_ContainerManager_Update
        SLOTS 3
        VTABLE_END
        VTABLE cRenderableContainer_Manager_8
        .quad game_virtual_destructor_adjust_0x08
        .quad game_ContainerManager_AddObject
        .quad game_ContainerManager_RemoveObject
        SLOTS 1
        VTABLE_END
        VTABLE cRenderableContainer_Manager_16
        .quad game_virtual_destructor_adjust_0x10
        .quad game_ContainerManager_MovedObject
        SLOTS 1
        VTABLE_END

# cRenderableContainer_HashTree : iRenderableContainer (0), iRenderableObjectSet
# (8). Primary: 3 add, 4 remove, 17 query (objects near a point), 19 rebuild;
# at 8: 1 add, 2 remove.
        TYPE cRenderableContainer_HashTree, ".?AVcRenderableContainer_HashTree@hpl@@"
        BASE cRenderableContainer_HashTree, cRenderableContainer_HashTree, 2
        BASE cRenderableContainer_HashTree_iRenderableContainer, iRenderableContainer
        BASE cRenderableContainer_HashTree_iRenderableObjectSet, iRenderableObjectSet, 0, 8
        HIERARCHY cRenderableContainer_HashTree, 1, cRenderableContainer_HashTree, cRenderableContainer_HashTree_iRenderableContainer, cRenderableContainer_HashTree_iRenderableObjectSet
        LOCATOR cRenderableContainer_HashTree, cRenderableContainer_HashTree
        LOCATOR cRenderableContainer_HashTree_8, cRenderableContainer_HashTree, 8
        VTABLE cRenderableContainer_HashTree
        .quad game_virtual_destructor
        SLOTS 2
        .quad game_HashTree_Add
        .quad game_HashTree_Remove
        SLOTS 12
        .quad game_HashTree_Query
        SLOTS 1
        .quad game_HashTree_Rebuild
        VTABLE_END
        VTABLE cRenderableContainer_HashTree_8
        .quad game_virtual_destructor_adjust_0x08
        .quad game_HashTree_AddObject
        .quad game_HashTree_RemoveObject
        SLOTS 1
        VTABLE_END

# ------------------------------------------------- effects and GUI
# cLuxDebugRenderCallback: 1 PostSolid, 2 PostTranslucent, 5 SetupObject
# (effect_code.S). iLuxEffect: slot 33 draws an effect object's step.
# hpl::cGui: slot 1 the post-swap handler, which clears the draw queue.
        CLASS_HEAD cLuxDebugRenderCallback, ".?AVcLuxDebugRenderCallback@@"
        .quad game_virtual_destructor
        .quad game_cLuxDebugRenderCallback_PostSolid
        .quad game_cLuxDebugRenderCallback_PostTranslucent
        SLOTS 2
        .quad game_cLuxDebugRenderCallback_SetupObject
        SLOTS 2
        VTABLE_END
        CLASS_HEAD iLuxEffect, ".?AViLuxEffect@@"
        .quad game_virtual_destructor
        SLOTS 32
        .quad game_LuxEffect_RenderStep
        SLOTS 2
        VTABLE_END
        CLASS_HEAD cGui, ".?AVcGui@hpl@@"
        .quad game_virtual_destructor
        .quad game_cGui_PostSwap
        SLOTS 2
        VTABLE_END

# ------------------------------------------------- watched objects
# hpl::cFogArea has fields a frame reads; hpl::cFogAreaBox derives from it;
# hpl::cParticleEmitter_UserData carries a particle array. Slot 1 of each is
# its draw step (watched_objects.cpp), run inside RenderAll.
        CLASS_HEAD cFogArea, ".?AVcFogArea@hpl@@"
        .quad game_virtual_destructor
        .quad game_FogArea_Draw
        SLOTS 8
        VTABLE_END
        TYPE cFogAreaBox, ".?AVcFogAreaBox@hpl@@"
        BASE cFogAreaBox, cFogAreaBox, 1
        BASE cFogAreaBox_cFogArea, cFogArea
        HIERARCHY cFogAreaBox, 0, cFogAreaBox, cFogAreaBox_cFogArea
        LOCATOR cFogAreaBox, cFogAreaBox
        VTABLE cFogAreaBox
        .quad game_virtual_destructor
        .quad game_FogAreaBox_Draw
        SLOTS 10
        VTABLE_END
        CLASS_HEAD cParticleEmitter_UserData, ".?AVcParticleEmitter_UserData@hpl@@"
        .quad game_virtual_destructor
        .quad game_ParticleEmitter_Draw
        SLOTS 6
        VTABLE_END

# ------------------------------------------------- character bodies
# hpl::cCharacterBodyNewton, and the callbacks a body calls (slot 2: it landed).
# The player's callback vtable lies where the supported build has it, RVA
# 0x8231F0 (its locator pointer just before), slot 2 (RVA 0x823200) holding
# cLuxPlayer_CharBodyCallback::OnHitGround at RVA 0x2589E0. The .org below
# only moves forward: keep the fixed vtables in ascending order, last.
        CLASS cCharacterBodyNewton, ".?AVcCharacterBodyNewton@hpl@@", 16
        CLASS iCharacterBodyCallback, ".?AViCharacterBodyCallback@hpl@@", 4
        TYPE cLuxPlayer_CharBodyCallback, ".?AVcLuxPlayer_CharBodyCallback@@"
        BASE cLuxPlayer_CharBodyCallback, cLuxPlayer_CharBodyCallback, 1
        BASE cLuxPlayer_CharBodyCallback_iCharacterBodyCallback, iCharacterBodyCallback
        HIERARCHY cLuxPlayer_CharBodyCallback, 0, cLuxPlayer_CharBodyCallback, cLuxPlayer_CharBodyCallback_iCharacterBodyCallback
        LOCATOR cLuxPlayer_CharBodyCallback, cLuxPlayer_CharBodyCallback
        .org 0x8231E8 - 0x800000, 0
        VTABLE cLuxPlayer_CharBodyCallback
        .quad game_virtual_destructor
        .quad game_virtual_default
        .quad game_PlayerOnHitGround
        .quad game_virtual_default
        VTABLE_END

# ------------------------------------------------- sub-mesh entities
# hpl::cSubMeshEntity's vtable lies where the supported build has it, RVA
# 0x84A3A0 (13 slots; 9: GetModelMatrix at RVA 0x4460A0, 12: RVA 0x4ADEB0).
# Another sub-mesh class (hpl::cSubMeshBillboard here) shares GetModelMatrix
# but not the vtable.
        CLASS_HEAD cSubMeshBillboard, ".?AVcSubMeshBillboard@hpl@@"
        .quad game_virtual_destructor
        SLOTS 8
        .quad game_SubMesh_GetModelMatrix
        SLOTS 3
        VTABLE_END
        TYPE cSubMeshEntity, ".?AVcSubMeshEntity@hpl@@"
        BASE cSubMeshEntity, cSubMeshEntity
        HIERARCHY cSubMeshEntity, 0, cSubMeshEntity
        LOCATOR cSubMeshEntity, cSubMeshEntity
        .org 0x84A398 - 0x800000, 0
        VTABLE cSubMeshEntity
        .quad game_virtual_destructor
        SLOTS 8
        .quad game_SubMesh_GetModelMatrix
        SLOTS 2
        .quad game_SubMesh_Slot12
        VTABLE_END
