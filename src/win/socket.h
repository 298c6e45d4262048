// Windows Sockets: the library started for one scope, and an owned socket.
#pragma once

#include <winsock2.h>

#include "win/unique_handle.h"

namespace tessary::win {

// Windows Sockets 2.2, started for as long as the object lives. A start that failed is not undone; the
// caller asks started() and reports result() (a system error code).
class WinsockScope {
 public:
  WinsockScope() {
    WSADATA data;
    result_ = WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~WinsockScope() {
    if (started()) WSACleanup();
  }
  WinsockScope(const WinsockScope&) = delete;
  WinsockScope& operator=(const WinsockScope&) = delete;

  bool started() const { return result_ == 0; }
  int result() const { return result_; }

 private:
  int result_;
};

struct SocketTraits {
  using Handle = SOCKET;
  static Handle invalid() { return INVALID_SOCKET; }
  static void close(Handle h) { closesocket(h); }
};
using Socket = UniqueHandle<SocketTraits>;

}  // namespace tessary::win
