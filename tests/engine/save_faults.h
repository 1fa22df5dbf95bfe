// Faults of the system calls that a save makes, armed by a test (see save_faults.cpp).
#pragma once

namespace save_faults {

enum class Fault {
  none,
  write,         // every write (or writev) to a file fails with `error`
  writeNothing,  // every write (or writev) to a file takes nothing (returns 0)
  fsync,         // the flush of a file fails with `error`
  folderFsync,   // the flush of a folder fails with `error`
  rename,        // every rename fails with `error`
  open,          // a new file cannot be made: `error`
};

extern Fault armed;
extern int error;

// Arms a fault for the life of the object.
struct Armed {
  Armed(Fault fault, int why) {
    armed = fault;
    error = why;
  }
  ~Armed() { armed = Fault::none; }
};

}  // namespace save_faults
