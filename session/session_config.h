#pragma once
// What a session is asked to do, built by the start-up sequence from the
// [Session] settings, and the file paths derived from it at installation.
#include <cstdint>
#include <string>

namespace tamrisk {

enum SessionMode : int32_t { kSessionOff = 0, kSessionRecord = 1, kSessionPlayback = 2 };

struct SessionConfig {
  int32_t mode = kSessionOff;
  std::wstring recording;  // base path as written
  double startDelaySeconds = 5;
  double exitDelaySeconds = 3;
  double startTimeoutSeconds = 180;
  int32_t forceRate = 0;  // 1 "always", 2 "never", 0 auto
  bool redirectSaves = true;
  std::wstring sessionTrackPath;  // the plugin's base path + ".session.track"
  std::wstring autoLoad;
  double autoRecordAfterSeconds = 5;
  double autoRecordSeconds = 0;
  std::wstring autoRecordInput;
  bool recordFromSave = false;
  int32_t limitFps = -1;  // 1 on, 0 off, -1 leave the engine's
  bool variableUpdatePerFrame = false;
  bool followGameTime = false;
};

// A recording made without a person: started by itself after a load, stopped
// after AutoRecordSeconds (or F11); it records once and quits.
bool IsAutomaticRecording(const SessionConfig& config);

struct SessionPaths {
  std::wstring save;      // handed to the game: "\" turned into "/"
  std::wstring input;     // handed to the game
  std::wstring track;     // the plugin's own: as written
  std::wstring summary;   // the plugin's own
  std::wstring autoLoad;  // handed to the game
  std::wstring redirectFolder;
};

std::wstring WithForwardSlashes(std::wstring text);
// tempFolder as GetTempPathW gives it (with its trailing separator).
SessionPaths DeriveSessionPaths(const SessionConfig& config, const std::wstring& tempFolder);
// Where a game save of the given path goes: the folder + "/" + the file name
// after the path's last "\" or "/".
std::wstring RedirectedSavePath(const std::wstring& folder, const std::wstring& gamePath);

// The INFO line of a successful installation.
std::wstring SessionInstalledLine(const SessionConfig& config);

}  // namespace tamrisk
