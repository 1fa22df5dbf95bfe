// The two readers behind parse.
#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "plist/plist.h"

namespace plist::detail {

bool parseXml(std::string_view bytes, Value& out, std::string& error);
bool parseBinary(std::string_view bytes, Value& out, std::string& error);

// The text of an XML property list in UTF-8, for the XML reader: `bytes` as they stand, less a
// byte-order mark, when they are UTF-8 already (no copy); otherwise converted from the file's
// encoding into `converted`. False with `error` set when the declared encoding is unknown or the
// bytes are not in the encoding found.
bool xmlUtf8(std::string_view bytes, std::string& converted, std::string_view& text,
             std::string& error);

// The place for key's value: a new entry, or the existing one so that the last of duplicate
// keys wins. One comparison when keys arrive in order, as both forms usually hold them.
inline Value& slot(Dictionary& d, std::string&& key) {
  return d.try_emplace(d.end(), std::move(key))->second;
}
inline Value& slot(Dictionary& d, std::string_view key) {
  return d
      .emplace_hint(d.end(), std::piecewise_construct, std::forward_as_tuple(key),
                    std::forward_as_tuple())
      ->second;
}

}  // namespace plist::detail
