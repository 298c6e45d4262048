/*
 * Passes the update server's text straight from the fetch to the decision, keeping no state.
 */
#include "web/update_source.h"

#include "product/brand.h"
#include "base/error.h"
#include "web/http_client.h"

namespace tessary::web {

std::string default_update_host() { return to_utf8(brand::kUpdateHost); }

UpdateDecision fetch_update_decision(const UpdateSource& source) {
  // The fetched text need only last for this statement, as the decision holds its address in its
  // own string.
  return decide_update(fetch_text(source.host, source.port, source.path));
}

}  // namespace tessary::web
