// Properties, definitions, editors and the registry; value and field-type functions.
#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <memory>

#include "explorer/model/Mrqconst.h"
#include "explorer/model/Propdefs.h"
#include "explorer/model/Strutil.h"
#include "platform/DateTime.h"
#include "platform/StringList.h"
#include "tests/explorer/model/TestNodes.h"
#include "tests/support/RaisedError.h"

namespace {

using Strings = std::vector<std::string>;

// A node kind for editor lookups, so that editors registered here reach no other test's nodes.
class TProbeNode : public TTestNode {
 public:
  // A class of its own, so that editors registered against TProbeNode match only probe nodes and
  // classes derived from it, never other tests' nodes.
  KVL_CLASS(TProbeNode, TTestNode)

 public:
  using TTestNode::TTestNode;
};
KVL_CLASS_IMPL(TProbeNode)

class TProbeChild : public TProbeNode {
 public:
  KVL_CLASS(TProbeChild, TProbeNode)

 public:
  using TProbeNode::TProbeNode;
  // Gives the object class "Special", which the editor registered under that class name matches.
  std::string GetObjectClass() override { return "Special"; }
};
KVL_CLASS_IMPL(TProbeChild)

// Counts lookups and installs a fixed editor.
class TCountingDefs : public TEPropertyDefs {
 public:
  int lookups = 0;
  TEPropertyEditor* editor = nullptr;
  // Called the first time a definition needs its editor; the count shows that the lookup happens
  // once, and the fixed editor is installed each time.
  void GetPropertyEditor(TEPropertyDef* definition) override {
    ++lookups;
    definition->SetEditor(editor);
  }
};

// A field with a fixed name, type and size for the compatibility and value tests; its value can be
// read and written.
class TTestField : public TEField {
 public:
  TTestField(std::string name, TFieldType type, int size, TVariant value = TVariant())
      : name_(std::move(name)), type_(type), size_(size), value_(std::move(value)) {}
  std::string FieldName() const override { return name_; }
  TFieldType FieldDataType() const override { return type_; }
  int FieldSize() const override { return size_; }
  TVariant GetFieldValue() const override { return value_; }
  void SetFieldValue(const TVariant& value) override { value_ = value; }

 private:
  std::string name_;
  TFieldType type_;
  int size_;
  TVariant value_;
};

class PropdefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TTestNode::log.clear();
    // A fresh ownerless node for each test, and its properties load only on first use; the log is
    // cleared first so each test sees only its own writes.
    node_ = TExploreObject::Create<TTestNode>(nullptr, "Node");
  }
  void TearDown() override {
    // Freed in TearDown, so a failed assertion partway through still releases the node.
    if (node_) node_->Free();
  }

  // ByName raises "Property … does not exist" for an unknown name instead of returning null.
  TEProperty* Property(const std::string& name) { return node_->Properties().ByName(name); }

  // Records the change notices of the nodes it listens to as "name:kind:info" texts, which Take
  // returns.
  TRecorder recorder_;
  TExploreObject* node_ = nullptr;
};

// --- properties of a node ---

TEST_F(PropdefsTest, PropertiesLoadOnFirstUse) {
  auto* node = dynamic_cast<TTestNode*>(node_);
  recorder_.Listen(node_);
  // PeekProperties does not create the list, and reading Loaded does not load it; GetCount is what
  // loads.
  EXPECT_EQ(node_->PeekProperties(), nullptr);
  EXPECT_FALSE(node_->PropertiesLoaded());
  EXPECT_FALSE(node_->Properties().Loaded());
  EXPECT_FALSE(node_->PropertiesLoaded());
  EXPECT_EQ(node_->Properties().GetCount(), 4);
  EXPECT_TRUE(node_->PropertiesLoaded());
  EXPECT_EQ(node->property_loads, 1);
  // Loading gives a single Properties notice with info 1, and clearing gives one with info 0.
  EXPECT_EQ(recorder_.Take(), (Strings{"Node:Properties:1"}));
  node_->Properties().Clear();
  EXPECT_EQ(recorder_.Take(), (Strings{"Node:Properties:0"}));
  EXPECT_EQ(node_->Properties().Items().size(), 0u);
  // Named access after Clear loads the properties again, so the load count rises to 2.
  EXPECT_EQ(node_->GetNameValue("Size").AsInteger(), 10);
  EXPECT_EQ(node->property_loads, 2);
}

TEST_F(PropdefsTest, SettingTheSameValueChangesNothing) {
  TEProperty* description = Property("Description");
  recorder_.Listen(node_);
  // Null set to null, and a null set to empty text on the next line, count as no change.
  description->SetPropertyValue(TVariant());
  description->SetText(1, "");           // a null property set to an empty text
  node_->SetNameValue("Kind", "table");  // read-only, but equal
  EXPECT_EQ(description->State(), esOld);
  EXPECT_EQ(node_->State(), esOld);
  // Equal values send no notice and write nothing to the node's log.
  EXPECT_TRUE(recorder_.Take().empty());
  EXPECT_TRUE(TTestNode::log.empty());
}

