// The process and its standing with the operating system: the messages that
// start-up writes before the screen is taken over, the limit of open files,
// the exit, exclusive creation of scratch files and a source of random
// numbers.
#ifndef TALDO_RUNTIME_PLATFORM_PROCESS_H_
#define TALDO_RUNTIME_PLATFORM_PROCESS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace taldo::platform {

// Writes `text` to standard output at once (unbuffered), retrying short
// writes.  Failures are ignored: there is nobody left to tell.
void WriteStandardOutput(std::string_view text);

// Raises the soft limit of open file descriptors to at least `minimum` (never
// lowers it).  The limit in force before the first call is remembered so that
// RestoreOpenFileLimit can put it back.  False when the hard limit is too low
// and cannot be raised.
bool RaiseOpenFileLimit(int minimum);
// Puts back the limit remembered by RaiseOpenFileLimit.  True when there was
// nothing to restore or the restore worked.
bool RestoreOpenFileLimit();

// Registers `fn` to run at a normal process exit (std::atexit).
bool RunAtExit(void (*fn)());
// Ends the process with `status` after the functions registered with
// RunAtExit have run and standard streams are flushed.
[[noreturn]] void ExitProcess(int status);

// Ends the process with `status` at once: no exit functions run and no
// buffers are flushed (a tool stopped from inside a statement's wait).
[[noreturn]] void ExitImmediately(int status);

// A random number from the operating system's generator (falls back to a
// mix of the clock and the process id).
uint32_t RandomNumber();

// Result of CreateNewFile: the descriptor (-1 on failure) and errno.
struct NewFile {
  int fd = -1;
  int error = 0;
};
// Creates `path` for reading and writing (mode 0600).  Fails with EEXIST when
// any file, directory or link already has that name: a planted file or link
// is never opened.
NewFile CreateNewFile(const std::string& path);
inline constexpr int kErrorExists = 17;  // EEXIST on Linux (fixed ABI value)

// Closes a descriptor returned by CreateNewFile.
void CloseDescriptor(int fd);
// Deletes the name `path` (not following a link at its end).  False on
// failure.
bool RemoveFile(const std::string& path);

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_PROCESS_H_
