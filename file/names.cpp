#include "file/names.h"

#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace file {

namespace {

std::string baseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Our temporary files beside `path` are named this and six more characters.
std::string temporaryPrefix(const std::string& path) {
  return "." + baseOf(path) + ".";
}

// The letters of a temporary file's last six characters.
constexpr char kNameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Six letters that differ from one call to the next, within a process and between processes.
std::string temporarySuffix() {
  static unsigned long calls = 0;
  timeval now{};
  ::gettimeofday(&now, nullptr);
  std::uint64_t x = __atomic_add_fetch(&calls, 1, __ATOMIC_RELAXED);
  x = x * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(::getpid()) << 32 ^
      static_cast<std::uint64_t>(now.tv_usec) << 12 ^ static_cast<std::uint64_t>(now.tv_sec);
  std::string suffix;
  for (int i = 0; i < 6; ++i, x /= 62) suffix += kNameLetters[x % 62];
  return suffix;
}

}  // namespace

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string lockPathOf(const std::string& path) {
  return folderOf(path) + "/" + temporaryPrefix(path) + "lock";
}

std::string newTemporaryPathOf(const std::string& path) {
  return folderOf(path) + "/" + temporaryPrefix(path) + temporarySuffix();
}

// Whether `name` is one that openTemporary makes for `prefix`: the prefix and six letters.
bool isTemporaryNameOf(std::string_view name, const std::string& path) {
  const std::string prefix = temporaryPrefix(path);
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  for (const char c : name.substr(prefix.size())) {
    if (!std::memchr(kNameLetters, c, sizeof kNameLetters - 1)) return false;
  }
  return true;
}

}  // namespace file