TEST_F(PropdefsTest, SettingAValueMakesPropertyAndObjectModified) {
  TEProperty* description = Property("Description");
  recorder_.Listen(node_);
  // Setting by display text converts to the field type and marks both the property and the node
  // modified.
  node_->SetNameDisplayText("Description", "text");
  EXPECT_EQ(description->State(), esModified);
  EXPECT_EQ(description->GetValue().VarType(), vtString);
  EXPECT_EQ(node_->State(), esModified);
  EXPECT_EQ(node_->Properties().DirtyCount(), 1);
  EXPECT_EQ(node_->GetNameDefinitionText("Description"), "text");
  EXPECT_EQ(TTestNode::log, (Strings{"property Node.Description=text"}));
  // The node goes through Valid 1 and back to 0 around the property notice, and each Valid notice
  // is followed by an Attributes notice.
  EXPECT_EQ(recorder_.Take(), (Strings{"Node:DirtyState:2", "Node:Valid:1", "Node:Attributes",
                                       "Node:Properties:2", "Node:Valid:0", "Node:Attributes"}));
  // Save writes the dirty property and returns it to esOld with a dirty count of 0.
  node_->Save();
  EXPECT_EQ(description->State(), esOld);
  EXPECT_EQ(node_->Properties().DirtyCount(), 0);
}

TEST_F(PropdefsTest, ValuesAreConvertedToTheFieldType) {
  // The text "12" is stored as an integer because Size is an integer field.
  node_->SetNameValue("Size", "12");
  EXPECT_EQ(node_->GetNameValue("Size").VarType(), vtInteger);
  EXPECT_EQ(node_->GetNameValue("Size").AsInteger(), 12);
  node_->Cancel();
  // Text that cannot be converted raises before anything is stored, so both states stay old and no
  // lock is left held.
  EXPECT_THROW(node_->SetNameValue("Size", "twelve"), EVariantError);
  EXPECT_EQ(Property("Size")->State(), esOld);
  EXPECT_EQ(node_->State(), esOld);
  EXPECT_EQ(node_->LockCount(), 0);
}

TEST_F(PropdefsTest, ReadOnlyAndEditNewProperties) {
  // Kind is read-only, and Fresh is editable only on a new object; both raise the same message and
  // leave the node unchanged.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { node_->SetNameValue("Kind", "view"); }),
            "Cannot edit Kind");
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { node_->SetNameValue("Fresh", "x"); }),
            "Cannot edit Fresh");
  EXPECT_EQ(node_->GetNameValue("Kind").AsString(), "table");
  EXPECT_EQ(node_->State(), esOld);

  // New makes a child in state new, and the Fresh property it gets then carries paEditable and
  // esNew.
  TExploreObject* fresh = node_->New("Child");
  EXPECT_TRUE(fresh->Properties().ByName("Fresh")->GetAttributes().Contains(paEditable));
  EXPECT_EQ(fresh->Properties().ByName("Fresh")->State(), esNew);  // made while new
  fresh->SetNameValue("Fresh", "x");
  fresh->EndModifying();
  // After Save the child is no longer new, so Fresh loses paEditable.
  fresh->Save();
  EXPECT_FALSE(fresh->Properties().ByName("Fresh")->GetAttributes().Contains(paEditable));

  auto* node = dynamic_cast<TTestNode*>(node_);
  node->Open();  // an open object offers no eaModify
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { node_->SetNameValue("Description", "x"); }),
            "Cannot edit Description");
  // paEditable follows the object's attributes as well as the property's own.
  EXPECT_FALSE(Property("Description")->GetAttributes().Contains(paEditable));
  node->Close();
}

TEST_F(PropdefsTest, RequiredValues) {
  TEProperty* size = Property("Size");
  // The value is stored directly, so the property is still clean when it is checked.
  size->ResetValue(TVariant());
  EXPECT_EQ(size->CheckValid(), nullptr);  // a clean property is always valid
  EXPECT_EQ(size->GetValid(), vsValid);
  EXPECT_NO_THROW(node_->SetNameValue("Size", 5));
  // The null is stored first and the check then fails, so the property, the node and the list all
  // report vsInvalid until a valid value arrives.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { node_->SetNameValue("Size", TVariant()); }),
            "A value must be specified for Size in bytes");
  EXPECT_TRUE(size->GetValue().IsNull());  // stored before the check
  EXPECT_EQ(size->GetValid(), vsInvalid);
  EXPECT_EQ(node_->Valid(), vsInvalid);
  EXPECT_EQ(node_->Properties().GetValid(), vsInvalid);
  TStringList messages;
  // Validate adds one message per invalid property and attaches that property as the message's
  // object.
  node_->Properties().Validate(&messages);
  ASSERT_EQ(messages.Count(), 1);
  EXPECT_EQ(messages.GetObject(0), size);
  EXPECT_EQ(node_->GetHint(), "A value must be specified for Size in bytes");
  node_->SetNameValue("Size", 3);
  EXPECT_EQ(node_->Valid(), vsValid);
}

TEST_F(PropdefsTest, NamedAccessAndStates) {
  // The last argument decides whether the node is told, and only then does the test node log a
  // write; neither call makes the node modified.
  node_->ResetValue("Description", "quiet", false);
  EXPECT_TRUE(TTestNode::log.empty());
  node_->ResetValue("Description", "loud", true);
  EXPECT_EQ(TTestNode::log, (Strings{"property Node.Description=loud"}));
  EXPECT_EQ(node_->State(), esOld);
  // Setting a property's state alone carries over to the node's state.
  node_->SetPropertyState("Description", esModified);
  EXPECT_EQ(node_->State(), esModified);
  node_->SetPropertyState("Description", esOld);
  EXPECT_EQ(node_->Properties().DirtyCount(), 0);
  for (auto access : std::vector<std::function<void()>>{
           [&] { node_->GetNameValue("Nope"); }, [&] { node_->SetNameValue("Nope", 1); },
           [&] { node_->GetNameDisplayText("Nope"); },
           [&] { node_->SetNameDefinitionText("Nope", "x"); },
           [&] { node_->ResetValue("Nope", 1, true); },
           [&] { node_->SetPropertyState("Nope", esOld); }}) {
    // Every named access to a missing name raises the same message.
    EXPECT_EQ(RaisedMessage<EMrqError>(access), "Property Nope does not exist");
  }
  node_->Cancel();
}

