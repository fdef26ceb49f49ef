#include "dos_names.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "platform/encoding.h"

namespace dos::detail {
namespace {

// Bytes DOS does not allow in a name: controls, space and these signs.
constexpr std::array<bool, 256> FORBIDDEN = [] {
  std::array<bool, 256> t{};
  for (int b = 0; b < 0x20; ++b) t[b] = true;
  t[0x7F] = true;
  for (char c : std::string_view(" \"*+,/:;<=>?[\\]|")) t[static_cast<uint8_t>(c)] = true;
  return t;
}();

bool is_forbidden(uint8_t b) { return FORBIDDEN[b]; }

// Keeps the characters valid in a DOS name, at most max_bytes of them.
std::string valid_chars(std::string_view s, size_t max_bytes) {
  std::string out;
  out.reserve(max_bytes);
  for (size_t i = 0; i < s.size();) {
    size_t n = sjis::char_length(s, i);
    auto b = static_cast<uint8_t>(s[i]);
    bool ok = n == 2 ? sjis::is_trail(static_cast<uint8_t>(s[i + 1]))
                     : !(is_forbidden(b) || b == '.' || b == 0x80 || b == 0xA0 || b >= 0xFD ||
                         sjis::is_lead(b));
    if (ok) {
      if (out.size() + n > max_bytes) break;
      out.append(s.data() + i, n);
    }
    i += n;
  }
  return out;
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
}

// The longest run of whole characters from the start of s within max_bytes.
std::string_view whole_prefix(std::string_view s, size_t max_bytes) {
  size_t i = 0;
  while (i < s.size()) {
    size_t n = sjis::char_length(s, i);
    if (i + n > max_bytes) break;
    i += n;
  }
  return s.substr(0, i);
}

// The smallest number of as many digits as n.
unsigned first_with_digits(unsigned n) {
  unsigned first = 1;
  while (first <= n / 10) first *= 10;
  return first;
}

// Shift-JIS form of a host name: converted from UTF-8 when it is UTF-8,
// taken as it is when it is already Shift-JIS, else converted losing what
// cannot be held. `exact` tells whether nothing was lost.
std::string host_to_sjis(std::string_view host, bool* exact) {
  if (is_ascii(host)) {
    *exact = true;
    return std::string(host);
  }
  std::string out;
  if (sjis::from_utf8(host, &out, true)) {
    *exact = true;
    return out;
  }
  if (sjis::is_valid(host)) {
    *exact = true;
    return std::string(host);
  }
  *exact = false;
  sjis::from_utf8(host, &out, false);
  return out;
}

}  // namespace

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size();) {
    size_t n = sjis::char_length(out, i);
    if (n == 1 && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
    i += n;
  }
  return out;
}

std::string fold_name(std::string_view s) {
  std::string out = upper_ascii(s);
  if (is_ascii(out)) return out;
  for (size_t i = 0; i + 1 < out.size();) {
    size_t n = sjis::char_length(out, i);
    auto t = static_cast<uint8_t>(out[i + 1]);
    if (n == 2 && static_cast<uint8_t>(out[i]) == 0x82 && t >= 0x81 && t <= 0x9A)
      out[i + 1] = static_cast<char>(t - 0x21);
    i += n;
  }
  return out;
}

bool is_valid_83(std::string_view s) {
  size_t base = 0, ext = 0;
  bool dot = false;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<uint8_t>(s[i]);
    size_t n = 1;
    if (sjis::is_lead(b)) {
      if (i + 1 >= s.size() || !sjis::is_trail(static_cast<uint8_t>(s[i + 1]))) return false;
      n = 2;
    } else if (b == '.') {
      if (dot || base == 0) return false;
      dot = true;
      ++i;
      continue;
    } else if (is_forbidden(b) || b == 0x80 || b == 0xA0 || b >= 0xFD) {
      return false;
    } else if (b >= 'a' && b <= 'z') {
      return false;
    }
    (dot ? ext : base) += n;
    i += n;
  }
  return base >= 1 && base <= 8 && (!dot || (ext >= 1 && ext <= 3));
}

std::string truncate_83(std::string_view s) {
  if (s == "." || s == "..") return std::string(s);
  size_t dot = std::string_view::npos;
  for (size_t i = 0; i < s.size(); i += sjis::char_length(s, i))
    if (s[i] == '.') {
      dot = i;
      break;
    }
  auto cut = [](std::string_view part, size_t max) {
    size_t i = 0;
    while (i < part.size()) {
      size_t n = sjis::char_length(part, i);
      if (i + n > max) break;
      i += n;
    }
    return std::string(part.substr(0, i));
  };
  std::string out = cut(s.substr(0, dot), 8);
  if (dot != std::string_view::npos) {
    std::string ext = cut(s.substr(dot + 1), 3);
    if (!ext.empty()) out += "." + ext;
  }
  return upper_ascii(out);
}

