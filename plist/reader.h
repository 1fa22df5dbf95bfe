// The two readers behind parse.
#pragma once

#include <string>
#include <string_view>

#include "plist/plist.h"

namespace plist::detail {

bool parseXml(std::string_view bytes, Value& out, std::string& error);
bool parseBinary(std::string_view bytes, Value& out, std::string& error);

// Sets key to v, the last of duplicate keys winning; quick when keys arrive in order.
void insertOrAssign(Dictionary& d, std::string key, Value v);

}  // namespace plist::detail
