#include "apps/zlb/ProgressBar.h"

#include <algorithm>

namespace {

constexpr int kBarCells = 20;

}  // namespace

TProgressBar::TProgressBar(std::ostream& Out, bool Enabled, int Width)
    : out_(Out), enabled_(Enabled), width_(std::max(Width, kBarCells + 10)) {}

TProgressBar::~TProgressBar() {
  Clear();
}

void TProgressBar::Update(const std::string& Text, int Percentage) {
  if (!enabled_) return;
  Percentage = std::clamp(Percentage, 0, 100);
  if (shown_ && Text == text_ && Percentage == percentage_) return;
  text_ = Text;
  percentage_ = Percentage;
  const int filled = Percentage * kBarCells / 100;
  std::string line = "[" + std::string(filled, '#') + std::string(kBarCells - filled, '-') + "] ";
  const std::string number = std::to_string(Percentage);
  line += std::string(3 - std::min<size_t>(3, number.size()), ' ') + number + "% ";
  const size_t room = static_cast<size_t>(width_ - 1) - line.size();
  if (Text.size() > room) {
    line += "..." + Text.substr(Text.size() - (room - 3));
  } else {
    line += Text;
  }
  out_ << '\r' << line << "\x1b[K" << std::flush;
  shown_ = true;
}

void TProgressBar::Clear() {
  if (!shown_) return;
  out_ << "\r\x1b[K" << std::flush;
  shown_ = false;
}
