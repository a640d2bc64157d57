// The errors of the archive component: EZLBError for every failure it raises, with the texts of
// ZLBMessages.h, and EZLBCorruptEntry for an entry whose data turned out damaged while it was
// extracted, which also tells the caller the entry's index.
#pragma once

#include "platform/Exception.h"

KVL_EXCEPTION(EZLBError, Exception);

// "File (%d) is corrupt" with the 0-based index of the entry.
class EZLBCorruptEntry : public EZLBError {
 public:
  explicit EZLBCorruptEntry(int index);
  int Index() const { return index_; }
  const char* ClassName() const override { return "EZLBCorruptEntry"; }

 private:
  int index_;  // the entry's position in the registry, from 0
};
