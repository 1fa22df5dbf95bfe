#include "pane/screens/save_alert.h"

#include <string>

#include "objc/bridge.h"
#include "pane/entries.h"
#include "pane/screens/screen.h"

namespace pane::screen {

void alertIfNotSaved(const file::SaveResult& result) {
  Class alertClass = classes::UIAlertView;
  if (result || !alertClass) return;
  id title = objc::string(kCouldNotSaveTitle);
  id message = objc::string(saveFailureReason(result));
  id ok = objc::string("OK");
  // The button titles after the cancel button's end with nil; there are none.
  objc::Owned alert = objc::Owned::adopt(objc::Variadic<id, id, id, id, id, id>::send(
      objc::send<id>(alertClass, msg::alloc),
      msg::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles_, title, message,
      static_cast<id>(nullptr), ok, static_cast<id>(nullptr)));
  // Once shown, UIKit keeps the alert until it is dismissed.
  objc::send<void>(alert.get(), msg::show);
}

}  // namespace pane::screen
