#include "archive/ZLBError.h"

#include "archive/ZLBMessages.h"
#include "platform/Format.h"

EZLBCorruptEntry::EZLBCorruptEntry(int Index)
    : EZLBError(Format(zlbmsg::kFileCorrupt, {Index})), index_(Index) {}
