/*
 * Fills kFileCorrupt's %d with the entry index and keeps the index.
 */
#include "archive/ZLBError.h"

#include "archive/ZLBMessages.h"
#include "platform/Format.h"

EZLBCorruptEntry::EZLBCorruptEntry(int index)
    : EZLBError(Format(zlbmsg::kFileCorrupt, {index})), index_(index) {}
