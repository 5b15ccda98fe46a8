/*
 * Loads Newton.dll from a given folder and fills a NewtonLibrary with the addresses of its
 * exports. The requested version goes into the environment first, then the DLL is loaded, then
 * each export is looked up by name through Find. The first required export that is missing ends
 * the lookup with a message, while a missing optional one leaves its pointer null and the work
 * goes on.
 */
#include "standin/newton/newton_library.h"

namespace standin {
namespace {

// Fn is deduced from the pointer being filled, so each lookup takes its signature from the field
// in NewtonLibrary. Nothing checks that type against the DLL at run time.
template <typename Fn>
bool Find(HMODULE module, const char* name, Fn& out, bool required, std::string& error) {
  // GetProcAddress returns a generic function pointer; going through void* avoids a direct cast
  // between unrelated function types.
  out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  // A missing optional export still counts as success, so callers must test such a pointer for
  // null before using it.
  if (out || !required) return true;
  error = std::string("Newton.dll lacks ") + name;
  return false;
}

}  // namespace

// On success error is left as it was, so the return value, not the text, tells whether loading
// worked.
bool LoadNewtonLibrary(const std::wstring& folder, int version, NewtonLibrary& library, std::string& error) {
  if (version > 0) SetEnvironmentVariableW(L"STANDIN_NEWTON_VERSION", std::to_wstring(version).c_str());
  // The name is appended directly, so folder must already end with a path separator.
  const HMODULE module = LoadLibraryW((folder + L"Newton.dll").c_str());
  if (!module) return error = "Newton.dll not found beside the game", false;
  NewtonLibrary& l = library;
  // Stored before the lookups, so the module stays loaded and recorded even when a required export
  // turns out to be missing.
  l.module = module;
  // The && chain stops at the first failure, so error names just that export and the pointers
  // after it keep their previous values. In this list only NewtonBodyAddImpulse is optional.
  const bool found =
      Find(module, "NewtonUpdate", l.update, true, error) &&
      Find(module, "NewtonCollisionCollide", l.collisionCollide, true, error) &&
      Find(module, "NewtonCollisionPointDistance", l.collisionPointDistance, true, error) &&
      Find(module, "NewtonCollisionRayCast", l.collisionRayCast, true, error) &&
      Find(module, "NewtonWorldRayCast", l.worldRayCast, true, error) &&
      Find(module, "NewtonWorldForEachBodyInAABBDo", l.worldForEachBodyInAABBDo, true, error) &&
      Find(module, "NewtonBodySetMatrix", l.bodySetMatrix, true, error) &&
      Find(module, "NewtonBodySetVelocity", l.bodySetVelocity, true, error) &&
      Find(module, "NewtonBodySetOmega", l.bodySetOmega, true, error) &&
      Find(module, "NewtonBodySetFreezeState", l.bodySetFreezeState, true, error) &&
      Find(module, "NewtonBodySetAutoSleep", l.bodySetAutoSleep, true, error) &&
      Find(module, "NewtonBodyAddForce", l.bodyAddForce, true, error) &&
      Find(module, "NewtonBodySetForce", l.bodySetForce, true, error) &&
      Find(module, "NewtonBodyAddTorque", l.bodyAddTorque, true, error) &&
      Find(module, "NewtonBodyAddImpulse", l.bodyAddImpulse, false, error) &&
      Find(module, "NewtonCreateBody", l.createBody, true, error) &&
      Find(module, "NewtonDestroyBody", l.destroyBody, true, error) &&
      Find(module, "NewtonSetThreadsCount", l.setThreadsCount, true, error) &&
      Find(module, "NewtonSetSolverModel", l.setSolverModel, true, error) &&
      Find(module, "NewtonSetFrictionModel", l.setFrictionModel, true, error) &&
      Find(module, "NewtonSetPlatformArchitecture", l.setPlatformArchitecture, true, error) &&
      Find(module, "NewtonWorldGetVersion", l.worldGetVersion, true, error) &&
      Find(module, "NewtonGetThreadsCount", l.getThreadsCount, true, error) &&
      Find(module, "NewtonWorldGetConstraintCount", l.worldGetConstraintCount, true, error) &&
      Find(module, "NewtonBodyGetFreezeState", l.bodyGetFreezeState, true, error) &&
      Find(module, "NewtonBodyGetSleepState", l.bodyGetSleepState, true, error) &&
      Find(module, "NewtonBodyGetAutoSleep", l.bodyGetAutoSleep, true, error) &&
      Find(module, "NewtonCreate", l.create, true, error) &&
      Find(module, "NewtonDestroy", l.destroy, true, error) &&
      Find(module, "NewtonCreateSphere", l.createSphere, true, error) &&
      Find(module, "NewtonCreateBox", l.createBox, true, error) &&
      Find(module, "NewtonBodySetMassMatrix", l.bodySetMassMatrix, true, error) &&
      Find(module, "NewtonBodySetForceAndTorqueCallback", l.bodySetForceAndTorqueCallback, true, error) &&
      Find(module, "NewtonBodySetTransformCallback", l.bodySetTransformCallback, true, error) &&
      Find(module, "NewtonBodySetUserData", l.bodySetUserData, true, error) &&
      Find(module, "NewtonBodyGetUserData", l.bodyGetUserData, true, error) &&
      Find(module, "NewtonBodyGetMatrix", l.bodyGetMatrix, true, error) &&
      Find(module, "NewtonBodyGetVelocity", l.bodyGetVelocity, true, error) &&
      Find(module, "NewtonBodyGetCollision", l.bodyGetCollision, true, error) &&
      Find(module, "NewtonMaterialGetDefaultGroupID", l.materialGetDefaultGroupID, true, error) &&
      Find(module, "NewtonMaterialSetCollisionCallback", l.materialSetCollisionCallback, true, error) &&
      Find(module, "NewtonMaterialGetMaterialPairUserData", l.materialGetMaterialPairUserData, true, error) &&
      Find(module, "NewtonJointGetBody0", l.jointGetBody0, true, error) &&
      Find(module, "NewtonJointGetBody1", l.jointGetBody1, true, error) &&
      Find(module, "StandinNewtonReadReceived", l.readReceived, true, error);
  return found;
}

}  // namespace standin
