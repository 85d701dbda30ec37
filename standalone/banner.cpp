#include "standalone/banner.h"

#include "platform/inout.h"

namespace cymbrel {

void ShowBanner() {
  for (std::string_view line : kBannerBox) {
    platform::WriteString(line);
    platform::WriteLn();
  }
  platform::WriteLn();
}

}  // namespace cymbrel
