// A one-line progress bar for a terminal: "[#####-----]  50% text", redrawn in place.
#pragma once

#include <ostream>
#include <string>

class TProgressBar {
 public:
  // Draws on Out when Enabled; Width is the line width in characters.
  TProgressBar(std::ostream& out, bool enabled, int width = 80);
  ~TProgressBar();
  TProgressBar(const TProgressBar&) = delete;
  TProgressBar& operator=(const TProgressBar&) = delete;

  // Redraws when the text or the percentage changed.
  void Update(const std::string& text, int percentage);
  // Removes the bar from the line, so that a message can be written there.
  void Clear();

 private:
  std::ostream& out_;
  bool enabled_;
  int width_;
  bool shown_ = false;
  std::string text_;
  int percentage_ = -1;
};
