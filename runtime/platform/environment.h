// The process environment: environment variables, the current folder, the
// folder for temporary files and the search for a file in the current
// directory and along PATH.
#ifndef TALDO_RUNTIME_PLATFORM_ENVIRONMENT_H_
#define TALDO_RUNTIME_PLATFORM_ENVIRONMENT_H_

#include <optional>
#include <string>
#include <vector>

namespace taldo::platform {

// The value of the environment variable `name`, or nullopt when it is not set
// at all (an empty value is set).  `name` must be one of the list in
// environment_variables.h.
std::optional<std::string> GetEnvironment(const char* name);

// Makes `path` the current folder; false (with the system's reason in
// `*error`) when it fails.
bool ChangeDirectory(const std::string& path, std::string* error);

// The folder for temporary work files: $TMPDIR when set and not empty,
// otherwise /tmp.
std::string TemporaryFolder();

// The directories of a PATH value, in order.  Entries are separated by ':';
// empty entries (the current directory in PATH's own rules) are dropped, since
// the callers search the current directory first anyway.
std::vector<std::string> SplitPathList(const std::string& value);

// True when `path` names a regular file (after links) that this process can
// open for reading.
bool IsReadableFile(const std::string& path);

// The first readable file named `name`: the current directory first, then
// each directory of the PATH environment variable.  nullopt when none.
std::optional<std::string> FindFileOnPath(const std::string& name);

}  // namespace taldo::platform

#endif  // TALDO_RUNTIME_PLATFORM_ENVIRONMENT_H_
