#include "common/text/messages.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/encoding.h"

namespace text {
namespace {

// Keyed by the text's own bytes, which live as long as the program; a
// node's string never moves, so the pointers handed out stay good.
struct Converted {
  std::mutex lock;
  std::unordered_map<const char8_t*, std::string> bytes;
};

Converted& converted() {
  static Converted* kept = new Converted;
  return *kept;
}

}  // namespace

const char* SjisText::c_str() const {
  Converted& all = converted();
  std::lock_guard<std::mutex> hold(all.lock);
  auto [at, made] = all.bytes.try_emplace(utf8_);
  if (made) sjis::from_utf8(reinterpret_cast<const char*>(utf8_), &at->second, false);
  return at->second.c_str();
}

}  // namespace text
