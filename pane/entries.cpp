#include "pane/entries.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace pane {

namespace {

// The reply table's entries whose value is a text, in list order, as (name, text).
std::vector<std::pair<std::string, std::string>> textReplies(settings::Store& store,
                                                             NameOrder order) {
  std::vector<std::pair<std::string_view, const std::string*>> found;
  const settings::Loaded loaded = store.loadForReading();
  if (const plist::Dictionary* replies = settings::table(loaded, settings::key::replies)) {
    for (const auto& [name, value] : *replies) {
      if (const std::string* text = value.asString()) found.emplace_back(name, text);
    }
  }
  std::vector<std::string_view> names;
  names.reserve(found.size());
  for (const auto& entry : found) names.push_back(entry.first);
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(found.size());
  for (std::size_t i : order(names)) out.emplace_back(found[i].first, *found[i].second);
  return out;
}

char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

int compareIgnoringAsciiCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(asciiLower(a[i]));
    const auto y = static_cast<unsigned char>(asciiLower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

std::vector<std::size_t> orderBy(std::size_t count,
                                 const std::function<int(std::size_t, std::size_t)>& compare) {
  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = i;
  // Equal names by their index: std::sort then keeps them in the order they came in.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int c = compare(a, b);
    return c < 0 || (c == 0 && a < b);
  });
  return order;
}

std::vector<std::size_t> caseInsensitiveOrder(const std::vector<std::string_view>& names) {
  return orderBy(names.size(), [&](std::size_t a, std::size_t b) {
    return compareIgnoringAsciiCase(names[a], names[b]);
  });
}

EntryRows entryRowNames(settings::Store& store, std::string_view tableKey, NameOrder order) {
  settings::Loaded loaded = store.loadForReading();
  const plist::Dictionary* entries = settings::table(loaded, tableKey);
  if (!entries) return EntryRows(std::move(loaded), {});
  std::vector<const std::string*> keys;
  std::vector<std::string_view> names;
  keys.reserve(entries->size());
  names.reserve(entries->size());
  for (const auto& entry : *entries) {
    keys.push_back(&entry.first);
    names.push_back(entry.first);
  }
  std::vector<const std::string*> listed;
  listed.reserve(keys.size());
  for (std::size_t i : order(names)) listed.push_back(keys[i]);
  return EntryRows(std::move(loaded), std::move(listed));
}

std::vector<std::string> replyValues(settings::Store& store, NameOrder order) {
  std::vector<std::string> values;
  for (auto& entry : textReplies(store, order)) values.push_back(std::move(entry.second));
  return values;
}

std::vector<std::string> replyTitles(settings::Store& store, NameOrder order) {
  std::vector<std::string> titles;
  for (auto& entry : textReplies(store, order)) titles.push_back(std::move(entry.first));
  return titles;
}

std::optional<std::string> entryText(settings::Store& store, std::string_view tableKey,
                                     std::string_view name) {
  const settings::Loaded loaded = store.loadForReading();
  const std::string* text =
      settings::text(settings::lookup(settings::table(loaded, tableKey), name));
  if (!text) return std::nullopt;
  return *text;
}

EditResult saveEntry(settings::Store& store, std::string_view tableKey,
                     const std::optional<std::string>& oldName,
                     const std::optional<std::string>& name,
                     const std::optional<std::string>& content) {
  if (!name || !content) return EditResult::refused();
  const plist::Value value(*content);
  return EditResult::of(oldName ? store.renameEntry(tableKey, *oldName, *name, value)
                                : store.setEntry(tableKey, *name, value));
}

EditResult deleteEntry(settings::Store& store, std::string_view tableKey,
                       const std::optional<std::string>& name) {
  if (!name) return EditResult::refused();
  return EditResult::of(store.removeEntry(tableKey, *name));
}

EditResult setReply(settings::Store& store,
                    const std::vector<std::optional<std::string>>& elements) {
  if (elements.size() < 2) return EditResult::refused();
  const std::optional<std::string> oldName =
      elements.size() >= 3 ? elements[2] : std::optional<std::string>();
  return saveEntry(store, settings::key::replies, oldName, elements[0], elements[1]);
}

std::string saveFailureReason(const settings::SaveResult& result) {
  if (result) return {};
  return result.why("The settings file") + ".";
}

}  // namespace pane
