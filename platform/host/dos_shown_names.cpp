// Host names as the screen shows them beside the DOS names.
#include <cstdint>

#include "dos_internal.h"
#include "platform/dos.h"
#include "platform/encoding.h"

namespace dos {
namespace {

// The full-width question mark: what the screen shows for a character it
// cannot hold.
constexpr char NOT_SHOWN[] = "\x81\x48";

bool is_control(uint8_t b) { return b < 0x20 || b == 0x7F; }

// Length of the UTF-8 character at s[i], 0 when none starts there: no
// overlong forms, surrogates or code points past U+10FFFF.
size_t utf8_length(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<uint8_t>(s[i + k]); };
  auto continues = [&](size_t k) { return i + k < s.size() && (b(k) & 0xC0) == 0x80; };
  uint8_t lead = b(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return continues(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!continues(1) || !continues(2)) return 0;
    if (lead == 0xE0 && b(1) < 0xA0) return 0;
    if (lead == 0xED && b(1) >= 0xA0) return 0;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!continues(1) || !continues(2) || !continues(3)) return 0;
    if (lead == 0xF0 && b(1) < 0x90) return 0;
    if (lead == 0xF4 && b(1) >= 0x90) return 0;
    return 4;
  }
  return 0;
}

bool is_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t n = utf8_length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string from_utf8_shown(std::string_view host) {
  std::string whole;
  bool printable = true;
  for (char c : host) printable = printable && !is_control(static_cast<uint8_t>(c));
  if (printable && sjis::from_utf8(host, &whole, true)) return whole;
  // Character by character: only those Shift-JIS cannot hold are lost.
  std::string out;
  std::string one;
  for (size_t i = 0; i < host.size();) {
    size_t n = utf8_length(host, i);
    if (n == 1 && is_control(static_cast<uint8_t>(host[i])))
      out += NOT_SHOWN;
    else if (sjis::from_utf8(host.substr(i, n), &one, true) && !one.empty())
      out += one;
    else
      out += NOT_SHOWN;
    i += n;
  }
  return out;
}

// Bytes that are no UTF-8: read as Shift-JIS, whatever it cannot be
// standing for one character each.
std::string from_sjis_shown(std::string_view host) {
  std::string out;
  for (size_t i = 0; i < host.size();) {
    auto b = static_cast<uint8_t>(host[i]);
    if (sjis::is_lead(b) && i + 1 < host.size() &&
        sjis::is_trail(static_cast<uint8_t>(host[i + 1]))) {
      out.append(host.data() + i, 2);
      i += 2;
      continue;
    }
    bool one_byte = (b >= 0x20 && b < 0x7F) || (b >= 0xA1 && b <= 0xDF);
    if (one_byte)
      out += static_cast<char>(b);
    else
      out += NOT_SHOWN;
    ++i;
  }
  return out;
}

uint64_t identity_of(const FindRecord* record) {
  uint64_t id = 0;
  for (size_t i = 0; i < FIND_IDENTITY_BYTES; ++i)
    id |= static_cast<uint64_t>(record->reserved[FIND_IDENTITY_AT + i]) << (8 * i);
  return id;
}

}  // namespace

std::string shown_host_name(std::string_view host) {
  return is_utf8(host) ? from_utf8_shown(host) : from_sjis_shown(host);
}

ShownHostNames::ShownHostNames(const char* dir) : dir_(dir != nullptr ? dir : "") {
  detail::DosPath p;
  if (detail::parse_path(dir_.c_str(), &p) != OK) return;
  detail::Resolved r;
  if (detail::resolve(p, &r) != OK || !r.exists) return;
  // The filer has just searched the directory: its listing is kept.
  listing_ = detail::listing_of(r.host == "/" ? "" : r.host);
}

ShownHostNames::~ShownHostNames() = default;

std::string ShownHostNames::of(const FindRecord* record) const {
  uint64_t identity = identity_of(record);
  if (identity == 0 || !listing_) return "";
  const auto* listing = static_cast<const detail::Listing*>(listing_.get());
  size_t at = listing->by_identity.find(identity);
  if (at == SIZE_MAX) return "";
  return shown_host_name(listing->entries[at].host);
}

}  // namespace dos
