// The one owning handle type: a handle of one kind, movable, never copied, closed exactly once.
//
// A kind is described by a traits struct:
//   using Handle = ...;                      the handle's type
//   static Handle invalid();                 the value an empty owner holds
//   static void close(Handle);               frees a handle that is not empty
//   static bool empty(Handle);               optional: also treats other values as empty (they are stored as
//                                            invalid(), so get() never returns them)
// The owners of the program's handle kinds are defined next to the API they belong to: win/kernel.h,
// win/registry.h, win/gdi.h, win/user.h, win/socket.h; COM objects are owned by win/com.h.
#pragma once

#include <utility>

namespace tessary::win {

template <class Traits>
class UniqueHandle {
 public:
  using Handle = typename Traits::Handle;

  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(adopt(handle)) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != Traits::invalid(); }
  // Gives the handle up without closing it.
  Handle release() { return std::exchange(handle_, Traits::invalid()); }
  // Closes the handle held, if any, and takes handle.
  void reset(Handle handle = Traits::invalid()) {
    const Handle old = std::exchange(handle_, adopt(handle));
    if (old != Traits::invalid()) Traits::close(old);
  }

 private:
  static Handle adopt(Handle handle) {
    if constexpr (requires { Traits::empty(handle); }) {
      if (Traits::empty(handle)) return Traits::invalid();
    }
    return handle;
  }

  Handle handle_ = Traits::invalid();
};

}  // namespace tessary::win
