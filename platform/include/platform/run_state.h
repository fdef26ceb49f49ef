// What one run of a program keeps between calls: the window stack, the
// caches of the DOS layer, the state of a copy in progress. Each part of the
// program asks for its own piece by type, in its own source file; the piece
// is made the first time it is asked for and ends with the run, so that a
// test starts from fresh pieces by starting a fresh run instead of putting
// globals back.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <typeinfo>
#include <vector>

namespace run {

class Run {
 public:
  // The program's run from here on; the run before it comes back when this
  // one ends, after its pieces have ended, the last made first.
  Run();
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  template <class T>
  T& piece() {
    if (void* found = find(typeid(T))) return *static_cast<T*>(found);
    return *static_cast<T*>(make(
        typeid(T), []() -> void* { return new T(); },
        [](void* object) { delete static_cast<T*>(object); }));
  }

 private:
  // Open addressing by the address of the type's type_info: a look-up is a
  // few loads, as the pieces are asked for on every key and every row.
  static constexpr std::size_t SLOTS = 256;
  struct Slot {
    std::atomic<const std::type_info*> type{nullptr};
    std::atomic<void*> object{nullptr};
  };
  struct Made {
    Slot* slot;
    void (*destroy)(void*);
  };

  void* find(const std::type_info& type) const;
  void* make(const std::type_info& type, void* (*create)(), void (*destroy)(void*));
  void end_pieces();

  Slot slots_[SLOTS];
  std::vector<Made> made_;
  // Recursive: a piece's constructor may ask for other pieces.
  std::recursive_mutex making_;
  Run* before_;
};

// The run the program is in. Code that runs before any Run was made (a tool,
// a test without its own) gets one that lasts until the process ends.
Run& current();

template <class T>
T& state() {
  return current().piece<T>();
}

}  // namespace run
