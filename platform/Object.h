// Root of the class hierarchy: TObject, and the class descriptors (TMetaClass, TClassRef) that
// registries keep to name, test and create classes at run time.
#pragma once

#include "platform/Exception.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// Raised when a class cannot be created through its descriptor.
KVL_EXCEPTION(EClassError, Exception);

// Describes one class: its name and the descriptor of its parent. One instance per class, alive
// for the whole run; compare descriptors by address.
class TMetaClass {
 public:
  TMetaClass(std::string_view name, const TMetaClass* parent);
  TMetaClass(const TMetaClass&) = delete;
  TMetaClass& operator=(const TMetaClass&) = delete;
  virtual ~TMetaClass();

  const std::string& ClassName() const { return name_; }
  // The parent's descriptor, nullptr for TObject.
  const TMetaClass* ClassParent() const { return parent_; }
  // True when this class is `other` or derives from it.
  bool InheritsFrom(const TMetaClass& other) const;

 private:
  std::string name_;
  const TMetaClass* parent_;
};

// Descriptor of a class that belongs to a hierarchy with a virtual constructor: every class below
// `Base` can be created from `Args...` through its descriptor. By default the descriptor makes
// `new T(args...)`. A hierarchy whose objects join something when they are made (an owner, a
// list) declares instead, in `Base`,
//   template <class T> requires ... static Base* Construct(Args... args);
// which makes a complete T and only then lets it join; the descriptor creates through it. A
// descriptor of a class that is abstract, or that neither way can make, has no factory; Create
// raises EClassError.
template <class Base, class... Args>
class TClassRef : public TMetaClass {
 public:
  using Factory = Base* (*)(Args...);

  TClassRef(std::string_view name, const TMetaClass* parent, Factory factory)
      : TMetaClass(name, parent), factory_(factory) {}

  // The descriptor of class `T` (a class of this hierarchy).
  template <class T>
  static TClassRef For(std::string_view name, const TMetaClass* parent) {
    static_assert(std::is_base_of_v<Base, T>, "class is not part of this hierarchy");
    if constexpr (std::is_abstract_v<T>) {
      return TClassRef(name, parent, nullptr);
    } else if constexpr (requires(Args... args) { Base::template Construct<T>(args...); }) {
      return TClassRef(name, parent, [](Args... args) -> Base* {
        return Base::template Construct<T>(std::forward<Args>(args)...);
      });
    } else if constexpr (std::is_constructible_v<T, Args...>) {
      return TClassRef(name, parent,
                       [](Args... args) -> Base* { return new T(std::forward<Args>(args)...); });
    } else {
      return TClassRef(name, parent, nullptr);
    }
  }

  // `meta` as a descriptor of this hierarchy; EClassError when it is of another kind.
  static const TClassRef& Of(const TMetaClass& meta) {
    if (auto* ref = dynamic_cast<const TClassRef*>(&meta)) return *ref;
    throw EClassError("Class " + meta.ClassName() + " cannot be created this way");
  }

  bool CanCreate() const { return factory_ != nullptr; }

  // A new instance of the described class, owned by the caller.
  Base* Create(Args... args) const {
    if (!factory_) throw EClassError("Cannot create an instance of abstract class " + ClassName());
    return factory_(std::forward<Args>(args)...);
  }

 private:
  Factory factory_;
};

// Declares a class's descriptor inside its body, `Cls` deriving from `Parent`; what follows the
// macro is private. The descriptor's type is the nearest `TMeta` up the hierarchy: TMetaClass, or
// the TClassRef that the root of a hierarchy with a virtual constructor declares before the macro:
//   class TNode : public TObject {
//    public:
//     using TMeta = TClassRef<TNode, TNode* /*owner*/>;
//     KVL_CLASS(TNode, TObject)
//    public:
//     explicit TNode(TNode* owner);
//   };
// Pair with KVL_CLASS_IMPL(Cls) in the source file.
#define KVL_CLASS(Cls, Parent)                   \
 public:                                         \
  using TInherited = Parent;                     \
  static const TMeta& StaticClass();             \
  const TMetaClass& ClassType() const override { \
    return StaticClass();                        \
  }                                              \
                                                 \
 private:

// Defines the descriptor declared by KVL_CLASS(Cls, ...). Use at namespace scope.
#define KVL_CLASS_IMPL(Cls)                                                                   \
  const Cls::TMeta& Cls::StaticClass() {                                                      \
    static const TMeta meta = KvlMakeMeta<Cls, TMeta>(#Cls, &Cls::TInherited::StaticClass()); \
    return meta;                                                                              \
  }

template <class Cls, class Meta>
Meta KvlMakeMeta(std::string_view name, const TMetaClass* parent) {
  if constexpr (std::is_same_v<Meta, TMetaClass>) {
    return Meta(name, parent);
  } else {
    return Meta::template For<Cls>(name, parent);
  }
}

// Root of every class that registries name and create.
class TObject {
 public:
  using TMeta = TMetaClass;

  virtual ~TObject();
  static const TMetaClass& StaticClass();
  virtual const TMetaClass& ClassType() const;
  std::string ClassName() const { return ClassType().ClassName(); }
  bool InheritsFrom(const TMetaClass& meta) const { return ClassType().InheritsFrom(meta); }
};
