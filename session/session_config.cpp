/*
 * Answers questions about a session's configuration with plain string and flag work, touching no
 * files. Paths meant for the game get forward slashes, while the plugin's own files keep the
 * configured spelling.
 */
#include "session/session_config.h"

namespace tamrisk {

bool IsAutomaticRecording(const SessionConfig& config) {
  // An autoLoad path is enough by itself; recording from a save also needs a positive duration.
  return !config.autoLoad.empty() || (config.recordFromSave && config.autoRecordSeconds > 0);
}

std::wstring WithForwardSlashes(std::wstring text) {
  for (wchar_t& c : text)
    if (c == L'\\') c = L'/';
  return text;
}

// A recording of C:\runs\a gives C:/runs/a.sav but C:\runs\a.track. tempFolder must already end in
// a separator, because the subfolder is appended directly.
SessionPaths DeriveSessionPaths(const SessionConfig& config, const std::wstring& tempFolder) {
  SessionPaths paths;
  const std::wstring gameBase = WithForwardSlashes(config.recording);
  paths.save = gameBase + L".sav";
  paths.input = gameBase + L".input";
  paths.track = config.recording + L".track";
  paths.summary = config.recording + L".session.txt";
  paths.autoLoad = WithForwardSlashes(config.autoLoad);
  paths.redirectFolder = WithForwardSlashes(tempFolder + L"Tamrisk\\saves");
  return paths;
}

std::wstring RedirectedSavePath(const std::wstring& folder, const std::wstring& gamePath) {
  // Either slash counts, so only the file name survives: saves/one.sav in folder D:/t becomes
  // D:/t/one.sav.
  const size_t separator = gamePath.find_last_of(L"\\/");
  const std::wstring name = separator == std::wstring::npos ? gamePath : gamePath.substr(separator + 1);
  return folder + L"/" + name;
}

std::wstring SessionInstalledLine(const SessionConfig& config) {
  // Playback is tested first, so recordFromSave has no effect on its text.
  const wchar_t* what =
      config.mode == kSessionPlayback ? L"playback: loads and plays "
      : config.recordFromSave
          ? L"record: loads the recording's save from the main menu and records from the end of the load (F11 "
            L"stops), F9 adds a marker; files "
          : L"record: F11 in game saves, reloads and starts recording (F11 again stops), F9 adds a marker; files ";
  return L"Session " + std::wstring(what) + config.recording + L".*";
}

}  // namespace tamrisk
