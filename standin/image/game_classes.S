# More of the game's classes: engine subsystems, the game's entities, templates
# and the runtime's own classes (std::, type_info, Concurrency::), as a census
# of the image's vtables meets them. Linked after fixed_rdata.S into the same
# section, so they follow its classes in .rdata.
#
# Slots hold game_virtual_default (or the destructor at 0); the slots the game
# calls (engine/virtual_calls.cpp) hold functions of their own that count the
# calls that reach them.

        .section .fixed_rdata,"dr"
#include "standin/image/rtti_macros.inc"

        .balign 8
game_type_info_vftable:                 # what this file's type descriptors point at
        .quad 0, 0

# CLASS_WITH id, "mangled name", slots, index, function: a class with no base
# whose slot `index` (at least 1) holds `function`.
.macro CLASS_WITH id, name, slots, index, function
        CLASS_HEAD \id, "\name"
        SLOTS_WITH \slots, \index, \function
.endm

# DERIVED_WITH id, "mangled name", slots, base, index, function: the same with one base.
.macro DERIVED_WITH id, name, slots, base, index, function
        TYPE \id, "\name"
        BASE \id, \id, 1
        BASE \id\()_\base, \base
        HIERARCHY \id, 0, \id, \id\()_\base
        LOCATOR \id, \id
        VTABLE \id
        SLOTS_WITH \slots, \index, \function
.endm

.macro SLOTS_WITH slots, index, function
        .quad game_virtual_destructor
        SLOTS (\index - 1)
        .quad \function
        SLOTS (\slots - \index - 1)
        VTABLE_END
.endm

# ------------------------------------------------- engine subsystems
        CLASS iLowLevelSystem,  ".?AViLowLevelSystem@hpl@@", 18
        DERIVED_WITH cLowLevelSystemSDL, ".?AVcLowLevelSystemSDL@hpl@@", 18, iLowLevelSystem, 7, game_VirtualCall_Outside
        CLASS_WITH cResources,  ".?AVcResources@hpl@@", 24, 9, game_VirtualCall_Engine
        CLASS iLowLevelSound,   ".?AViLowLevelSound@hpl@@", 40
        DERIVED cLowLevelSoundOpenAL, ".?AVcLowLevelSoundOpenAL@hpl@@", 40, iLowLevelSound
        CLASS_WITH cSoundHandler, ".?AVcSoundHandler@hpl@@", 16, 3, game_VirtualCall_Variable
        CLASS cMusicHandler,    ".?AVcMusicHandler@hpl@@", 10
        CLASS_WITH cWorld,      ".?AVcWorld@hpl@@", 40, 14, game_VirtualCall_WorkerRender
        CLASS_WITH cAINodeContainer, ".?AVcAINodeContainer@hpl@@", 10, 8, game_VirtualCall_WorkerTick

# ------------------------------------------------- rendering
        CLASS iRenderer,        ".?AViRenderer@hpl@@", 34
        DERIVED_WITH cRendererDeferred, ".?AVcRendererDeferred@hpl@@", 36, iRenderer, 30, game_VirtualCall_Render
        DERIVED cRendererWireFrame, ".?AVcRendererWireFrame@hpl@@", 34, iRenderer
        CLASS iPostEffect,      ".?AViPostEffect@hpl@@", 8
        DERIVED cPostEffect_Bloom, ".?AVcPostEffect_Bloom@hpl@@", 8, iPostEffect
        DERIVED cPostEffect_ImageTrail, ".?AVcPostEffect_ImageTrail@hpl@@", 9, iPostEffect
        CLASS_WITH cPostEffectComposite, ".?AVcPostEffectComposite@hpl@@", 12, 4, game_VirtualCall_Callback
        CLASS iFrameBuffer,     ".?AViFrameBuffer@hpl@@", 12
        DERIVED_WITH cFrameBufferGL, ".?AVcFrameBufferGL@hpl@@", 12, iFrameBuffer, 2, game_VirtualCall_Present
        CLASS iLight,           ".?AViLight@hpl@@", 30
        DERIVED cLightPoint,    ".?AVcLightPoint@hpl@@", 30, iLight
        DERIVED cLightSpot,     ".?AVcLightSpot@hpl@@", 33, iLight

# ------------------------------------------------- physics and GUI
        CLASS iPhysicsWorld,    ".?AViPhysicsWorld@hpl@@", 80
        DERIVED cPhysicsWorldNewton, ".?AVcPhysicsWorldNewton@hpl@@", 80, iPhysicsWorld
        CLASS iPhysicsBody,     ".?AViPhysicsBody@hpl@@", 64
        DERIVED cPhysicsBodyNewton, ".?AVcPhysicsBodyNewton@hpl@@", 64, iPhysicsBody
        CLASS iWidget,          ".?AViWidget@hpl@@", 28
        DERIVED cWidgetButton,  ".?AVcWidgetButton@hpl@@", 28, iWidget
        DERIVED cWidgetWindow,  ".?AVcWidgetWindow@hpl@@", 30, iWidget

