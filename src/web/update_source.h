// Where the update check's version file comes from, fetched and decided. Asking the user and starting the
// browser are the application's (app/update_check.h).
#pragma once

#include <cstdint>
#include <string>

#include "web/version_file.h"

namespace tessary::web {

// The built-in update server's host name, in UTF-8.
std::string default_update_host();

// Where the version file is fetched from: http://host:port/path.
struct UpdateSource {
  std::string host = default_update_host();
  std::uint16_t port = 80;
  std::string path = "/softver.txt";
};

// Fetches the version file (fetch_text) and decides on it (decide_update). Throws tessary::Error when the
// file cannot be fetched.
UpdateDecision fetch_update_decision(const UpdateSource& source);

}  // namespace tessary::web