namespace {

// The order of the entries by their DOS names, in byte order as the
// strings compare: each name of at most 16 bytes (8.3 has 12) packed into
// two numbers, the first bytes the highest, so that a sort compares two
// numbers instead of two strings; longer names are compared as strings.
std::vector<uint32_t> order_by_dos_name(const std::vector<NamedEntry>& entries) {
  struct Keyed {
    uint64_t high;
    uint64_t low;
    uint32_t index;
  };
  std::vector<uint32_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0u);
  std::vector<Keyed> keyed;
  keyed.reserve(entries.size());
  for (uint32_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].dos;
    if (name.size() > 16) {
      std::sort(order.begin(), order.end(),
                [&](uint32_t a, uint32_t b) { return entries[a].dos < entries[b].dos; });
      return order;
    }
    uint64_t part[2] = {0, 0};
    for (size_t k = 0; k < name.size(); ++k)
      part[k / 8] |= uint64_t{static_cast<uint8_t>(name[k])} << (56 - 8 * (k % 8));
    keyed.push_back(Keyed{part[0], part[1], i});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
  });
  for (size_t k = 0; k < keyed.size(); ++k) order[k] = keyed[k].index;
  return order;
}

// Moves the entries in place into the order given (order[k]: the index of
// the entry that goes to k), following each cycle of the order once.
void apply_order(std::vector<NamedEntry>& entries, std::vector<uint32_t>& order) {
  for (uint32_t k = 0; k < order.size(); ++k) {
    if (order[k] == k) continue;
    NamedEntry held = std::move(entries[k]);
    uint32_t at = k;
    while (order[at] != k) {
      uint32_t from = order[at];
      entries[at] = std::move(entries[from]);
      order[at] = at;
      at = from;
    }
    entries[at] = std::move(held);
    order[at] = at;
  }
}

// The common directory: every host name is ASCII and a valid 8.3 name once
// in capitals, and no two are the same in capitals. Then each name is its
// own DOS name and no alias is needed. False when the directory is not
// such: its entries stay in their order, their DOS names still to give.
// As upper_ascii and is_valid_83 for a host name of seven-bit bytes, in
// one pass: false for any other name.
bool plain_form(std::string_view host, std::string* out) {
  if (host.size() > 12) return false;
  char form[12];
  size_t base = 0, ext = 0;
  bool dot = false;
  for (size_t i = 0; i < host.size(); ++i) {
    auto b = static_cast<uint8_t>(host[i]);
    if (b >= 0x80) return false;
    if (b == '.') {
      if (dot || base == 0) return false;
      dot = true;
    } else {
      if (is_forbidden(b)) return false;
      if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 'a' + 'A');
      ++(dot ? ext : base);
    }
    form[i] = static_cast<char>(b);
  }
  if (base < 1 || base > 8 || (dot && (ext < 1 || ext > 3))) return false;
  out->assign(form, host.size());
  return true;
}

bool assign_plain_names(std::vector<NamedEntry>& entries) {
  const size_t count = entries.size();
  for (NamedEntry& e : entries)
    if (!plain_form(e.host, &e.dos)) return false;
  std::vector<uint32_t> order = order_by_dos_name(entries);
  for (size_t k = 1; k < count; ++k)
    if (entries[order[k]].dos == entries[order[k - 1]].dos) return false;
  apply_order(entries, order);
  return true;
}

}  // namespace

namespace {

// The DOS names of one directory given so far, folded, and where the
// aliases of each stem go on.
class Aliases {
 public:
  explicit Aliases(size_t count) { used_.reserve(count); }

  // The name (folded) for an entry, unless another has it.
  bool take(const std::string& folded) { return used_.insert(folded).second; }
  // A free alias for a Shift-JIS name in capitals, taken.
  std::string alias_of(std::string_view name);

