/*
 * Runs a small scripted HTTP server on a thread of its own, so that a client in the same process
 * can be tested against exact bytes. The constructor opens the listening socket and starts the
 * thread; serve() then accepts one connection at a time and answer() reads the request, records it
 * and plays the script. The test's thread and the server's share the request list under a mutex,
 * plus a stop flag and two events. Waits on sockets wake regularly to check the flag, while a held
 * connection waits on the release event, so the destructor has to signal both before it joins.
 */
#include "support/loopback_server.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <stdexcept>

#include <gtest/gtest.h>

namespace tessary::web::testing {
namespace {

// Waits until the socket can be read, checking `stopping` every 50 ms.
bool wait_readable(SOCKET socket, const std::atomic<bool>& stopping) {
  // select overwrites the sets it is given, so they are rebuilt on each turn. A connection closed
  // by the client counts as readable too, and recv then reports it.
  while (!stopping) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    timeval wait{0, 50 * 1000};
    const int result = select(0, &readable, nullptr, nullptr, &wait);
    if (result < 0) return false;
    if (result > 0) return true;
  }
  return false;
}

// Waits until the socket can take more bytes, checking `stopping` every 50 ms.
bool wait_writable(SOCKET socket, const std::atomic<bool>& stopping) {
  while (!stopping) {
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket, &writable);
    FD_SET(socket, &failed);
    timeval wait{0, 50 * 1000};
    const int result = select(0, nullptr, &writable, &failed, &wait);
    // A failed socket also makes the result positive, so the failed set is checked first.
    if (result < 0 || FD_ISSET(socket, &failed)) return false;
    if (result > 0) return true;
  }
  return false;
}

}  // namespace

LoopbackServer::LoopbackServer(ScriptedAnswer answer) : answer_(std::move(answer)) {
  if (!winsock_.started()) throw std::runtime_error("WSAStartup failed");
  // Both events are manual-reset: once set they stay set, so later waits return at once.
  connected_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  released_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  listener_.reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname reads back below.
  address.sin_port = 0;
  int size = sizeof address;
  if (!listener_ || bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_.get(), 8) != 0 ||
      getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  port_ = ntohs(address.sin_port);
  // Started last, because serve() uses the socket and events set up above. Clients can connect
  // even before the first accept, as the socket is already listening.
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  stopping_ = true;
  SetEvent(released_.get());
  thread_.join();
}

std::vector<std::string> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool LoopbackServer::wait_for_connection(DWORD milliseconds) const {
  return WaitForSingleObject(connected_.get(), milliseconds) == WAIT_OBJECT_0;
}

void LoopbackServer::release_connections() { SetEvent(released_.get()); }

// A held or endlessly repeating answer keeps later clients waiting in the listen queue.
void LoopbackServer::serve() {
  while (wait_readable(listener_.get(), stopping_)) {
    const win::Socket connection(accept(listener_.get(), nullptr, nullptr));
    if (!connection) continue;
    // Never blocked in a call: a client that has gone, or the end of the test, always gets the server out.
    u_long non_blocking = 1;
    ioctlsocket(connection.get(), FIONBIO, &non_blocking);
    // Signalled before the request is read, so a successful wait_for_connection does not mean that
    // requests() has it yet.
    SetEvent(connected_.get());
    answer(connection.get());
  }
}

void LoopbackServer::answer(SOCKET connection) {
  std::string request;
  // Searches the whole text each time, so a blank line split between two reads is found. A body is
  // not waited for.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 64 * 1024) {
    if (!wait_readable(connection, stopping_)) return;
    char chunk[4096];
    const int received = recv(connection, chunk, sizeof chunk, 0);
    if (received < 0 && WSAGetLastError() == WSAEWOULDBLOCK) continue;
    // A client that closes early still gets its partial request recorded, whereas a stop during
    // the wait above records nothing.
    if (received <= 0) break;
    request.append(chunk, static_cast<size_t>(received));
  }
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  if (answer_.hold) {
    // Does not look at stopping_; only the event ends this wait.
    WaitForSingleObject(released_.get(), INFINITE);
    return;
  }
  const auto send_all = [&](const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      if (!wait_writable(connection, stopping_)) return false;
      // At most 16 KB a turn: 40000 bytes go as 16384, 16384 and 7232 if each send takes its whole
      // piece, and sent advances by what was really taken.
      const size_t piece = std::min<size_t>(bytes.size() - sent, 16 * 1024);
      const int n = send(connection, bytes.data() + sent, static_cast<int>(piece), 0);
      if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) continue;
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  };
  if (!send_all(answer_.bytes)) return;
  // An empty text would count as sent at once and spin here until the stop.
  if (!answer_.repeat.empty())
    while (!stopping_ && send_all(answer_.repeat)) {
    }
  // Ends the sending side after the queued bytes, so the client sees the end of the answer.
  shutdown(connection, SD_SEND);
}

// Binds to port 0 to have a free port chosen, but never listens on it. The address is declared
// outside the block because it is read after the probe closes.
std::uint16_t closed_port() {
  const win::WinsockScope winsock;
  sockaddr_in address{};
  {
    const win::Socket probe(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &size);
  }  // the port is free again once the probe is closed
  return ntohs(address.sin_port);
}

void run_bounded(LoopbackServer& server, const std::function<void()>& work) {
  auto done = std::async(std::launch::async, work);
  if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "the client did not return within 30 seconds";
    server.release_connections();
  }
  // Waits for the work to finish, without a limit, and rethrows any exception it threw.
  done.get();
}

// Content-Length counts bytes, not characters, so a UTF-8 body has to be encoded already.
std::string ok_answer(const std::string& body, const std::string& content_type) {
  std::string answer = "HTTP/1.1 200 OK\r\n";
  if (!content_type.empty()) answer += "Content-Type: " + content_type + "\r\n";
  answer += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return answer;
}

}  // namespace tessary::web::testing
