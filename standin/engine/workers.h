#pragma once
// The engine's job workers: threads other than the main one that run zones.

namespace standin {

void StartWorkers(int count);
void StopWorkers();

}  // namespace standin