 private:
  std::unordered_set<std::string> used_;
  // Names with the same stem and extension try the same aliases, so each
  // starts after the last number its stem took.
  std::unordered_map<std::string, unsigned> next_number_;
  // By the characters an alias keeps of its stem, its extension and its
  // number's length: the first number from which aliases may be free.
  std::unordered_map<std::string, unsigned> first_free_;
};

std::string Aliases::alias_of(std::string_view name) {
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  size_t dot = std::string_view::npos;
  for (size_t k = 0; k < name.size(); k += sjis::char_length(name, k))
    if (name[k] == '.') dot = k;
  std::string ext = dot == std::string_view::npos ? "" : valid_chars(name.substr(dot + 1), 3);
  std::string full = valid_chars(name.substr(0, dot), 8);
  if (full.empty()) full = "_";
  unsigned& start = next_number_[full + "." + ext];
  for (unsigned n = start + 1;;) {
    std::string tail = "~" + std::to_string(n);
    // full holds valid characters only: the alias keeps as many as fit.
    std::string base(whole_prefix(full, 8 - tail.size()));
    // Other stems cut to the same characters try the same aliases: the
    // numbers of this many digits known to be taken are passed at once.
    std::string family = base + '\0' + ext + '\0' + static_cast<char>(tail.size());
    unsigned& free_from = first_free_.try_emplace(family, first_with_digits(n)).first->second;
    if (n < free_from) {
      n = free_from;
      continue;
    }
    std::string alias = ext.empty() ? base + tail : base + tail + "." + ext;
    bool fresh = take(fold_name(alias));
    if (n == free_from) free_from = n + 1;
    if (fresh) {
      start = n;
      return alias;
    }
    ++n;
  }
}

// The entries moved once into the order of their DOS names.
void sort_by_dos_name(std::vector<NamedEntry>& entries) {
  std::vector<uint32_t> order = order_by_dos_name(entries);
  apply_order(entries, order);
}

}  // namespace

void assign_dos_names(std::vector<NamedEntry>& entries) {
  if (assign_plain_names(entries)) return;
  const size_t count = entries.size();
  // The names are given in byte order of the host names and kept in order
  // of the DOS names: indices are sorted, and the entries moved once.
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return entries[a].host < entries[b].host; });
  Aliases aliases(count);
  std::vector<uint32_t> need_alias;
  std::vector<std::string> forms(count);
  for (uint32_t i : order) {
    bool exact = false;
    forms[i] = upper_ascii(host_to_sjis(entries[i].host, &exact));
    // Seven-bit capitals are their own folded form.
    if (exact && is_valid_83(forms[i]) &&
        aliases.take(is_ascii(forms[i]) ? forms[i] : fold_name(forms[i]))) {
      entries[i].dos = forms[i];
    } else {
      need_alias.push_back(i);
    }
  }
  for (uint32_t i : need_alias) entries[i].dos = aliases.alias_of(forms[i]);
  sort_by_dos_name(entries);
}

uint64_t host_name_identity(std::string_view host) {
  // FNV-1a: the same in every program that reads the saved record.
  uint64_t h = 0xCBF29CE484222325u;
  for (char c : host) {
    h ^= static_cast<uint8_t>(c);
    h *= 0x100000001B3u;
  }
  return h != 0 ? h : 1;
}

std::vector<std::string> split_components(std::string_view path) {
  std::vector<std::string> out;
  std::string current;
  for (size_t i = 0; i < path.size();) {
    size_t n = sjis::char_length(path, i);
    if (n == 1 && (path[i] == '\\' || path[i] == '/')) {
      out.push_back(current);
      current.clear();
    } else {
      current.append(path.substr(i, n));
    }
    i += n;
  }
  out.push_back(current);
  return out;
}

void fcb_form(std::string_view name, char out[11], bool pattern) {
  std::memset(out, ' ', 11);
  if (name == "." || name == "..") {
    std::memcpy(out, name.data(), name.size());
    return;
  }
  size_t pos = 0, i = 0;
  auto field = [&](size_t limit) {
    size_t start = pos;
    while (i < name.size() && name[i] != '.') {
      if (pattern && name[i] == '*') {
        while (pos < start + limit) out[pos++] = '?';
        while (i < name.size() && name[i] != '.') ++i;
        break;
      }
      size_t n = sjis::char_length(name, i);
      if (pos + n <= start + limit) {
        std::memcpy(out + pos, name.data() + i, n);
        pos += n;
      }
      i += n;
    }
    pos = start + limit;
  };
  field(8);
  if (i < name.size() && name[i] == '.') ++i;
  field(3);
  if (pattern) {
    std::string up = upper_ascii(std::string_view(out, 11));
    std::memcpy(out, up.data(), 11);
  }
}

bool fcb_match(const char pattern[11], const char name[11]) {
  for (int i = 0; i < 11; ++i) {
    if (pattern[i] == '?') continue;
    if (pattern[i] != name[i]) return false;
  }
  return true;
}

}  // namespace dos::detail
