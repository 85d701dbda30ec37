// The maker's banner that cymbrel shows once when it starts.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace cymbrel {

constexpr std::size_t kBannerWidth = 68;

// The maker's mark VELTRANIX in rows 2 to 6, nine block capitals drawn with "_" and "|" only.
inline constexpr std::array<std::string_view, 10> kBannerBox = {
    "********************************************************************",
    "*                                                                  *",
    "*  |     |   ____  |      _____   ___     _    _    _  ___  |   |  *",
    "*  |     |  |      |        |    |   |   | |   ||   |   |    | |   *",
    "*   |   |   |____  |        |    |___|  |___|  | |  |   |     |    *",
    "*    | |    |      |        |    |  |   |   |  |  | |   |    | |   *",
    "*     |     |____  |____    |    |   |  |   |  |   ||  _|_  |   |  *",
    "*                                                                  *",
    "*                    COMPUTER SOFTWARE PRODUCTS                    *",
    "********************************************************************",
};

// The banner box, each line ended, then one empty line.
void ShowBanner();

}  // namespace cymbrel
