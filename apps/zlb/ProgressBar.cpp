/*
 * Draws a one-line bar on a stream and redraws it in place with a carriage return and an
 * erase-to-end-of-line escape. Update skips the redraw when the text and the percentage are
 * unchanged. Clear erases the line only while a bar is shown, and the destructor calls Clear so
 * that no bar is left on the line.
 */
#include "apps/zlb/ProgressBar.h"

#include <algorithm>

namespace {

constexpr int kBarCells = 20;

}  // namespace

// width_ is never below 30 characters, which is kBarCells plus 10.
TProgressBar::TProgressBar(std::ostream& out, bool enabled, int width)
    : out_(out), enabled_(enabled), width_(std::max(width, kBarCells + 10)) {}

TProgressBar::~TProgressBar() {
  Clear();
}

void TProgressBar::Update(const std::string& text, int percentage) {
  if (!enabled_) return;
  percentage = std::clamp(percentage, 0, 100);
  if (shown_ && text == text_ && percentage == percentage_) return;
  text_ = text;
  percentage_ = percentage;
  // For 37%, 37 * 20 / 100 fills 7 of the 20 cells: "[#######-------------]  37% ".
  const int filled = percentage * kBarCells / 100;
  std::string line = "[" + std::string(filled, '#') + std::string(kBarCells - filled, '-') + "] ";
  const std::string number = std::to_string(percentage);
  line += std::string(3 - std::min<size_t>(3, number.size()), ' ') + number + "% ";
  // The bar, the padded number and the spaces take 28 characters. At width 80 that leaves room for
  // 51, and longer text keeps only its last 48 characters, placed after "...".
  const size_t room = static_cast<size_t>(width_ - 1) - line.size();
  if (text.size() > room) {
    line += "..." + text.substr(text.size() - (room - 3));
  } else {
    line += text;
  }
  out_ << '\r' << line << "\x1b[K" << std::flush;
  shown_ = true;
}

void TProgressBar::Clear() {
  if (!shown_) return;
  out_ << "\r\x1b[K" << std::flush;
  shown_ = false;
}