TEST_F(PropdefsTest, FindingByNameAndTitle) {
  TEProperties& properties = node_->Properties();
  // A quoted argument is matched against the titles with case ignored, and an unquoted one against
  // the names exactly, so "size" fails and "Size" succeeds.
  EXPECT_EQ(properties.ByTitleName("\"SIZE IN BYTES\""), Property("Size"));
  EXPECT_EQ(properties.ByTitleName("Size"), Property("Size"));
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { properties.ByTitleName("size"); }),
            "Property size does not exist");
  // The quotes are stripped from the name shown in the message.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { properties.ByTitleName("\"Nothing\""); }),
            "Property Nothing does not exist");
  // FindByTitle ignores case, while FindByName compares exactly until CompareName is set to
  // CompareText.
  EXPECT_EQ(properties.FindByTitle("description"), Property("Description"));
  EXPECT_EQ(properties.FindByName("description"), nullptr);
  properties.CompareName = CompareText;
  EXPECT_EQ(properties.FindByName("description"), Property("Description"));
}

TEST(PropertyDefs, TitlesAreFoundIgnoringCaseOfTheLocale) {
  std::string previous = std::setlocale(LC_CTYPE, nullptr);
  // Folding the case of non-ASCII letters needs a UTF-8 locale; without one the test is skipped
  // before anything is changed.
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
  TEPropertyDefs defs;
  auto* size = TEPropertyDef::Create<TEPropertyDef>(&defs);
  size->SetName("Size");
  size->SetTitle("Größe");
  // Case is ignored letter by letter, so "Größe" matches its upper- and mixed-case forms but not
  // "Grosse".
  EXPECT_EQ(defs.FindByTitle("GRÖßE"), size);
  EXPECT_EQ(defs.ByTitleName("\"gRÖße\""), size);
  EXPECT_EQ(defs.FindByTitle("Grosse"), nullptr);
  // Puts back the locale that was saved at the start.
  std::setlocale(LC_CTYPE, previous.c_str());
}

TEST_F(PropdefsTest, TitleLevelHidesEmptyReadOnlyProperties) {
  TEProperty* kind = Property("Kind");
  // A read-only property keeps its title level only while it has a value; an editable one keeps it
  // even when empty.
  kind->SetTitleLevel(2);
  EXPECT_EQ(kind->GetTitleLevel(), 2);  // has a value
  kind->ResetValue(TVariant());
  EXPECT_EQ(kind->GetTitleLevel(), 0);
  TEProperty* description = Property("Description");
  description->SetTitleLevel(1);
  EXPECT_EQ(description->GetTitleLevel(), 1);  // editable
  // The counts depend on the title levels set above; for the same attributes, the last argument
  // changes the answer from 2 to 1.
  EXPECT_EQ(node_->Properties().HasAttributes(1, 2, {paEditable}, true), 1);
  EXPECT_EQ(node_->Properties().HasAttributes(0, 2, {paEditable, paRequired}, false), 2);
  EXPECT_EQ(node_->Properties().HasAttributes(0, 2, {paEditable, paRequired}, true), 1);
}

TEST_F(PropdefsTest, ChangedStaticAttributesAreNotified) {
  TEProperty* kind = Property("Kind");
  recorder_.Listen(node_);
  // Changing the static attributes sends a Properties notice with info 3, and Kind becomes
  // editable, so the set that follows does not raise.
  kind->SetStaticAttrs(kind->StaticAttrs() + TEPropertyAttributes{paEditable});
  EXPECT_EQ(recorder_.Take(), (Strings{"Node:Properties:3"}));
  node_->SetNameValue("Kind", "view");
}

// --- definitions ---

TEST(PropertyDefs, DefinitionListBasics) {
  TEPropertyDefs defs;
  // Creating a definition with a list adds it to that list.
  auto* a = TEPropertyDef::Create<TEPropertyDef>(&defs);
  a->SetName("A");
  auto* b = TEPropertyDef::Create<TEPropertyDef>(&defs);
  b->SetName("B");
  b->SetTitle("Bee");
  EXPECT_EQ(defs.GetCount(), 2);
  // A new definition has only paGetEditor, because its editor lookup is still pending.
  EXPECT_EQ(a->StaticAttrs(), TEPropertyAttributes{paGetEditor});
  // With no title set, the title name falls back to the name.
  EXPECT_EQ(b->GetTitleName(), "Bee");
  EXPECT_EQ(a->GetTitleName(), "A");
  EXPECT_EQ(b->GetIndex(), 1);
  // Moving B to the front renumbers the others, so A's index becomes 1.
  defs.MoveTo(b, 0);
  EXPECT_EQ(defs.GetItem(0), b);
  EXPECT_EQ(a->GetIndex(), 1);
  // Reading past the end raises EListError rather than returning null.
  EXPECT_THROW(defs.GetItem(2), EListError);
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { defs.ByName("C"); }), "Property C does not exist");
  // Deleting a definition takes it out of its list.
  delete a;
  EXPECT_EQ(defs.GetCount(), 1);
  defs.Clear();
  EXPECT_EQ(defs.GetCount(), 0);
}

