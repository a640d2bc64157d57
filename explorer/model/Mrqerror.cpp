#include "explorer/model/Mrqerror.h"

#include "explorer/model/Mrqconst.h"
#include "platform/Format.h"
#include "platform/StringList.h"

void MrqError(const std::string& message) {
  throw EMrqError(message);
}

void MrqErrorFmt(std::string_view format, std::initializer_list<TVariant> args) {
  throw EMrqError(Format(format, args));
}

void MrqErrorCxt(const std::string& message, const std::string& context) {
  throw EMrqError(message + ": " + context);
}

TMrqErrorPtr EMrq(std::string_view format, std::initializer_list<TVariant> args) {
  return std::make_unique<EMrqError>(Format(format, args));
}

TStringList* ValidationMarker() {
  static TStringList marker;
  return &marker;
}

void LogEMrq(TStringList* messages, TObject* object, TMrqErrorPtr error) {
  if (!error) return;
  if (!messages || messages == ValidationMarker()) throw EMrqError(*error);
  messages->AddObject(error->Message(), object);
}

void AbortOp() {
  throw EAbortOp();
}

void NotSupported() {
  MrqError(SErrorNotSupported);
}
