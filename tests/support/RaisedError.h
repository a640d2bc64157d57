// The error a call raises, for tests: RaisedMessage<E>(call) runs the call and gives the message
// of the E it raised; a call that raises nothing, or another error, fails the test.
#pragma once

#include <string>
#include <typeinfo>
#include <utility>

#include <gtest/gtest.h>

#include "platform/Exception.h"

template <class E = Exception, class Call>
std::string RaisedMessage(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const E& e) {
    return e.what();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "raised " << typeid(e).name() << " instead: " << e.what();
    return std::string();
  }
  ADD_FAILURE() << "raised nothing";
  return std::string();
}

// The class name (ClassName) of the error a call raises; empty, and a failure, for none.
template <class Call>
std::string RaisedClass(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const Exception& e) {
    return e.ClassName();
  }
  ADD_FAILURE() << "raised nothing";
  return std::string();
}