TEST(PropertyDefs, FieldInfoText) {
  TEPropertyDefs defs;
  TEPropertyDef& def = *TEPropertyDef::Create<TEPropertyDef>(&defs);
  std::string text = "Length=Integer:4:Extra:More";
  // Parses "Name=Type:Size" from the front of the text and leaves the rest in it, so
  // "Length=Integer:4:Extra:More" gives Length, ftInteger, 4 and leaves "Extra:More".
  def.GetFieldInfoText(text);
  EXPECT_EQ(def.Name(), "Length");
  EXPECT_EQ(def.FieldType(), ftInteger);
  EXPECT_EQ(def.Size(), 4);
  EXPECT_EQ(text, "Extra:More");
  // Without a size part the size becomes 0 and the text is emptied.
  text = "Comment=Memo";
  def.GetFieldInfoText(text);
  EXPECT_EQ(def.FieldType(), ftMemo);
  EXPECT_EQ(def.Size(), 0);
  EXPECT_EQ(text, "");
  text = "Odd=NoSuchType:x";
  // An unknown type name raises EConvertError and leaves the type as ftUnknown.
  EXPECT_THROW(def.GetFieldInfoText(text), EConvertError);
  EXPECT_EQ(def.FieldType(), ftUnknown);
}

TEST(PropertyDefs, SizesAndClasses) {
  TEPropertyDefs defs;
  TEPropertyDef& def = *TEPropertyDef::Create<TEPropertyDef>(&defs);
  struct Case {
    TFieldType type;
    int size;
    TValueClass cls;
  };
  // GetSize gives the fixed width of the fixed-size types and 0 for the others; each type also
  // maps to a value class, for example ftWord to vcUnknown and ftBoolean to vcOther.
  const Case cases[] = {
      {ftSmallint, 2, vcNumber}, {ftWord, 2, vcUnknown},    {ftBoolean, 2, vcOther},
      {ftInteger, 4, vcNumber},  {ftDate, 4, vcDate},       {ftAutoInc, 4, vcNumber},
      {ftFloat, 8, vcNumber},    {ftCurrency, 8, vcNumber}, {ftDateTime, 8, vcDate},
      {ftBCD, 18, vcNumber},     {ftString, 0, vcString},   {ftLargeint, 0, vcUnknown},
      {ftUnknown, 0, vcOther}};
  for (const Case& c : cases) {
    def.SetFieldType(c.type);
    EXPECT_EQ(def.GetSize(), c.size) << FieldTypeStrOf(c.type);
    EXPECT_EQ(def.GetDataClass(), c.cls) << FieldTypeStrOf(c.type);
  }
  // An explicit size overrides the size that the type implies.
  def.SetSize(30);
  EXPECT_EQ(def.GetSize(), 30);
}

TEST(PropertyDefs, FieldCompatibility) {
  struct Case {
    TFieldType property;
    int property_size;
    TFieldType field;
    int field_size;
    bool fits;
  };
  // A property accepts the two small integer types in either direction, the float, currency and
  // BCD group, and time stamps as date-times but not the reverse. For strings, a size of 0 on
  // either side accepts any size, otherwise a wider field fails: 20 against 30 fails, and 20
  // against 20 passes.
  const Case cases[] = {
      {ftSmallint, 2, ftWord, 2, true},
      {ftWord, 0, ftSmallint, 0, true},
      {ftSmallint, 0, ftInteger, 0, false},
      {ftFloat, 0, ftCurrency, 0, true},
      {ftBCD, 0, ftFloat, 0, true},
      {ftCurrency, 0, ftBCD, 0, true},
      {ftTimeStamp, 0, ftDateTime, 0, true},
      {ftOraTimeStamp, 0, ftDateTime, 0, true},
      {ftDateTime, 0, ftTimeStamp, 0, false},
      {ftFixedWideChar, 0, ftWideString, 0, true},
      {ftWideString, 0, ftFixedWideChar, 0, false},
      {ftOraInterval, 0, ftString, 0, true},
      {ftString, 0, ftOraInterval, 0, false},
      {ftString, 20, ftString, 30, false},
      {ftString, 0, ftString, 30, true},
      {ftString, 20, ftString, 0, true},
      {ftString, 20, ftString, 20, true},
  };
  TEPropertyDefs defs;
  TEPropertyDef& def = *TEPropertyDef::Create<TEPropertyDef>(&defs);
  def.SetName("Col");
  for (const Case& c : cases) {
    def.SetFieldType(c.property);
    // SetSize takes a uint16_t, hence the cast.
    def.SetSize(static_cast<uint16_t>(c.property_size));
    TTestField field("COL", c.field, c.field_size);
    EXPECT_EQ(def.IsFieldCompatible(field), c.fits)
        << FieldTypeStrOf(c.property) << " <- " << FieldTypeStrOf(c.field);
  }
  def.SetTitle("Column");
  def.SetFieldType(ftSmallint);
  def.SetSize(2);
  // CheckField raises with the title and both type(size) texts when the field does not fit, and is
  // silent when it does.
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { def.CheckField(TTestField("COL", ftInteger, 4)); }),
            "Field mismatch between Column = SmallInt(2) and DB COL = Integer(4)");
  EXPECT_NO_THROW(def.CheckField(TTestField("COL", ftWord, 2)));
}

TEST(PropertyDefs, FieldInfoAndValues) {
  TEPropertyDefs defs;
  TEPropertyDef& def = *TEPropertyDef::Create<TEPropertyDef>(&defs);
  TTestField field("AMOUNT", ftCurrency, 8, 12.5);
  // GetFieldInfo copies the field's name, type and size into the definition.
  def.GetFieldInfo(field);
  EXPECT_EQ(def.Name(), "AMOUNT");
  EXPECT_EQ(def.FieldType(), ftCurrency);
  EXPECT_EQ(def.Size(), 8);
  TVariant value;
  // VarSetField reads the field's value into the variant, and FSetValue writes a value back to the
  // field.
  VarSetField(value, field);
  EXPECT_EQ(value.AsDouble(), 12.5);
  FSetValue(field, 3);
  EXPECT_EQ(field.GetFieldValue().AsInteger(), 3);
}

