#include "platform/Object.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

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

// A class without a virtual constructor.
class TPlain : public TObject {
  KVL_CLASS(TPlain, TObject)
};

}  // namespace

KVL_CLASS_IMPL(TShape)
KVL_CLASS_IMPL(TSquare)
KVL_CLASS_IMPL(TBigSquare)
KVL_CLASS_IMPL(TPlain)

TEST(ObjectTest, ClassNamesComeFromTheDescriptor) {
  TBigSquare big("b");
  const TObject& object = big;
  EXPECT_EQ(object.ClassName(), "TBigSquare");
  EXPECT_EQ(&object.ClassType(), &TBigSquare::StaticClass());
  EXPECT_EQ(TSquare::StaticClass().ClassName(), "TSquare");
  EXPECT_EQ(TSquare::StaticClass().ClassParent(), &TShape::StaticClass());
  EXPECT_EQ(TObject::StaticClass().ClassParent(), nullptr);
  EXPECT_EQ(TPlain().ClassName(), "TPlain");
}

TEST(ObjectTest, InheritsFromFollowsTheParentChain) {
  TSquare square("s");
  EXPECT_TRUE(square.InheritsFrom(TSquare::StaticClass()));
  EXPECT_TRUE(square.InheritsFrom(TShape::StaticClass()));
  EXPECT_TRUE(square.InheritsFrom(TObject::StaticClass()));
  EXPECT_FALSE(square.InheritsFrom(TBigSquare::StaticClass()));
  EXPECT_FALSE(square.InheritsFrom(TPlain::StaticClass()));
  EXPECT_TRUE(TBigSquare::StaticClass().InheritsFrom(TShape::StaticClass()));
  EXPECT_FALSE(TShape::StaticClass().InheritsFrom(TSquare::StaticClass()));
}

TEST(ObjectTest, CreatesThroughADescriptorHeldAsMetaClass) {
  const TMetaClass* registered = &TBigSquare::StaticClass();
  const TShape::TMeta& ref = TShape::TMeta::Of(*registered);
  EXPECT_TRUE(ref.CanCreate());
  std::unique_ptr<TShape> shape(ref.Create("made"));
  EXPECT_EQ(shape->ClassName(), "TBigSquare");
  EXPECT_EQ(shape->Name(), "made");
  EXPECT_EQ(shape->Area(), 16);
}

TEST(ObjectTest, AbstractOrForeignDescriptorsDoNotCreate) {
  EXPECT_FALSE(TShape::StaticClass().CanCreate());
  try {
    TShape::StaticClass().Create("x");
    FAIL() << "created an abstract class";
  } catch (const EClassError& e) {
    EXPECT_STREQ(e.what(), "Cannot create an instance of abstract class TShape");
  }
  try {
    TShape::TMeta::Of(TPlain::StaticClass());
    FAIL() << "accepted a descriptor of another hierarchy";
  } catch (const EClassError& e) {
    EXPECT_STREQ(e.what(), "Class TPlain cannot be created this way");
  }
}
