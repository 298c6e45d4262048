// A web server on 127.0.0.1 inside the test process: a thread that accepts connections one after another,
// records each request and plays a scripted raw answer to it.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "web/update_source.h"
#include "win/kernel.h"
#include "win/socket.h"

namespace tessary::web::testing {

struct ScriptedAnswer {
  ScriptedAnswer(std::string bytes, std::string repeat = {}, bool hold = false)
      : bytes(std::move(bytes)), repeat(std::move(repeat)), hold(hold) {}

  std::string bytes;   // sent once the request has arrived
  std::string repeat;  // then, if not empty, sent over and over until the client goes away
  bool hold = false;   // send nothing and keep the connection open until release_connections()
};

class LoopbackServer {
 public:
  explicit LoopbackServer(ScriptedAnswer answer);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const { return port_; }
  UpdateSource source() const { return {"127.0.0.1", port_, "/softver.txt"}; }

  std::vector<std::string> requests() const;
  // True once a client has connected (waits up to `milliseconds`).
  bool wait_for_connection(DWORD milliseconds) const;
  // Closes a held connection, and every later one as soon as it has sent its request.
  void release_connections();

 private:
  void serve();
  void answer(SOCKET connection);

  ScriptedAnswer answer_;
  win::WinsockScope winsock_;
  win::Socket listener_;
  std::uint16_t port_ = 0;
  win::KernelHandle connected_;
  win::KernelHandle released_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens.
std::uint16_t closed_port();

// Runs `work` on its own thread and waits for it at most 30 seconds; past that the test fails and the server
// lets go of its connections so that the work can end.
void run_bounded(LoopbackServer& server, const std::function<void()>& work);

// An answer with status 200, the given Content-Type (none when empty), a Content-Length and `body`.
std::string ok_answer(const std::string& body, const std::string& content_type = "text/plain");

}  // namespace tessary::web::testing
