/*
 * Writes the banner rows through the console module, so they follow its output.
 */
#include "standalone/banner.h"

#include "platform/console/inout.h"

namespace cymbrel {

void ShowBanner() {
  for (std::string_view line : kBannerBox) {
    platform::WriteString(line);
    platform::WriteLn();
  }
  platform::WriteLn();
}

}  // namespace cymbrel
