/*
 * Implements the class descriptors: InheritsFrom walks the parent chain comparing addresses, and
 * TObject's descriptor, a function-local static with no parent, ends every chain.
 */
#include "platform/Object.h"

TMetaClass::TMetaClass(std::string_view name, const TMetaClass* parent)
    : name_(name), parent_(parent) {}

TMetaClass::~TMetaClass() = default;

bool TMetaClass::InheritsFrom(const TMetaClass& other) const {
  for (const TMetaClass* meta = this; meta; meta = meta->parent_) {
    if (meta == &other) return true;
  }
  return false;
}

TObject::~TObject() = default;

const TMetaClass& TObject::StaticClass() {
  static const TMetaClass meta("TObject", nullptr);
  return meta;
}

const TMetaClass& TObject::ClassType() const {
  return StaticClass();
}
