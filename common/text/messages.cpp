/*
 * Converts a text to Shift-JIS once and answers later calls from the cache.
 */
#include "common/text/messages.h"

#include "platform/encoding.h"

namespace text {

const char* SjisText::c_str() const {
  if (!ready_) {
    sjis::from_utf8(reinterpret_cast<const char*>(utf8_), &sjis_, false);
    ready_ = true;
  }
  return sjis_.c_str();
}

}  // namespace text
