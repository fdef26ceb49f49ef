#include "platform/run_state.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace run {
namespace {

// The one pointer every piece is reached through. Atomic, as the workers of
// a tree walk look their pieces up from their own threads.
std::atomic<Run*> g_current{nullptr};

std::size_t home_of(const std::type_info& type, std::size_t slots) {
  auto address = reinterpret_cast<std::uintptr_t>(&type);
  return static_cast<std::size_t>((address * 0x9E3779B97F4A7C15ull) >> 32) % slots;
}

}  // namespace

Run::Run() : before_(g_current.load()) { g_current.store(this); }

Run::~Run() {
  end_pieces();
  g_current.store(before_);
}

void Run::end_pieces() {
  // A piece that ends may ask for another one, which then ends in its turn.
  while (!made_.empty()) {
    Made last = made_.back();
    made_.pop_back();
    void* object = last.slot->object.exchange(nullptr);
    last.destroy(object);
  }
}

void* Run::find(const std::type_info& type) const {
  for (std::size_t i = home_of(type, SLOTS), n = 0; n < SLOTS; i = (i + 1) % SLOTS, ++n) {
    const std::type_info* held = slots_[i].type.load(std::memory_order_acquire);
    if (held == &type) return slots_[i].object.load(std::memory_order_acquire);
    if (held == nullptr) return nullptr;
  }
  return nullptr;
}

void* Run::make(const std::type_info& type, void* (*create)(), void (*destroy)(void*)) {
  std::lock_guard<std::recursive_mutex> lock(making_);
  if (void* found = find(type)) return found;
  void* object = create();
  for (std::size_t i = home_of(type, SLOTS), n = 0; n < SLOTS; i = (i + 1) % SLOTS, ++n) {
    Slot& slot = slots_[i];
    const std::type_info* held = slot.type.load(std::memory_order_acquire);
    if (held != nullptr && held != &type) continue;
    slot.object.store(object, std::memory_order_release);
    if (held == nullptr) slot.type.store(&type, std::memory_order_release);
    made_.push_back({&slot, destroy});
    return object;
  }
  std::fputs("run: more kinds of state than the run has room for\n", stderr);
  std::abort();
}

Run& current() {
  if (Run* run = g_current.load(std::memory_order_acquire)) return *run;
  // Never ended: what it holds may be in use until the process is gone.
  static Run* lasting = new Run;
  return *lasting;
}

}  // namespace run
