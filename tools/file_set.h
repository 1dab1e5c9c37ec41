// What taldofile needs to know about the CASES file set beyond the file
// statements: links planted among its names, which key file stands in the
// way of SHARE, the busy marks of the header, a bounded wait for them, and
// the creation of a missing set by exactly one of several tools at once.
#ifndef TALDO_TOOLS_FILE_SET_H_
#define TALDO_TOOLS_FILE_SET_H_

#include <string>
#include <string_view>
#include <vector>

namespace taldo::tools {

// The first name of the set (data, key, memo, listing and spill files) that
// is a symbolic link, or "".  The file manager refuses links (access
// denied); this names the reason.
std::string LinkInSet(const std::string& data_path);
// Every such name, in the same order.
std::vector<std::string> LinksInSet(const std::string& data_path);

// After SHARE failed with `code`: the key file that gives that code when
// opened on its own (27, 38 or 46: a rebuild makes it anew), or "".
std::string KeyFileToRebuild(const std::string& data_path, int code);

// The busy marks of the data file's header as words ("the busy bit",
// "busy mark 0x00001234", or both joined by "and"); "" when the header has
// none or cannot be read.
std::string BusyMarks(const std::string& data_path);

// From now on a statement waiting for a busy mark on the data file waits at
// most `seconds` (polling a few times a second instead of spinning), then
// ends the process with exit status 2 and a message naming the mark,
// `command` and how to clear the mark.
void BoundBusyWaits(const std::string& data_path, int seconds,
                    std::string_view command);

// Creates the file set when CASES.DAT does not exist.  Of several tools (or
// stations) that try at once exactly one creates it, under the creation
// claim (files/create_file_set.h); the others wait for it, for at most the
// seconds given to BoundBusyWaits, and then find it made.  A set appears
// whole or not at all; one that a creator of old left unfinished (see
// files/unfinished_set.h) is made again.  Returns 0, or the error code of a
// failed create or of a wait that ran out (with the message written).
int CreateSetOnce(const std::string& data_path);

// True when SHARE's result `share_code` looks like a set that another tool is
// still making: the data file held to itself by its maker (a sharing
// clash).  A caller waits a while for the maker to finish before it
// reports.
bool SetBeingMade(const std::string& data_path, int share_code);
// True for the SHARE results that a set being made can give at all; 67 among
// them: a write open that met the maker's hold falls back to reading, and the
// maker may have let go and finished the set by the time the open ends.
bool SetBeingMadeCode(int share_code);

}  // namespace taldo::tools

#endif  // TALDO_TOOLS_FILE_SET_H_
