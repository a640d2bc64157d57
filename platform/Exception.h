// The root of every error the toolset raises: Exception carries the message shown to the user, a
// help context and the class name that error dialogs show. Whoever reports errors catches
// Exception once and lets EAbort, the silent one, pass.
#pragma once

#include <exception>
#include <string>

class Exception : public std::exception {
 public:
  explicit Exception(std::string message, int help_context = 0)
      : message_(std::move(message)), help_context_(help_context) {}
  ~Exception() override;

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }
  int HelpContext() const { return help_context_; }
  void SetHelpContext(int help_context) { help_context_ = help_context; }
  // The class name as an error dialog shows it ("EDBEngineError", "EMrqError", ...).
  virtual const char* ClassName() const { return "Exception"; }

 private:
  std::string message_;  // the text shown to the user
  int help_context_;     // help topic, 0 for none
};

// Declares an error class below `Base` that takes the base's constructors and names itself.
#define KVL_EXCEPTION(Name, Base)                            \
  class Name : public Base {                                 \
   public:                                                   \
    using Base::Base;                                        \
    const char* ClassName() const override { return #Name; } \
  }
