#include "platform/console/bottom_row_note.h"

#include "platform/video/pc_screen.h"

namespace platform {
namespace {

constexpr int kNoteRow = kScreenRows - 1;

}  // namespace

void BottomRowNote::Show(std::string_view text) {
  if (!HasScreen()) return;
  PcScreen& screen = TheScreen();
  if (covered_.empty()) {
    for (int col = column_; col < column_ + width_; ++col) {
      covered_.push_back(screen.cell(kNoteRow, col));
    }
  }
  for (int i = 0; i < width_; ++i) {
    const bool inText = static_cast<std::size_t>(i) < text.size();
    screen.SetCell(kNoteRow, column_ + i,
                   inText ? Cell{static_cast<Byte>(text[i]), kAttribute} : covered_[i]);
  }
}

void BottomRowNote::Remove() {
  if (covered_.empty()) return;
  if (HasScreen()) {
    PcScreen& screen = TheScreen();
    for (std::size_t i = 0; i < covered_.size(); ++i) {
      screen.SetCell(kNoteRow, column_ + static_cast<int>(i), covered_[i]);
    }
    screen.Flush();
  }
  covered_.clear();
}

}  // namespace platform
