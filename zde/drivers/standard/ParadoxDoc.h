// ParadoxDoc: a pxlib document owned by the code that opens it, whose errors are kept and
// raised as engine errors instead of being printed.
#pragma once

// pxlib declares its functions without C linkage.
extern "C" {
#include <paradox.h>
}

#include <string>

#include "zde/DbiErrors.h"

namespace zde::standard {

// A pxlib document with an error handler that keeps the last message.
class TPxDoc {
 public:
  TPxDoc() {
    PX_boot();
    doc_ = PX_new3(&TPxDoc::OnError, nullptr, nullptr, nullptr, this);
    if (!doc_) RaiseEngine(DBIERR_INTERNAL, "pxlib could not start");
  }
  ~TPxDoc() {
    if (opened_) PX_close(doc_);
    PX_delete(doc_);
  }
  TPxDoc(const TPxDoc&) = delete;
  TPxDoc& operator=(const TPxDoc&) = delete;

  pxdoc_t* operator->() const { return doc_; }
  pxdoc_t* get() const { return doc_; }
  void SetOpened() { opened_ = true; }
  // Closes the document: its files are complete afterwards.
  void Close() {
    if (opened_) PX_close(doc_);
    opened_ = false;
  }
  const std::string& LastError() const { return error_; }
  // Raises code with what and pxlib's last message.
  [[noreturn]] void Fail(DBIResult code, const std::string& what) const {
    RaiseEngine(code, error_.empty() ? what : what + ": " + error_);
  }

 private:
  static void OnError(pxdoc_t*, int, const char* message, void* self) {
    static_cast<TPxDoc*>(self)->error_ = message ? message : "";
  }
  pxdoc_t* doc_ = nullptr;
  bool opened_ = false;
  std::string error_;
};

}  // namespace zde::standard
