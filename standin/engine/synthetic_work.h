#pragma once

namespace standin {

// Keeps the calling thread busy for about the given time, standing in for an
// engine stage's real work.
void DoSyntheticWork(int micros);

}  // namespace standin
