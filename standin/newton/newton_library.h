#pragma once
// The game's binding of Newton.dll: loaded from beside the game before the
// plugins, every export looked up by name and called through these pointers
// (so a hook on an export's code sees the game's calls). An export the DLL
// lacks stays null; the game skips what needs it.
#include <windows.h>

#include <string>

#include "standin/newton/newton_api.h"

namespace standin {

struct NewtonLibrary {
  HMODULE module = nullptr;
  // Hooked by the probe.
  standin_newton::UpdateFn update = nullptr;
  standin_newton::CollisionCollideFn collisionCollide = nullptr;
  standin_newton::CollisionPointDistanceFn collisionPointDistance = nullptr;
  standin_newton::CollisionRayCastFn collisionRayCast = nullptr;
  standin_newton::WorldRayCastFn worldRayCast = nullptr;
  standin_newton::WorldForEachBodyInAABBDoFn worldForEachBodyInAABBDo = nullptr;
  standin_newton::BodyVectorFn bodySetMatrix = nullptr;
  standin_newton::BodyVectorFn bodySetVelocity = nullptr;
  standin_newton::BodyVectorFn bodySetOmega = nullptr;
  standin_newton::BodyStateFn bodySetFreezeState = nullptr;
  standin_newton::BodyStateFn bodySetAutoSleep = nullptr;
  standin_newton::BodyVectorFn bodyAddForce = nullptr;
  standin_newton::BodyVectorFn bodySetForce = nullptr;
  standin_newton::BodyVectorFn bodyAddTorque = nullptr;
  standin_newton::BodyAddImpulseFn bodyAddImpulse = nullptr;  // optional
  standin_newton::CreateBodyFn createBody = nullptr;
  standin_newton::DestroyBodyFn destroyBody = nullptr;
  standin_newton::WorldSetIntFn setThreadsCount = nullptr;
  standin_newton::WorldSetIntFn setSolverModel = nullptr;
  standin_newton::WorldSetIntFn setFrictionModel = nullptr;
  standin_newton::WorldSetIntFn setPlatformArchitecture = nullptr;
  // Read-only.
  standin_newton::WorldGetVersionFn worldGetVersion = nullptr;
  standin_newton::WorldGetIntFn getThreadsCount = nullptr;
  standin_newton::WorldGetIntFn worldGetConstraintCount = nullptr;
  standin_newton::BodyGetIntFn bodyGetFreezeState = nullptr;
  standin_newton::BodyGetIntFn bodyGetSleepState = nullptr;
  standin_newton::BodyGetIntFn bodyGetAutoSleep = nullptr;
  // The rest the game uses.
  standin_newton::CreateFn create = nullptr;
  standin_newton::DestroyFn destroy = nullptr;
  standin_newton::CreateSphereFn createSphere = nullptr;
  standin_newton::CreateBoxFn createBox = nullptr;
  standin_newton::BodySetMassMatrixFn bodySetMassMatrix = nullptr;
  standin_newton::BodySetForceAndTorqueCallbackFn bodySetForceAndTorqueCallback = nullptr;
  standin_newton::BodySetTransformCallbackFn bodySetTransformCallback = nullptr;
  standin_newton::BodySetUserDataFn bodySetUserData = nullptr;
  standin_newton::BodyGetUserDataFn bodyGetUserData = nullptr;
  standin_newton::BodyGetVectorFn bodyGetMatrix = nullptr;
  standin_newton::BodyGetVectorFn bodyGetVelocity = nullptr;
  standin_newton::BodyGetCollisionFn bodyGetCollision = nullptr;
  standin_newton::MaterialGetDefaultGroupIDFn materialGetDefaultGroupID = nullptr;
  standin_newton::MaterialSetCollisionCallbackFn materialSetCollisionCallback = nullptr;
  standin_newton::MaterialGetMaterialPairUserDataFn materialGetMaterialPairUserData = nullptr;
  standin_newton::JointGetBodyFn jointGetBody0 = nullptr;
  standin_newton::JointGetBodyFn jointGetBody1 = nullptr;
  standin_newton::StandinReadReceivedFn readReceived = nullptr;
};

// Loads folder\Newton.dll (a version other than 236 asked for through
// STANDIN_NEWTON_VERSION when version > 0). False, with the reason, when it
// is missing or lacks an export the game cannot do without.
bool LoadNewtonLibrary(const std::wstring& folder, int version, NewtonLibrary& library, std::string& error);

}  // namespace standin
