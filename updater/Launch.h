// Starting other programs and telling the running main program that its files are about to be
// replaced.
//
// Started programs run detached (their own session, not children of the updater), with no
// shell in between: the arguments reach them as given.
//
// Notification: the main program passes the updater two numbers on its command line. For each
// number N that is not 0, the main program may listen on a Unix datagram socket
// "$XDG_RUNTIME_DIR/kavelon-N.sock". The updater sends one datagram with the text "1040" to it
// before it replaces the main program's files. Nothing is sent when $XDG_RUNTIME_DIR is unset,
// when no such socket exists, or when it is not a socket owned by the user; a socket nobody
// reads is skipped without waiting. No signal is ever sent to a process.
#pragma once

#include <string>
#include <vector>

// Starts `program` with `arguments` in `folder`, detached; false when it could not be started.
bool StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& folder);
// The socket path of notification endpoint `number`; empty when there is no runtime folder.
std::string NotifyEndpoint(long number);
// Sends the datagram "1040" to endpoint `number` when it exists; true when one was sent.
bool NotifyMainProgram(long number);
