#pragma once
// The engine's job queue in the supported build: the functions both the job
// queue probe and the render thread's own queue check before they hook them.
#include "host/code_check.h"

namespace tamrisk {

namespace job_queue_rva {
constexpr uint32_t kConstructor = 0x4ACDC0;
constexpr uint32_t kKick = 0x4AD2A0;
constexpr uint32_t kAddJob = 0x4AD440;
constexpr uint32_t kWait = 0x4AD4E0;
}  // namespace job_queue_rva

inline const CodeSite kJobKickSite{L"job Kick", job_queue_rva::kKick,
                                   PatternOf("40 53 48 83 EC 20 80 79 38 00 48 8B D9 74 ?? 48 8B 49 58"), 0};
inline const CodeSite kJobWaitSite{
    L"job Wait", job_queue_rva::kWait,
    PatternOf("48 89 5C 24 18 56 48 83 EC 20 48 8B D9 48 89 6C 24 30 48 83 C1 30"), 0};
inline const CodeSite kJobAddJobSite{
    L"job AddJob", job_queue_rva::kAddJob,
    PatternOf("48 89 5C 24 08 57 48 83 EC 20 48 8B D9 48 85 D2 74 ?? 4C 8B 49 18 48 8B 01"), 0};
inline const CodeSite kJobQueueConstructorSite{
    L"job queue constructor", job_queue_rva::kConstructor,
    PatternOf("48 89 5C 24 10 48 89 6C 24 18 48 89 74 24 20 57 41 54 41 55 41 56 41 57 48 83 EC 70"), 0};

}  // namespace tamrisk
