#include "pane/entries.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace pane {

namespace {

// The reply table's entries whose value is a text, in the table's order, as (name, text).
std::vector<std::pair<std::string, std::string>> textReplies(settings::Store& store) {
  std::vector<std::pair<std::string, std::string>> out;
  const settings::Loaded loaded = store.loadForReading();
  if (const plist::Dictionary* replies = settings::table(loaded, settings::key::replies)) {
    for (const auto& [name, value] : *replies) {
      if (const std::string* text = value.asString()) out.emplace_back(name, *text);
    }
  }
  return out;
}

}  // namespace

EntryRows entryRowNames(settings::Store& store, std::string_view tableKey) {
  settings::Loaded loaded = store.loadForReading();
  const plist::Dictionary* entries = settings::table(loaded, tableKey);
  return EntryRows(std::move(loaded), entries);
}

std::vector<std::string> replyValues(settings::Store& store) {
  std::vector<std::string> values;
  for (auto& entry : textReplies(store)) values.push_back(std::move(entry.second));
  return values;
}

std::vector<std::string> replyTitles(settings::Store& store) {
  std::vector<std::string> titles;
  for (auto& entry : textReplies(store)) titles.push_back(std::move(entry.first));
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
  return EditResult::of(store.changeTable(tableKey, oldName, name, plist::Value(*content)));
}

EditResult deleteEntry(settings::Store& store, std::string_view tableKey,
                       const std::optional<std::string>& name) {
  if (!name) return EditResult::refused();
  return EditResult::of(store.changeTable(tableKey, name, std::nullopt, std::nullopt));
}

EditResult setReply(settings::Store& store,
                    const std::vector<std::optional<std::string>>& elements) {
  if (elements.size() < 2) return EditResult::refused();
  const std::optional<std::string> oldName =
      elements.size() >= 3 ? elements[2] : std::optional<std::string>();
  return saveEntry(store, settings::key::replies, oldName, elements[0], elements[1]);
}

std::string saveFailureReason(const settings::SaveResult& result) {
  switch (result.outcome) {
    case settings::SaveResult::Saved:
      return {};
    case settings::SaveResult::NotLoaded:
      return "The settings file is missing or cannot be read.";
    case settings::SaveResult::TooLarge: {
      char text[96];
      std::snprintf(text, sizeof text, "The settings file would grow past its size limit of %u MB.",
                    static_cast<unsigned>(settings::kFileSizeLimit >> 20));
      return text;
    }
    case settings::SaveResult::LockTimedOut:
      return "Another program held the settings file's lock too long: the settings lock timed "
             "out.";
    case settings::SaveResult::LockNotRegular:
      return "The settings file's lock is not a regular file.";
    case settings::SaveResult::Failed:
      break;
  }
  if (result.error == 0) return "The settings file cannot be written.";
  return std::string("The settings file cannot be written: ") + std::strerror(result.error) + ".";
}

}  // namespace pane
