// The settings pane's table logic, free of the Objective-C runtime: which rows an entry list
// shows, which row a tap opens, the table changes of the editors and of setReply:, and what
// the owner is told when one of them cannot be stored.
//
// Every function reads or changes the settings file through a settings::Store, loading it
// afresh each time; none keeps settings between calls.
#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

namespace pane {

// The specifier list of an entry list screen: index 0 is the group header, index 1 the add
// row, the entry rows follow from index 2 on.
inline constexpr long kFirstEntryIndex = 2;

// A tap on table row r opens the specifier at index r + 1, whatever its section.
constexpr long specifierIndexForRow(long row) {
  return row + 1;
}

// The order in which the pane lists names, as the phone's Settings lists such names: given the
// names (in the table's order), the indices of them from first to last.
using NameOrder = std::vector<std::size_t> (*)(const std::vector<std::string_view>&);

// The order of `count` names by `compare(i, j)`, negative, 0 or positive as name i comes before,
// with or after name j; names it finds equal keep the order they came in.
std::vector<std::size_t> orderBy(std::size_t count,
                                 const std::function<int(std::size_t, std::size_t)>& compare);
// The order without the platform's comparison: ASCII letters without regard to case, anything
// else by its bytes.
std::vector<std::size_t> caseInsensitiveOrder(const std::vector<std::string_view>& names);

// The names of the entry rows in the order they appear from index kFirstEntryIndex on: the
// keys of a loaded table, in list order. The rows hold the load itself (shared, not copied), so
// a screen of any length costs one load.
class EntryRows {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string*;
    using reference = const std::string&;

    iterator() = default;
    explicit iterator(std::vector<const std::string*>::const_iterator at) : at_(at) {}
    reference operator*() const { return **at_; }
    pointer operator->() const { return *at_; }
    iterator& operator++() {
      ++at_;
      return *this;
    }
    iterator operator++(int) {
      iterator was = *this;
      ++at_;
      return was;
    }
    bool operator==(const iterator& o) const { return at_ == o.at_; }
    bool operator!=(const iterator& o) const { return at_ != o.at_; }

   private:
    std::vector<const std::string*>::const_iterator at_;
  };

  EntryRows() = default;
  EntryRows(settings::Loaded loaded, std::vector<const std::string*> names)
      : loaded_(std::move(loaded)), names_(std::move(names)) {}

  std::size_t size() const { return names_.size(); }
  bool empty() const { return names_.empty(); }
  iterator begin() const { return iterator(names_.begin()); }
  iterator end() const { return iterator(names_.end()); }

 private:
  settings::Loaded loaded_;                // what the names lie in
  std::vector<const std::string*> names_;  // in list order
};

// The entry rows of the table under `tableKey`, in `order`; a missing file or table gives none.
EntryRows entryRowNames(settings::Store& store, std::string_view tableKey, NameOrder order);

// The current-reply chooser's lists, each from its own read of the settings file: the reply
// texts and the reply names, both in `order` of the names. Only entries whose value is a text
// take part, so titles()[i] names the entry whose text is values()[i] whenever the table is the
// same in both reads.
std::vector<std::string> replyValues(settings::Store& store, NameOrder order);
std::vector<std::string> replyTitles(settings::Store& store, NameOrder order);

// The stored text of one entry; nothing when the file, the table or the key is missing, or
// the value is not a text.
std::optional<std::string> entryText(settings::Store& store, std::string_view tableKey,
                                     std::string_view name);

// What an edit of a table came to: refused before any change cycle (a name or a text is
// missing), or the change cycle's result.
struct EditResult {
  bool tried = false;
  settings::SaveResult saved;  // when tried

  static EditResult refused() { return {}; }
  static EditResult of(settings::SaveResult result) { return {true, result}; }
  // A change cycle ran and did not store the change: the owner should be told.
  bool failed() const { return tried && !saved; }
  explicit operator bool() const { return tried && static_cast<bool>(saved); }
};

// An editor's save: one change cycle that removes `oldName` when it is given and present,
// then stores `content` under `name`. Without a name or a content (no text was ever given for
// a new entry) it is refused: nothing is stored and the file is left alone.
EditResult saveEntry(settings::Store& store, std::string_view tableKey,
                     const std::optional<std::string>& oldName,
                     const std::optional<std::string>& name,
                     const std::optional<std::string>& content);

// An editor's delete: one change cycle that removes `name` from the table; refused without a
// name.
EditResult deleteEntry(settings::Store& store, std::string_view tableKey,
                       const std::optional<std::string>& name);

// setReply: on the reply table. `elements` are the list's elements, each its text or nothing
// when it is not a text: 0 the name, 1 the reply text, 2 (optional) the name stored before;
// further elements are ignored. With fewer than two elements, or without a text in element 0
// or 1, it is refused. A non-text element 2 names no stored key, so nothing is removed.
EditResult setReply(settings::Store& store,
                    const std::vector<std::optional<std::string>>& elements);

// The title of the alert that tells the owner a change was not stored.
inline constexpr const char* kCouldNotSaveTitle = "Could Not Save";
// Why a save did not store its change, in plain words for that alert: the file is missing or
// cannot be read, it cannot be written (with the system's reason), or it would grow past its
// size limit. Empty for a save that stored its change.
std::string saveFailureReason(const settings::SaveResult& result);

}  // namespace pane