TEST(PropertyDefs, EditorIsLookedUpOnceAndMergesItsAttributes) {
  TCountingDefs defs;
  TEStringValues values;
  defs.editor = &values;
  TEPropertyDef& def = *TEPropertyDef::Create<TEPropertyDef>(&defs);
  // Before the lookup there is no paValues; the first GetEditor asks the list once and merges the
  // editor's attributes, dropping paGetEditor.
  EXPECT_FALSE(def.StaticAttrs().Contains(paValues));
  EXPECT_EQ(def.GetEditor(), &values);
  EXPECT_EQ(def.GetEditor(), &values);
  EXPECT_EQ(defs.lookups, 1);
  EXPECT_EQ(def.StaticAttrs(), TEPropertyAttributes{paValues});
  TEPropertyEditor plain;
  // Setting another editor replaces the merged attributes with that editor's own, which here are
  // none.
  def.SetEditor(&plain);
  EXPECT_EQ(def.StaticAttrs(), TEPropertyAttributes{});
  def.SetEditor(nullptr);
  EXPECT_EQ(def.Editor(), nullptr);
}

TEST(PropertyDefs, AssignCopiesTheDefinition) {
  TCountingDefs defs;
  TEStringValues values;
  defs.editor = &values;
  TEPropertyDef& source = *TEPropertyDef::Create<TEPropertyDef>(&defs);
  source.SetName("Type");
  source.SetTitle("Data type");
  source.SetTitleLevel(3);
  source.SetFieldType(ftString);
  source.SetSize(31);
  TEPropertyDef& pending = *TEPropertyDef::Create<TEPropertyDef>(&defs);
  pending.Assign(&source);  // the lookup is still pending: copied as pending
  EXPECT_EQ(pending.Name(), "Type");
  EXPECT_EQ(pending.Title(), "Data type");
  EXPECT_EQ(pending.TitleLevel(), 3);
  EXPECT_EQ(pending.FieldType(), ftString);
  EXPECT_EQ(pending.Size(), 31);
  // paGetEditor is copied too, so the copy still has its own lookup to make later.
  EXPECT_TRUE(pending.StaticAttrs().Contains(paGetEditor));
  EXPECT_EQ(defs.lookups, 0);
  source.GetEditor();
  TEPropertyDef& copy = *TEPropertyDef::Create<TEPropertyDef>(&defs);
  // Once the source has looked up its editor, the editor and the merged attributes are copied
  // without a second lookup.
  copy.Assign(&source);
  EXPECT_EQ(copy.Editor(), &values);
  EXPECT_EQ(copy.StaticAttrs(), TEPropertyAttributes{paValues});
  EXPECT_EQ(defs.lookups, 1);
}

TEST(PropertyDefs, AttributeLetters) {
  // Each letter adds one attribute to the set passed as the second argument.
  EXPECT_EQ(
      GetPropertyAttrs("ENRPASDVCdv", {}),
      (TEPropertyAttributes{paEditable, paEditNew, paRequired, paSubProperties, paLiveUpdate,
                            paSortList, paEditor, paValues, paCompare, paGetEditor, paGetValue}));
  // Starting from {paGetEditor}, "-d" removes it and "+D" adds paEditor.
  EXPECT_EQ(GetPropertyAttrs("-d+D", {paGetEditor}), TEPropertyAttributes{paEditor});
  // Starting from {paEditable}, "v" adds paGetValue and "-E" removes paEditable, while the space
  // and "x" add nothing.
  EXPECT_EQ(GetPropertyAttrs("v-E x", {paEditable}), TEPropertyAttributes{paGetValue});
}

// Notes when its value is written.
class TWrittenProperty : public TEProperty {
 public:
  using TEProperty::TEProperty;
  // Counts the writes, so the test can see which properties the base Save wrote.
  void DoSave() override { ++writes; }
  int writes = 0;
};

TEST(PropertySaving, BaseSaveWritesEveryDirtyProperty) {
  std::unique_ptr<TExploreObject, TFreeNode> holder(
      TExploreObject::Create<TExploreObject>(nullptr, "Plain"));
  TExploreObject& node = *holder;
  // Gives the plain node the attributes it needs to be modified, saved and cancelled.
  node.SetStaticAttrs({eaModify, eaSave, eaCancel});
  // Loaded first, so the two properties created next join an already loaded list.
  node.Properties().Load();
  auto* written = TEPropertyDef::Create<TWrittenProperty>(&node.Properties());
  written->SetName("Value");
  written->SetStaticAttrs({paEditable});
  auto* untouched = TEPropertyDef::Create<TWrittenProperty>(&node.Properties());
  untouched->SetName("Other");
  node.SetNameValue("Value", "x");
  EXPECT_EQ(node.State(), esModified);
  // The base Save calls DoSave only for the dirty property and then returns both the property and
  // the node to esOld.
  node.Save();
  EXPECT_EQ(written->writes, 1);
  EXPECT_EQ(untouched->writes, 0);
  EXPECT_EQ(written->State(), esOld);
  EXPECT_EQ(node.State(), esOld);
}

