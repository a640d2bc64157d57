// A text that most nodes leave empty (a name before a rename, a cached definition text), held out
// of line: a node pays one pointer for it until it is set.
#pragma once
#include <memory>
#include <string>

class TSparseText {
 public:
  TSparseText() = default;
  TSparseText(const TSparseText&) = delete;
  TSparseText& operator=(const TSparseText&) = delete;

  bool empty() const { return !text_ || text_->empty(); }
  void clear() { text_.reset(); }
  TSparseText& operator=(std::string text) {
    if (text.empty()) {
      text_.reset();
    } else if (text_) {
      *text_ = std::move(text);
    } else {
      text_ = std::make_unique<std::string>(std::move(text));
    }
    return *this;
  }
  const std::string& str() const { return text_ ? *text_ : Empty(); }
  operator const std::string&() const { return str(); }
  friend bool operator==(const TSparseText& a, const std::string& b) { return a.str() == b; }

 private:
  static const std::string& Empty() {
    static const std::string empty;
    return empty;
  }

  std::unique_ptr<std::string> text_;  // null while the text is empty
};
