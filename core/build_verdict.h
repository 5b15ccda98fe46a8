#pragma once
// The start-up sequence's lines about the host executable and its build, shared
// with the offline build check so that both say the same thing of one file.
#include <cstdint>
#include <string>

namespace tamrisk {

struct HostHeader {
  uint16_t machine = 0;
  uint32_t timeStamp = 0;
  uint32_t imageSize = 0;  // SizeOfImage
};

inline constexpr uint16_t kX64Machine = 0x8664;

inline constexpr wchar_t kNotX64HostLine[] = L"Not an x64 host; no hooks installed";
inline constexpr wchar_t kUnparsedHostLine[] = L"Cannot parse the host PE image; no hooks installed";
inline constexpr wchar_t kSupportedBuildLine[] = L"Game build: GOG 57301760292462330 (the engine loop matches)";

// "Host PE: machine=0x8664 timestamp=0x... imageSize=0x..." (at most 159 characters).
std::string HostPeLine(const HostHeader& header);

// The refusal line for a build whose engine loop differs, quoting the check's reason.
std::wstring UnsupportedBuildLine(const std::wstring& reason);

}  // namespace tamrisk