// A node that notes, for every property reported added, whether it was a complete
// TWrittenProperty at that moment.
class TAddingNode : public TExploreObject {
 public:
  using TExploreObject::TExploreObject;
  void Changed(TObject* sender, TEChangeType changeType, intptr_t info) override {
    // exProperties with info 1 from a sender other than the list itself reports a property added;
    // the dynamic_cast shows whether it was already a complete TWrittenProperty at that moment.
    if (changeType == exProperties && info == 1 && sender != &Properties()) {
      added.push_back(dynamic_cast<TWrittenProperty*>(sender) ? "written" : "plain");
    }
    TExploreObject::Changed(sender, changeType, info);
  }
  Strings added;
};

TEST(PropertyCreation, APropertyIsReportedAddedWhenComplete) {
  std::unique_ptr<TAddingNode, TFreeNode> node(TExploreObject::Create<TAddingNode>(nullptr));
  node->Properties().Load();
  TEPropertyDef::Create<TWrittenProperty>(&node->Properties());
  TEPropertyDef::Create<TEProperty>(&node->Properties());
  // The written property is reported as "written", so the added notice comes after its own
  // constructor has finished.
  EXPECT_EQ(node->added, (Strings{"written", "plain"}));
}

TEST(PropertyCreation, APropertyThatFailsToJoinLeavesTheSetAsBefore) {
  std::unique_ptr<TExploreObject, TFreeNode> node(
      TExploreObject::Create<TExploreObject>(nullptr, "Plain"));
  node->SetStaticAttrs({eaModify, eaSave, eaCancel});
  node->Properties().Load();
  TEPropertyDef::Create<TEProperty>(&node->Properties())->SetName("Kept");
  // The listener raises on every property-added notice, which refuses each new property.
  node->OnChange = [](TObject*, TEChangeType type, intptr_t info) {
    if (type == exProperties && info == 1) MrqError("listener refused");
  };
  node->SetState(esNew);  // new properties start dirty
  ASSERT_EQ(node->Properties().DirtyCount(), 1);
  EXPECT_EQ(RaisedMessage<EMrqError>(
                [&] { TEPropertyDef::Create<TWrittenProperty>(&node->Properties()); }),
            "listener refused");
  // The refused property is gone, and the kept one and the dirty count are as before.
  EXPECT_EQ(node->Properties().Items().size(), 1u);
  EXPECT_EQ(node->Properties().Items()[0]->Name(), "Kept");
  EXPECT_EQ(node->Properties().DirtyCount(), 1);
  node->OnChange = nullptr;
}

// --- editors and the registry ---

TEST_F(PropdefsTest, RegisteredEditorsMatchByClassNameAndProperty) {
  auto* probe = TExploreObject::Create<TProbeNode>(node_, "Probe");
  probe->Unlock(lsNone);
  auto* special = TExploreObject::Create<TProbeChild>(node_, "Special");
  special->Unlock(lsNone);
  // Registered only for this test against TProbeNode, so these editors cannot reach other tests'
  // nodes.
  std::unique_ptr<TERegisteredValues> any_probe(
      new TERegisteredValues(&TProbeNode::StaticClass(), "", "Kind"));
  std::unique_ptr<TERegisteredEditor> named(
      new TERegisteredEditor(&TProbeNode::StaticClass(), "Special", "Kind"));
  EXPECT_EQ(any_probe->Attrs, TEPropertyAttributes{paValues});
  EXPECT_EQ(named->Attrs, TEPropertyAttributes{paEditor});

  EXPECT_EQ(GetRegisteredPropertyEditor(&TProbeChild::StaticClass(), "Special", "Kind"),
            named.get());  // both match: the later one
  EXPECT_EQ(GetRegisteredPropertyEditor(&TProbeChild::StaticClass(), "Other", "Kind"),
            any_probe.get());
  // TTestNode is a base of TProbeNode, not derived from it, so nothing matches; a null class
  // matches nothing either.
  EXPECT_EQ(GetRegisteredPropertyEditor(&TTestNode::StaticClass(), "Special", "Kind"), nullptr);
  EXPECT_EQ(GetRegisteredPropertyEditor(nullptr, "Special", "Kind"), nullptr);
  EXPECT_EQ(GetRegisteredPropertyEditor(&TProbeNode::StaticClass(), "", "Size"), nullptr);
  EXPECT_TRUE(named->Matches(&TProbeChild::StaticClass(), "Special", "Kind"));
  // Object class names compare exactly, so "special" does not match.
  EXPECT_FALSE(named->Matches(&TProbeChild::StaticClass(), "special", "Kind"));

  // A property picks up the registered editor on its first GetEditor, chosen by the node's class,
  // its object class and the property name, and merges its attributes.
  EXPECT_EQ(probe->Properties().ByName("Kind")->GetEditor(), any_probe.get());
  EXPECT_TRUE(probe->Properties().ByName("Kind")->StaticAttrs().Contains(paValues));
  EXPECT_EQ(special->Properties().ByName("Kind")->GetEditor(), named.get());
  EXPECT_EQ(special->Properties().ByName("Size")->GetEditor(), nullptr);
}