# ------------------------------------------------- engine templates
        CLASS cMemoryPool_cParticle, ".?AV?$cMemoryPool@VcParticle@hpl@@@hpl@@", 6
        CLASS iContainerIterator_iLight, ".?AV?$iContainerIterator@PEAViLight@hpl@@@hpl@@", 5
# A template of the engine's whose arguments are std:: types.
        CLASS cSTLIterator_cLuxMap, ".?AV?$cSTLIterator@PEAVcLuxMap@@V?$vector@PEAVcLuxMap@@V?$allocator@PEAVcLuxMap@@@std@@@std@@@hpl@@", 5

# ------------------------------------------------- the game
        CLASS_WITH cLuxMapHandler, ".?AVcLuxMapHandler@@", 30, 11, game_VirtualCall_Tick
        CLASS_WITH cLuxEffectHandler, ".?AVcLuxEffectHandler@@", 20, 6, game_VirtualCall_Draw
        CLASS iLuxUpdateable,   ".?AViLuxUpdateable@@", 30
        DERIVED cLuxInventory,  ".?AVcLuxInventory@@", 30, iLuxUpdateable
        DERIVED cLuxJournal,    ".?AVcLuxJournal@@", 31, iLuxUpdateable
        CLASS cLuxHelpFuncs,    ".?AVcLuxHelpFuncs@@", 4
        CLASS cLuxMap,          ".?AVcLuxMap@@", 26

# The game's entities: iLuxEntity (50 slots) and iLuxProp : iLuxEntity (56);
# cLuxProp_Lamp : iLuxProp (offset 0, 60 slots), iLuxCollideCallbackContainer
# (offset 0x58, 48 slots). The lamp's slots 21, 32 and 46 count their calls
# through both of its vtables.
        CLASS iLuxEntity,       ".?AViLuxEntity@@", 50
        DERIVED iLuxProp,       ".?AViLuxProp@@", 56, iLuxEntity
        CLASS iLuxCollideCallbackContainer, ".?AViLuxCollideCallbackContainer@@", 48
        TYPE cLuxProp_Lamp, ".?AVcLuxProp_Lamp@@"
        BASE cLuxProp_Lamp, cLuxProp_Lamp, 3
        BASE cLuxProp_Lamp_iLuxProp, iLuxProp, 1
        BASE cLuxProp_Lamp_iLuxEntity, iLuxEntity
        BASE cLuxProp_Lamp_iLuxCollideCallbackContainer, iLuxCollideCallbackContainer, 0, 0x58
        HIERARCHY cLuxProp_Lamp, 1, cLuxProp_Lamp, cLuxProp_Lamp_iLuxProp, cLuxProp_Lamp_iLuxEntity, cLuxProp_Lamp_iLuxCollideCallbackContainer
        LOCATOR cLuxProp_Lamp, cLuxProp_Lamp
        LOCATOR cLuxProp_Lamp_58, cLuxProp_Lamp, 0x58
        VTABLE cLuxProp_Lamp
        .quad game_virtual_destructor
        SLOTS 20
        .quad game_VirtualCall_Lamp21
        SLOTS 10
        .quad game_VirtualCall_Lamp32
        SLOTS 13
        .quad game_VirtualCall_Lamp46
        SLOTS 13
        VTABLE_END
        VTABLE cLuxProp_Lamp_58
        .quad game_virtual_destructor
        SLOTS 20
        .quad game_VirtualCall_LampCollide21
        SLOTS 10
        .quad game_VirtualCall_LampCollide32
        SLOTS 13
        .quad game_VirtualCall_LampCollide46
        SLOTS 1
        VTABLE_END

# ------------------------------------------------- the runtime's classes
# Names a census leaves alone by default: std:: classes, templates of std::
# (stored as "?$...@std@@"), type_info and Concurrency::. stdio_filebuf only
# starts like them.
        CLASS type_info,        ".?AVtype_info@@", 2
        CLASS std_exception,    ".?AVexception@std@@", 3
        DERIVED std_bad_alloc,  ".?AVbad_alloc@std@@", 3, std_exception
        DERIVED std_runtime_error, ".?AVruntime_error@std@@", 3, std_exception
        CLASS std_Ref_count_obj2_cLuxMap, ".?AV?$_Ref_count_obj2@VcLuxMap@@@std@@", 4
        CLASS Concurrency_invalid_operation, ".?AVinvalid_operation@Concurrency@@", 3
        CLASS Concurrency_scheduler_resource_allocation_error, ".?AVscheduler_resource_allocation_error@Concurrency@@", 3
        CLASS stdio_filebuf,    ".?AVstdio_filebuf@@", 7
