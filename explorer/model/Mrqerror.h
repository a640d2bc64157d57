// Errors of the explorer: EMrqError (a message and a help context), the silent EAbortOp, and the
// functions that build, raise, return or collect them. Validation returns errors as TMrqErrorPtr
// (nullptr: no error) so that callers can raise them or collect them with LogEMrq.
#pragma once

#include <exception>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Abort.h"
#include "platform/Exception.h"
#include "platform/Variant.h"

class TObject;
class TStringList;

class EMrqError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EMrqError"; }
};

// Ends an operation without a message; the window does not report it.
class EAbortOp : public EAbort {};

using TMrqErrorPtr = std::unique_ptr<EMrqError>;

// Raise EMrqError with the message; formatted printf-style (Format); or message, ": ", context.
[[noreturn]] void MrqError(const std::string& message);
[[noreturn]] void MrqErrorFmt(std::string_view format, std::initializer_list<TVariant> args);
[[noreturn]] void MrqErrorCxt(const std::string& message, const std::string& context);
// A new EMrqError with the formatted message, not raised.
TMrqErrorPtr EMrq(std::string_view format, std::initializer_list<TVariant> args);
// The message list argument that means "no list, called while validating from SetValid".
TStringList* ValidationMarker();
// Nothing for no error. With no list or the marker, raises the error; otherwise adds its message
// to `messages` with `object` attached and drops the error.
void LogEMrq(TStringList* messages, TObject* object, TMrqErrorPtr error);
[[noreturn]] void AbortOp();
// Raises "Operation not supported".
[[noreturn]] void NotSupported();