TEST(PropertyEditors, StringValuesStepThroughTheList) {
  TEStringValues values;
  TStringList strings{"Red", "Green", "Blue"};
  // Setting the values gives the editor paValues.
  values.SetValues(strings);
  EXPECT_EQ(values.Attrs, TEPropertyAttributes{paValues});
  EXPECT_EQ(values.IndexOfValue("Green"), 1);
  // Values are looked up exactly, so "green" is not found.
  EXPECT_EQ(values.IndexOfValue("green"), -1);
  Strings shown;
  values.GetDisplayTexts(nullptr, [&](const std::string& text) { shown.push_back(text); });
  EXPECT_EQ(shown, (Strings{"Red", "Green", "Blue"}));

  std::unique_ptr<TTestNode, TFreeNode> holder(
      TExploreObject::Create<TTestNode>(nullptr, "Holder"));
  TTestNode& node = *holder;
  TEProperty* description = node.Properties().ByName("Description");
  description->SetEditor(&values);
  EXPECT_EQ(description->StaticAttrs().Contains(paValues), true);
  description->Edit();  // not in the list: the first value
  EXPECT_EQ(description->GetText(1), "Red");
  description->Edit();
  EXPECT_EQ(description->GetText(1), "Green");
  // Set to the last value, so the next Edit wraps around.
  description->ResetValue("Blue");
  description->Edit();  // the last: wraps to the first
  EXPECT_EQ(description->GetText(1), "Red");
  Strings offered;
  description->GetDisplayTexts([&](const std::string& text) { offered.push_back(text); });
  EXPECT_EQ(offered.size(), 3u);

  TEStringValues empty;
  description->SetEditor(&empty);
  // With an empty list, Edit leaves the value as it was.
  description->Edit();
  EXPECT_EQ(description->GetText(1), "Red");
  description->SetEditor(nullptr);
  // Cancel drops the edits before the holder frees the node.
  node.Cancel();
}

// An editor that shows values in capitals and refuses "bad".
class TShoutingEditor : public TEPropertyEditor {
 public:
  std::string GetText(TEProperty* property, int kind) override {
    // Kind 0 gives the value in angle brackets, and any other kind gives it in capitals.
    return kind == 0 ? "<" + VToS(property->GetValue()) + ">" : UpperText(property);
  }
  TMrqErrorPtr CheckValid(TEProperty* property) override {
    // Returning an error from CheckValid makes SetNameValue raise it after the value is stored.
    if (VToS(property->GetValue()) == "bad") return EMrq(SErrorBadValue, {"X", "bad"});
    return nullptr;
  }
  void SetText(TEProperty* property, int, const std::string& text) override {
    // Appends "!" so the test can tell that the editor, not the property, handled the text.
    property->SetPropertyValue(SToV(text + "!"));
  }

 private:
  static std::string UpperText(TEProperty* property) {
    std::string text = VToS(property->GetValue());
    for (char& c : text) c = static_cast<char>(toupper(c));
    return text;
  }
};

TEST(PropertyEditors, PropertyTextsGoThroughTheEditor) {
  std::unique_ptr<TTestNode, TFreeNode> holder(
      TExploreObject::Create<TTestNode>(nullptr, "Holder"));
  TTestNode& node = *holder;
  TShoutingEditor editor;
  TEProperty* description = node.Properties().ByName("Description");
  // Without an editor, the empty Description gives empty text.
  EXPECT_EQ(description->GetText(0), "");
  description->SetEditor(&editor);
  description->SetText(1, "hi");
  EXPECT_EQ(description->GetValue().AsString(), "hi!");
  EXPECT_EQ(description->GetText(1), "HI!");
  EXPECT_EQ(description->GetText(0), "<hi!>");
  EXPECT_EQ(RaisedMessage<EMrqError>([&] { node.SetNameValue("Description", "bad"); }),
            "X cannot have a value of bad");
  // The refused value stays stored, so the property remains invalid.
  EXPECT_EQ(description->GetValid(), vsInvalid);
  TEPropertyEditor base;
  struct TextCase {
    TVariant value;
    const char* text;
  };
  const TextCase texts[] = {{12, "12"}, {"abc", "abc"}, {TVariant(), ""}, {true, "True"}};
  // The base editor shows numbers and text as they are, null as empty text, and true as "True".
  for (const TextCase& c : texts) EXPECT_EQ(base.ValueToText(1, c.value), c.text) << c.value;
  EXPECT_THROW(base.ValueToText(1, VarArrayOf({1, 2})), EVariantError);  // VToS gives "????"
  EXPECT_EQ(base.CheckValid(description), nullptr);
  node.Cancel();
}

// --- value functions ---

TEST(ValueFunctions, TextAndValue) {
  EXPECT_EQ(VToS(TVariant()), "");
  EXPECT_EQ(VToS(12), "12");
  EXPECT_EQ(VToS("x"), "x");
  EXPECT_EQ(VToS(VarArrayOf({1, 2})), "????");
  struct DateCase {
    TDateTime value;
    const char* text;
  };
  const DateCase dates[] = {{EncodeDate(1, 1, 1), "0001-01-01"},
                            {EncodeDate(1, 1, 1) - 1, "????"},
                            {EncodeDate(9999, 12, 31), "9999-12-31"},
                            {EncodeDate(9999, 12, 31) + 1, "????"},
                            {1e12, "????"},
                            {-1e300, "????"},
                            {std::numeric_limits<double>::quiet_NaN(), "????"}};
  for (const DateCase& c : dates) {
    EXPECT_EQ(VToS(TVariant::FromDateTime(c.value)), c.text) << c.value;
  }
  // Empty text becomes null, and any other text becomes a string.
  EXPECT_TRUE(SToV("").IsNull());
  EXPECT_EQ(SToV("a").VarType(), vtString);
}

TEST(ValueFunctions, ObjectsAsValues) {
  TStringList object;
  // The pointer is stored as a 64-bit integer variant and comes back unchanged; a null pointer and
  // a null variant map to each other.
  TVariant value = OToV(&object);
  EXPECT_EQ(value.VarType(), vtInt64);
  EXPECT_EQ(VToO(value), &object);
  EXPECT_TRUE(OToV(nullptr).IsNull());
  EXPECT_EQ(VToO(TVariant()), nullptr);
  EXPECT_TRUE(VarEqual(OToV(&object), OToV(&object)));
}

