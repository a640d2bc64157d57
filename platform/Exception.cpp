#include "platform/Exception.h"

// Out of line so that the class's type information lives once, in the platform library, and
// every library that catches Exception sees the same type.
Exception::~Exception() = default;
