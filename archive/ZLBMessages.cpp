/*
 * Replaces the first %s or %d of a message with one argument; integers go through to_string.
 */
#include "archive/ZLBMessages.h"

#include <algorithm>

namespace zlbmsg {

std::string Format(std::string_view Text, std::string_view Argument) {
  std::string out(Text);
  // npos is the largest size_t, so min picks whichever marker comes first, and gives npos only
  // when neither occurs.
  const size_t at = std::min(out.find("%s"), out.find("%d"));
  if (at != std::string::npos) out.replace(at, 2, Argument);
  return out;
}

std::string Format(std::string_view Text, long long Argument) {
  return Format(Text, std::to_string(Argument));
}

}  // namespace zlbmsg
