// The preference value store of standard rows, kept as the phone's preferences keep a defaults
// domain: in memory, synchronized with its property-list file after each stored value, and
// outside the lock of the project's own writers (the last writer wins).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "file/file.h"
#include "sim/preferences/preferences_internal.h"

namespace sim::prefs {
namespace {

bool validIdentifier(const std::string& id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
         id.find('\0') == std::string::npos;
}

std::string preferencesFile(const std::string& identifier) {
  return sim::root() + "var/mobile/Library/Preferences/" + identifier + ".plist";
}

}  // namespace

FileState readDictionary(const std::string& path, plist::Dictionary& out, std::string& why) {
  std::string bytes;
  const file::FileRead read = file::readFile(path, bytes);
  if (read.outcome == file::FileRead::Missing) return FileState::Missing;
  if (!read) {
    why = read.why();
    return FileState::Unreadable;
  }
  plist::ParseResult parsed = plist::parse(bytes);
  if (!parsed) {
    why = parsed.error;
    return FileState::Unreadable;
  }
  if (!parsed.value.isDictionary()) {
    why = "the root is not a dictionary";
    return FileState::Unreadable;
  }
  out = std::move(*parsed.value.asDictionary());
  return FileState::Read;
}

namespace {

// One defaults domain as the phone's preferences keep it: the dictionary in memory, loaded
// from the file at first use, and the keys stored since the last synchronize.
struct Domain {
  std::optional<plist::Dictionary> values;
  std::set<std::string> changed;
};

// By file path; the domains live as long as the process, as the platform's do.
std::map<std::string, Domain>& domains() {
  static std::map<std::string, Domain> all;
  return all;
}

// The domain's values, read from the file when not held; a missing or unreadable file reads
// as an empty domain.
plist::Dictionary& valuesOf(Domain& domain, const std::string& path) {
  if (!domain.values) {
    plist::Dictionary read;
    std::string why;
    if (readDictionary(path, read, why) != FileState::Read) read = plist::Dictionary();
    domain.values = std::move(read);
  }
  return *domain.values;
}

// Opens a new file named cf# and five characters in `folder`, as mkstemp makes it (mode 0600,
// created exclusively); -1 with errno when none could be made.
int createTemporary(const std::string& folder, std::string& name) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = folder + "cf#";
    for (int i = 0; i < 5; ++i) name += kLetters[pick(random)];
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The platform's safe save: the bytes go to a temporary file beside `path`, flushed, given
// the domain's mode (owner read and write) and renamed over `path`.
bool writeAtomically(const std::string& path, const std::string& bytes, std::string& why) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string temp;
  const int fd = createTemporary(folder, temp);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  if (written && ::chmod(temp.c_str(), 0600) == 0 && ::rename(temp.c_str(), path.c_str()) == 0)
    return true;
  why = std::strerror(written ? errno : error);
  ::unlink(temp.c_str());
  return false;
}

// An empty domain is no file at all.
bool removeFile(const std::string& path, std::string& why) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  why = std::strerror(errno);
  return false;
}

std::string joined(const std::set<std::string>& keys) {
  std::string out;
  for (const std::string& key : keys) out += (out.empty() ? "" : ", ") + key;
  return out;
}

// Synchronizes the domain with its file: with nothing stored since the last time, the values
// are dropped so that the next read takes them from the file; otherwise the file is read
// again, the keys stored since are applied to what it holds now, and the result written.
void synchronize(Domain& domain, const std::string& path) {
  if (domain.changed.empty()) {
    domain.values.reset();
    return;
  }
  plist::Dictionary latest;
  std::string why;
  if (readDictionary(path, latest, why) == FileState::Unreadable) {
    // Writing now would replace everything stored with the keys changed here.
    logLine("Preferences: cannot store " + joined(domain.changed) + ": " + path +
            " is unreadable (" + why + ")");
    domain.values.reset();
    domain.changed.clear();
    return;
  }
  const plist::Dictionary& mine = valuesOf(domain, path);
  for (const std::string& key : domain.changed) {
    auto found = mine.find(key);
    if (found != mine.end()) {
      latest[key] = found->second;
    } else {
      latest.erase(key);
    }
  }
  const bool saved = latest.empty()
                         ? removeFile(path, why)
                         : writeAtomically(path, plist::toBinary(plist::Value(latest)), why);
  if (saved) {
    domain.changed.clear();
  } else {
    logLine("Preferences: cannot write " + path + ": " + why);
  }
  domain.values = std::move(latest);
}

}  // namespace

// Stores a standard row's value as the Settings app does: the value is set in the domain (a
// value equal to the one held changes nothing) and the domain synchronized at once.
void storeValue(id specifier, id value) {
  const std::string key = textProperty(specifier, "key");
  const std::string identifier = textProperty(specifier, "defaults");
  if (key.empty()) return;
  if (!validIdentifier(identifier)) {
    logLine("Preferences: cannot store " + key + ": no valid defaults identifier");
    return;
  }
  std::optional<plist::Value> converted = value ? sim::toValue(value) : std::nullopt;
  if (value && !converted) {
    logLine("Preferences: cannot store " + key + ": the value is no property-list value");
    return;
  }
  const std::string path = preferencesFile(identifier);
  Domain& domain = domains()[path];
  plist::Dictionary& values = valuesOf(domain, path);
  auto found = values.find(key);
  if (converted && found != values.end() && found->second == *converted) return;
  if (!converted && found == values.end()) return;
  if (converted) {
    values[key] = std::move(*converted);
  } else {
    values.erase(key);
  }
  domain.changed.insert(key);
  synchronize(domain, path);
}

// A standard row's value as the domain holds it, or the row's default.
id readValue(id specifier) {
  const std::string key = textProperty(specifier, "key");
  const std::string identifier = textProperty(specifier, "defaults");
  if (!key.empty() && validIdentifier(identifier)) {
    const std::string path = preferencesFile(identifier);
    const plist::Dictionary& values = valuesOf(domains()[path], path);
    auto found = values.find(key);
    if (found != values.end()) return sim::toObject(found->second);
  }
  return property(specifier, "default");
}

}  // namespace sim::prefs
