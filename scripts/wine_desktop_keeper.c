/* Keeps wine's desktop process alive for a test run. When no process is
   attached to the desktop, wine's explorer.exe /desktop exits, and the windows
   and GL contexts of every later program come up far slower (a GL test that
   takes one second takes fifteen). A message-only window attaches this process
   without showing anything or taking the focus from the game's windows.
   The desktop process must be started here, not by a test program: it would
   inherit that program's output pipe and, kept alive, hold it open, so the test
   runner would wait for the end of the output forever. The file named on the
   command line is created once the desktop is up. */
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show) {
  (void)previous;
  (void)show;
  GetDesktopWindow();
  WNDCLASSW windowClass = {0};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"TamriskDesktopKeeper";
  RegisterClassW(&windowClass);
  CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, instance, NULL);
  HANDLE ready = CreateFileW(commandLine, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
  MSG message;
  while (GetMessageW(&message, NULL, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
