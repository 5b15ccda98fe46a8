/*
 * Walks a world's body list through Newton's exports and sorts the bodies by mass into static and
 * dynamic, with the state counts kept for dynamic ones only.
 */
#include "probes/newton_census.h"

namespace tamrisk::newton {

bool CanTakeCensus(const NewtonReadApi& api) {
  return api.getFirstBody != nullptr && api.getNextBody != nullptr && api.getMassMatrix != nullptr;
}

bool CountBodies(const NewtonReadApi& api, const NewtonWorld* world, BodyCensus& census) {
  if (!CanTakeCensus(api)) return false;
  census.threads = api.getThreadsCount ? api.getThreadsCount(world) : -1;
  census.bodies = api.getBodyCount ? api.getBodyCount(world) : -1;
  census.constraints = api.getConstraintCount ? api.getConstraintCount(world) : -1;
  // Reset first, because the walk only increments and the caller may pass a used census.
  census.staticBodies = census.dynamicBodies = 0;
  census.dynamicFrozen = census.dynamicSleeping = census.dynamicAutoSleepOff = 0;
  const NewtonBody* body = api.getFirstBody(world);
  for (int32_t visited = 0; body != nullptr && visited < kCensusBodyLimit; ++visited) {
    float mass = 0, ixx = 0, iyy = 0, izz = 0;
    api.getMassMatrix(body, &mass, &ixx, &iyy, &izz);
    if (mass > 0) {
      ++census.dynamicBodies;
      // The three states are tested independently, so one body can count in all of them.
      if (api.getFreezeState && api.getFreezeState(body) != 0) ++census.dynamicFrozen;
      if (api.getSleepState && api.getSleepState(body) != 0) ++census.dynamicSleeping;
      if (api.getAutoSleep && api.getAutoSleep(body) == 0) ++census.dynamicAutoSleepOff;
    } else {
      ++census.staticBodies;
    }
    // At visited 199999 the limit is reached, so no further body is fetched just to be dropped.
    if (visited + 1 < kCensusBodyLimit) body = api.getNextBody(world, body);
  }
  return true;
}

}  // namespace tamrisk::newton
