// The file statements: what a procedure does with a declared record file.
//
//   files::Share(cases);                      // open shared
//   files::Set(cases.key(app::kDateKey));     // date order, from the start
//   while (files::Next(cases) == 0) { ... }   // read in that order
//   files::Hold(cases, 2); files::Get(cases, n); files::Put(cases);
//
// Every statement sets the current error code (runtime/core/error.h) to 0 or
// to its returned code and returns it.  Conditions a procedure cannot recover
// from (a wrong kind of argument, DOS failures in the middle of an update, a
// failed implicit open) are stops: the program ends through core::FatalError
// with the code and the file's path (or the statement's message, "ERROR IN
// NEXT", ...).
//
// Shared files follow the locking invariants of locking.h.  Waits (the
// header lock, a held record with HOLD armed, a file another program marks
// busy) poll without pausing, call the wait hooks of data_file.h between
// attempts (keyboard break; tests advance a fake clock there) and measure
// time with the tick clock (runtime/platform/clock.h).
#ifndef TALDO_RUNTIME_FILES_STATEMENTS_H_
#define TALDO_RUNTIME_FILES_STATEMENTS_H_

#include <cstdint>
#include <optional>

#include "runtime/files/file_control.h"

namespace taldo::files {

// OPEN: exclusive (others may read).  SHARE: shared.  0; 51 already open; 45
// bad name; the DOS error when both the read/write and the read-only attempt
// fail (2 missing, 5 access denied / sharing clash); 27 incompatible file;
// 36 damaged header; 46 a key file missing; 38, 27 or 42 a bad key file; 73
// memo file missing, 60 bad memo file; 67 "FILE OPENED READ-ONLY" (usable
// for reading).
int Open(RecordFile& file);
int Share(RecordFile& file);
// CLOSE: 0 or 37 when not open.  Clears this station's hold.
int Close(RecordFile& file);
// CREATE: a new, empty file set (data file with the declaration's header
// and block, one key file per key that is not an index, the memo file) in
// place of any file of that name, then OPEN.  A file of this declaration
// that is open is closed first.  Returned: 45 or 66 for a bad name, 54 when
// the declaration is not creatable (an open file stays open), the DOS error
// of the data file's create (5 when another station has it open), or the
// code of the OPEN that follows.  Stops: 59 when a ".LOG" file of the data
// file exists (naming it), a declaration the file format cannot hold (47),
// a failed write of the new data file (its DOS error) and a key or memo file
// that cannot be created (45), each naming the file.
int Create(RecordFile& file);

// SET forms.  They set the sequence and its position and read nothing.
int Set(RecordFile& file);                    // record order, from an end
int Set(RecordFile& file, uint32_t record);   // record order, at n
int Set(RecordFile& file, KeyRef value_key);  // record order, at a value
int Set(RecordFile& file, KeyRef value_key, uint32_t record);
int Set(KeyRef key);                    // key order, from an end
int Set(KeyRef key, uint32_t ordinal);  // key order, n-th entry
// Key order at the value that `value_key`'s components give in the record
// buffer (usually value_key is `key` itself), and at the entry with that
// record number when `record` is given.
int Set(KeyRef key, KeyRef value_key);
int Set(KeyRef key, KeyRef value_key, uint32_t record);

// NEXT, PREVIOUS: 0, or 33 at either end and on a closed file; 43 after a
// hold wait ran out.
int Next(RecordFile& file);
int Previous(RecordFile& file);
// SKIP: moves the position by `count` without reading.  Always 0.
int Skip(RecordFile& file, int32_t count);

// GET by record number, by the value of `key` in the record buffer, or the
// n-th record in `key`'s order.  0, 35 "RECORD NOT FOUND", or 43.
int Get(RecordFile& file, uint32_t record);
int Get(RecordFile& file, KeyRef key);
int Get(KeyRef key, uint32_t ordinal);

// EOF, BOF: 1 or 0 (also 1 for a closed or empty file).
int Eof(RecordFile& file);
int Bof(RecordFile& file);
// POINTER(file): the current record number (0 none); POINTER(key): the
// current record's ordinal in that key (0 when absent).
uint32_t Pointer(RecordFile& file);
uint32_t Pointer(KeyRef key);

// ADD: 0 or 40 (nothing written).  PUT: 0, 40 or 33.  DELETE: 0 or 33.
int Add(RecordFile& file);
int Put(RecordFile& file);
int Delete(RecordFile& file);

// HOLD: arms a hold for the next GET, NEXT or PREVIOUS; with `seconds` that
// read gives up with 43 after that long.  RELEASE: 0 or 33.
int Hold(RecordFile& file, std::optional<int32_t> seconds = std::nullopt);
int Release(RecordFile& file);
// STALEWAIT: the abandon interval.  Omitted or negative: off; 0: a tenth of
// a second; n: n seconds.
int StaleWait(std::optional<int32_t> seconds = std::nullopt);

// BUILD of every key of the file, or of one key or index.  0 or 40; a file
// open shared stops with 63.  The file stays open exclusively.
int Build(RecordFile& file);
int Build(KeyRef key);

// Connects the waits' keyboard-break poll (core::PollKeyboardBreak) to the
// wait hooks of data_file.h, keeping a click hook already set.
void InstallBreakPollInWaits();

}  // namespace taldo::files

#endif  // TALDO_RUNTIME_FILES_STATEMENTS_H_
