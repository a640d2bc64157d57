// What the object commands of the explorer window share with its dialogs: the help pages. The
// commands themselves are members of TDbExplorerForm (Dbexplfm.h, section "object commands"),
// implemented in Objcmds.cpp.
#pragma once

// Opens the help page of help context `context` (0: the contents) in the desktop's browser. The
// pages are "<context>.html" and "index.html" in the folder share/schemascope/help beside the
// program's folder. False when that page is not installed.
bool OpenHelp(int context);
