// The names of the files our writers make beside a file at `path` (NAME is its last component):
// the writers' lock ".NAME.lock", never removed, and the temporary files ".NAME." and six
// letters, each renamed over the file or removed.
#pragma once

#include <string>
#include <string_view>

namespace file {

// The folder of `path` ("." for a bare name, "/" at the top).
std::string folderOf(const std::string& path);

// The writers' lock of `path`: FOLDER/.NAME.lock.
std::string lockPathOf(const std::string& path);

// A new temporary file's path for `path`: FOLDER/.NAME. and six letters that differ from one
// call to the next, within a process and between processes.
std::string newTemporaryPathOf(const std::string& path);

// Whether `name` (a name in the folder of `path`) is one of our temporary files of `path`.
bool isTemporaryNameOf(std::string_view name, const std::string& path);

}  // namespace file