TEST(ValueFunctions, VarEqual) {
  struct Case {
    TVariant a;
    TVariant b;
    bool equal;
  };
  // Null equals empty text; numbers compare by value across types and against numeric text; text
  // keeps its case; arrays are never equal, even to an equal array.
  const Case cases[] = {
      {TVariant(), "", true}, {"", TVariant(), true}, {TVariant(), TVariant(), true},
      {1, 1.0, true},         {"1", 1, true},         {"x", 1, false},
      {"a", "A", false},      {TVariant(), 0, false}, {VarArrayOf({1}), VarArrayOf({1}), false}};
  for (const Case& c : cases) EXPECT_EQ(VarEqual(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST(ValueFunctions, DefaultsAndArrays) {
  // VarDefault gives the second value only when the first is null.
  EXPECT_EQ(VarDefault(TVariant(), 5).AsInteger(), 5);
  EXPECT_EQ(VarDefault(3, 5).AsInteger(), 3);
  TVariant array;
  // Appending to a null variant makes it a one-element array; each new element goes at the high
  // bound.
  VarArrayAppend(array, "a");
  ASSERT_TRUE(array.IsArray());
  EXPECT_EQ(array.ArrayCount(), 1);
  VarArrayAppend(array, 2);
  EXPECT_EQ(array.ArrayCount(), 2);
  EXPECT_EQ(array[array.ArrayHighBound()].AsInteger(), 2);
  EXPECT_EQ(array[array.ArrayLowBound()].AsString(), "a");
}

TEST(ValueFunctions, ValueClasses) {
  struct Case {
    TVarType type;
    TValueClass cls;
  };
  // Only the listed numeric types count as numbers: byte does, while shortint, word, longword and
  // int64 are unknown.
  const Case cases[] = {{vtSmallint, vcNumber},  {vtInteger, vcNumber},   {vtSingle, vcNumber},
                        {vtDouble, vcNumber},    {vtCurrency, vcNumber},  {vtByte, vcNumber},
                        {vtDate, vcDate},        {vtOleStr, vcString},    {vtString, vcString},
                        {vtError, vcOther},      {vtBoolean, vcOther},    {vtVariant, vcOther},
                        {vtEmpty, vcUnknown},    {vtNull, vcUnknown},     {vtUnknown, vcUnknown},
                        {vtDecimal, vcUnknown},  {vtShortInt, vcUnknown}, {vtWord, vcUnknown},
                        {vtLongWord, vcUnknown}, {vtInt64, vcUnknown},    {vtDispatch, vcUnknown}};
  for (const Case& c : cases) EXPECT_EQ(VarTypeClass(c.type), c.cls) << VarTypeAsText(c.type);
  EXPECT_EQ(VarClass(1.5), vcNumber);
  EXPECT_EQ(VarClass("s"), vcString);
  EXPECT_EQ(FieldClass(ftString), vcString);
  EXPECT_EQ(FieldClass(ftDateTime), vcDate);
}

// --- range checks ---

TEST_F(PropdefsTest, CheckValidRange) {
  TEProperty* size = Property("Size");
  struct Case {
    TVariant value;
    TVariant minimum;
    TVariant maximum;
    const char* message;  // nullptr: no error
  };
  // Null gives the required message, and non-numeric text gives the bad-value message; otherwise a
  // value below the minimum or above the maximum fails, and a null bound is not checked.
  const Case cases[] = {
      {5, 10, TVariant(), "Size in bytes must be at least 10"},
      {50, 10, 20, "Size in bytes must be no greater than 20"},
      {15, 10, 20, nullptr},
      {15, TVariant(), TVariant(), nullptr},
      {TVariant(), 10, 20, "A value must be specified for Size in bytes"},
      {"abc", 10, 20, "Size in bytes cannot have a value of abc"},
  };
  for (const Case& c : cases) {
    // Each case sets the value directly before the range is checked.
    size->ResetValue(c.value);
    TMrqErrorPtr error = CheckValidRange(size, c.minimum, c.maximum);
    if (c.message) {
      ASSERT_NE(error, nullptr) << c.value;
      EXPECT_EQ(error->Message(), c.message);
    } else {
      EXPECT_EQ(error, nullptr) << c.value;
    }
  }
}

TEST_F(PropdefsTest, SetValidRange) {
  TEProperty* size = Property("Size");
  struct Case {
    TVariant value;
    TVariant minimum;
    TVariant maximum;
    TVariant result;
  };
  // SetValidRange clamps into the range. A null or non-numeric value becomes the minimum, or the
  // maximum when there is no minimum, and stays null when there are no bounds.
  const Case cases[] = {
      {TVariant(), 10, 20, 10},
      {TVariant(), TVariant(), 20, 20},
      {5, 10, 20, 10},
      {25, 10, 20, 20},
      {15, 10, 20, 15},
      {"abc", 10, 20, 10},
      {"abc", TVariant(), 20, 20},
      {TVariant(), TVariant(), TVariant(), TVariant()},
  };
  for (const Case& c : cases) {
    size->ResetValue(c.value);
    SetValidRange(size, c.minimum, c.maximum);
    EXPECT_TRUE(VarEqual(size->GetValue(), c.result)) << c.value << " -> " << size->GetValue();
    // The clamped value is stored without changing the property's state.
    EXPECT_EQ(size->State(), esOld);
  }
}

}  // namespace
