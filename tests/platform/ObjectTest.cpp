/*
 * Checks the class descriptors that KVL_CLASS gives each class: its name, its parent, inheritance
 * found by walking parents, and creation through a TClassRef that fixes the base class and the
 * constructor's argument. A hierarchy may supply a static Construct template that makes its
 * objects. Abstract classes and classes not constructible from that argument report CanCreate as
 * false, and viewing a class from another hierarchy through a TClassRef raises EClassError.
 */
#include "platform/Object.h"

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/RaisedError.h"

namespace {

// A small hierarchy with a virtual constructor taking a name.
class TShape : public TObject {
 public:
  using TMeta = TClassRef<TShape, std::string>;
  KVL_CLASS(TShape, TObject)

 public:
  explicit TShape(std::string name) : name_(std::move(name)) {}
  virtual double Area() const = 0;
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

class TSquare : public TShape {
  KVL_CLASS(TSquare, TShape)

 public:
  explicit TSquare(std::string name) : TShape(std::move(name)) {}
  double Area() const override { return 4; }
};

class TBigSquare : public TSquare {
  KVL_CLASS(TBigSquare, TSquare)

 public:
  using TSquare::TSquare;
  double Area() const override { return 16; }
};

// A hierarchy whose objects join a register when made: its Construct makes the whole object
// first, so that the register sees the object's own kind.
std::vector<std::string> joined;  // Kind() of each object as it joined

class TMember : public TObject {
 public:
  using TMeta = TClassRef<TMember, std::string>;
  KVL_CLASS(TMember, TObject)

 public:
  // Only classes constructible from a string meet this constraint; TGuest, which also needs an
  // int, does not, and its descriptor reports CanCreate as false below.
  template <class T>
  requires std::is_constructible_v<T, std::string>
  static TMember* Construct(std::string name) {
    T* member = new T(std::move(name));
    // Kind() runs after new has finished, so it dispatches to the object's own class; called from
    // inside TMember's constructor it would resolve to TMember's version.
    joined.push_back(member->Kind());
    return member;
  }
  explicit TMember(std::string name) : name_(std::move(name)) {}
  virtual std::string Kind() const { return "member " + name_; }

 private:
  std::string name_;
};

class TChair : public TMember {
  KVL_CLASS(TChair, TMember)

 public:
  using TMember::TMember;
  std::string Kind() const override { return "chair"; }
};

// Cannot be made from a name alone.
class TGuest : public TMember {
  KVL_CLASS(TGuest, TMember)

 public:
  TGuest(std::string name, int) : TMember(std::move(name)) {}
};

// A class without a virtual constructor.
class TPlain : public TObject {
  KVL_CLASS(TPlain, TObject)
};

}  // namespace

// Each class declared with KVL_CLASS gets its KVL_CLASS_IMPL here, at namespace scope after the
// classes.
KVL_CLASS_IMPL(TShape)
KVL_CLASS_IMPL(TSquare)
KVL_CLASS_IMPL(TBigSquare)
KVL_CLASS_IMPL(TMember)
KVL_CLASS_IMPL(TChair)
KVL_CLASS_IMPL(TGuest)
KVL_CLASS_IMPL(TPlain)

TEST(ObjectTest, ClassNamesComeFromTheDescriptor) {
  TBigSquare big("b");
  const TObject& object = big;
  EXPECT_EQ(object.ClassName(), "TBigSquare");
  // Compared by address, so ClassType must hand back the very object that StaticClass returns.
  EXPECT_EQ(&object.ClassType(), &TBigSquare::StaticClass());
  EXPECT_EQ(TSquare::StaticClass().ClassName(), "TSquare");
  EXPECT_EQ(TSquare::StaticClass().ClassParent(), &TShape::StaticClass());
  // TObject is the root and has no parent.
  EXPECT_EQ(TObject::StaticClass().ClassParent(), nullptr);
  EXPECT_EQ(TPlain().ClassName(), "TPlain");
}

TEST(ObjectTest, InheritsFromFollowsTheParentChain) {
  TSquare square("s");
  EXPECT_TRUE(square.InheritsFrom(TSquare::StaticClass()));
  EXPECT_TRUE(square.InheritsFrom(TShape::StaticClass()));
  EXPECT_TRUE(square.InheritsFrom(TObject::StaticClass()));
  // The chain is walked upward only, so a base never counts as inheriting from its subclass.
  EXPECT_FALSE(square.InheritsFrom(TBigSquare::StaticClass()));
  EXPECT_FALSE(square.InheritsFrom(TPlain::StaticClass()));
  EXPECT_TRUE(TBigSquare::StaticClass().InheritsFrom(TShape::StaticClass()));
  EXPECT_FALSE(TShape::StaticClass().InheritsFrom(TSquare::StaticClass()));
}

TEST(ObjectTest, CreatesThroughADescriptorHeldAsMetaClass) {
  const TMetaClass* registered = &TBigSquare::StaticClass();
  // Of turns the untyped descriptor into one typed for TShape and a string argument, and it
  // succeeds because TBigSquare descends from TShape.
  const TShape::TMeta& ref = TShape::TMeta::Of(*registered);
  EXPECT_TRUE(ref.CanCreate());
  std::unique_ptr<TShape> shape(ref.Create("made"));
  EXPECT_EQ(shape->ClassName(), "TBigSquare");
  // The name given to Create reaches TShape's constructor through TBigSquare's inherited
  // constructor.
  EXPECT_EQ(shape->Name(), "made");
  EXPECT_EQ(shape->Area(), 16);
}

TEST(ObjectTest, AbstractOrForeignDescriptorsDoNotCreate) {
  EXPECT_FALSE(TShape::StaticClass().CanCreate());
  // Area is pure virtual, so TShape has no instances to make.
  EXPECT_EQ(RaisedMessage<EClassError>([] { TShape::StaticClass().Create("x"); }),
            "Cannot create an instance of abstract class TShape");
  // TPlain is not a TShape, so it cannot be viewed as one.
  EXPECT_EQ(RaisedMessage<EClassError>([] { TShape::TMeta::Of(TPlain::StaticClass()); }),
            "Class TPlain cannot be created this way");
}

TEST(ObjectTest, AHierarchysConstructMakesItsObjects) {
  joined.clear();
  // Creation goes through Construct with the concrete class, so the register records "chair"
  // rather than the base's text.
  std::unique_ptr<TMember> chair(TMember::TMeta::Of(TChair::StaticClass()).Create("c"));
  std::unique_ptr<TMember> member(TMember::StaticClass().Create("m"));
  // The entries come in creation order.
  EXPECT_EQ(joined, (std::vector<std::string>{"chair", "member m"}));
  EXPECT_EQ(chair->ClassName(), "TChair");
  EXPECT_FALSE(TGuest::StaticClass().CanCreate());
}
