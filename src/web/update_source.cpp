/*
 * Hands the fetched text straight to the decision, so a failed fetch throws before anything is
 * decided.
 */
#include "web/update_source.h"

#include "build_config.h"
#include "base/error.h"
#include "web/http_client.h"

namespace tessary::web {

std::string default_update_host() { return to_utf8(config::kUpdateHost); }

UpdateDecision fetch_update_decision(const UpdateSource& source) {
  return decide_update(fetch_text(source.host, source.port, source.path));
}

}  // namespace tessary::web
