// Substrate: the message hook and the hooking loader.
#include <algorithm>
#include <filesystem>

#include "file/file.h"
#include "plist/plist.h"
#include "sim/foundation.h"
#include "sim/phone/phone.h"

namespace sim::phone {
namespace {

constexpr const char* kSpringBoard = "com.apple.springboard";

// The method that `cls` itself defines for `selector` (not one it inherits), or nullptr.
Method ownMethod(Class cls, SEL selector) {
  unsigned int count = 0;
  Method* methods = class_copyMethodList(cls, &count);
  Method found = nullptr;
  for (unsigned int i = 0; i < count && !found; ++i) {
    if (sel_isEqual(method_getName(methods[i]), selector)) found = methods[i];
  }
  free(methods);
  return found;
}

// Whether the filter plist at `path` names SpringBoard in Filter.Bundles.
bool filterNamesSpringBoard(const std::filesystem::path& path) {
  std::string bytes;
  if (!file::readFile(path.string(), bytes)) return false;
  const plist::ParseResult parsed = plist::parse(bytes);
  const plist::Dictionary* root = parsed.ok ? parsed.value.asDictionary() : nullptr;
  if (!root) return false;
  auto filter = root->find("Filter");
  const plist::Dictionary* f = filter == root->end() ? nullptr : filter->second.asDictionary();
  if (!f) return false;
  auto bundles = f->find("Bundles");
  const plist::Array* list = bundles == f->end() ? nullptr : bundles->second.asArray();
  if (!list) return false;
  return std::any_of(list->begin(), list->end(), [](const plist::Value& v) {
    const std::string* s = v.asString();
    return s && *s == kSpringBoard;
  });
}

}  // namespace

std::vector<std::string> loadLibraries(const std::string& root) {
  std::vector<std::string> failures;
  const std::filesystem::path dir =
      std::filesystem::path(root) / "Library/MobileSubstrate/DynamicLibraries";
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    failures.push_back("no folder " + dir.string() + ": no library loaded");
    return failures;
  }
  std::vector<std::filesystem::path> libraries;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".dylib") libraries.push_back(entry.path());
  }
  std::sort(libraries.begin(), libraries.end());
  for (const auto& library : libraries) {
    std::filesystem::path filter = library;
    filter.replace_extension(".plist");
    if (!filterNamesSpringBoard(filter)) continue;
    if (!loadLibrary(library.string())) {
      failures.push_back("cannot load " + library.filename().string() + ": " + lastLoadError());
    }
  }
  return failures;
}

}  // namespace sim::phone

extern "C" void MSHookMessageEx(Class cls, SEL selector, IMP replacement, IMP* previous) {
  if (!cls || !selector || !replacement) return;
  if (Method own = sim::phone::ownMethod(cls, selector)) {
    // The previous implementation is in place before the new one can be called.
    if (previous) *previous = method_getImplementation(own);
    method_setImplementation(own, replacement);
    return;
  }
  // Inherited: the class gets a method of its own, so the superclass keeps its implementation.
  Method inherited = class_getInstanceMethod(cls, selector);
  if (!inherited) {
    if (previous) *previous = nullptr;  // nothing to hook
    return;
  }
  if (previous) *previous = method_getImplementation(inherited);
  class_addMethod(cls, selector, replacement, method_getTypeEncoding(inherited));
}
