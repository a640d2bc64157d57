// Containers of definition-driven trees: TEObjects (the base of every node below such a root:
// its root, its cached definition text, the extra path steps and drag and drop), TERoot (the
// root of one tree: its object definitions, its own references, the factory of references,
// definitions and datasets, and its table of named handlers) and TEObjectSet (the folder node
// that holds the objects one reference leads to). Also IsInSubTree and the locale conversions.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "explorer/model/Explobj.h"
#include "explorer/model/Mdmanager.h"
#include "explorer/model/Propdefs.h"
#include "platform/EnumSet.h"
#include "platform/FieldTypes.h"
#include "zde/DbiTypes.h"

class TDataSet;
class TEObject;
class TEObjectDef;
class TEObjectDefs;
class TEObjectRef;
class TEObjectRefs;
class TEObjectSet;
class TERoot;
class TESimpleValues;

// Makes a new value list editor of one class (MakeValues<T> in Eprops.h).
using TEValuesClass = TESimpleValues* (*)();

// Which related nodes a reset of cached text reaches.
enum TRCacheT { reOwner, reReferencedBy, reChildren };
using TRCacheS = TEnumSet<TRCacheT>;

class TEObjects;

// The definition events before and after a new object.
using TEObjectEvent = std::function<void(TEObject* object)>;
// The other definition events and the expansion handlers of templates: the sender is the
// dataset, the source object, the message list or the expander.
using TEObjectsEvent = std::function<void(TObject* sender, TEObjects* object)>;

// The base of every node of a definition-driven tree.
class TEObjects : public TExploreObject {
  KVL_CLASS(TEObjects, TExploreObject)

 public:
  explicit TEObjects(const TCreation& creation);
  TEObjects(const TCreation& creation, std::string name);

  TERoot* Root() const { return root_; }
  bool TextEdited() const { return text_edited_; }
  void SetTextEdited(bool edited) { text_edited_ = edited; }
  const std::string& CachedText() const { return cached_text_; }
  void SetCachedText(std::string text) { cached_text_ = std::move(text); }

  virtual bool CanCopy();
  virtual void CopyFrom(TEObjects* node);

  // The steps " " (stay), "<" (owner, past an object set), ">" (a reference by quoted title or by
  // target class) and "^" (the root); every other step is the base step.
  TExploreObject* DoFind(TScanner& scanner) override;
  void DoRefresh() override;
  TEAcceptTypes CanAccept(TExploreObject* node) override;
  void DoAccept(TExploreObject*& node, TEAcceptType accept_type) override;

  // The node itself when it is an object, else nullptr.
  TEObject* GetAsObject();
  // A set's reference, or the reference of the set that holds an object; else nullptr.
  TEObjectRef* GetObjectRef();
  // The first child set whose object class is `object_class`, or nullptr.
  TEObjectSet* GetOSet(const std::string& object_class);
  // Creates one child set per titled reference of `refs` that applies to this node.
  void LoadChildSets(TEObjectRefs& refs);
  // Empties (or replaces) the cached text here and in the related nodes `which` names.
  void ResetCachedText(TRCacheS which, bool force, const std::string& text);
  // The object of the first set of `category` whose inverse reference leads to `node`.
  TEObjects* FindCatRefTo(TECategory category, TEObjects* node);

  // The text with every backquoted template expanded in the context of this node.
  std::string ExpandTemplates(const std::string& text);
  // One template (without its backquotes) expanded in the context of this node.
  std::string ExpandTemplate(const std::string& template_text);

 protected:
  // Sets text_edited_ and cached_text_ by the reset rule, without passing the reset on.
  void StoreResetText(bool force, const std::string& text);

  TERoot* root_ = nullptr;    // the root of the tree; a root points to itself
  bool text_edited_ = false;  // the text was edited by hand: unforced resets leave it
  TSparseText cached_text_;   // the definition text (kind 0) as last produced
};

// A handler that definitions and templates name. A root kind publishes its handlers in its
// table (Handlers); each takes the root and the arguments of its kind.
using TEObjectHandler = std::function<void(TERoot& root, TEObject* object)>;
using TEObjectsHandler = std::function<void(TERoot& root, TObject* sender, TEObjects* object)>;
using TEPropertyHandler = std::function<void(TERoot& root, TEPropertyDef* property)>;
using TEHandler = std::variant<TEObjectHandler, TEObjectsHandler, TEPropertyHandler>;

// The handlers a root kind publishes, by name (compared without regard to letter case). A root
// kind's table starts from its parent's, so a kind adds handlers without touching the engine.
class TEHandlerTable {
 public:
  TEHandlerTable() = default;
  TEHandlerTable(const TEHandlerTable& parent,
                 std::initializer_list<std::pair<const char*, TEHandler>> handlers);

  // The handler of that name, nullptr when there is none (or the name has over 255 characters).
  const TEHandler* Find(const std::string& name) const;

  // Adapters from member functions of a root kind to table entries.
  template <class R>
  static TEHandler Object(void (R::*method)(TEObject*)) {
    return TEObjectHandler(
        [method](TERoot& root, TEObject* object) { (static_cast<R&>(root).*method)(object); });
  }
  template <class R>
  static TEHandler Objects(void (R::*method)(TObject*, TEObjects*)) {
    return TEObjectsHandler([method](TERoot& root, TObject* sender, TEObjects* object) {
      (static_cast<R&>(root).*method)(sender, object);
    });
  }
  template <class R>
  static TEHandler Property(void (R::*method)(TEPropertyDef*)) {
    return TEPropertyHandler([method](TERoot& root, TEPropertyDef* property) {
      (static_cast<R&>(root).*method)(property);
    });
  }

 private:
  std::map<std::string, TEHandler> handlers_;  // by upper-case name
};

// The root of one definition-driven tree: a database or a data dictionary.
class TERoot : public TEObjects, public TMDRootIds {
  KVL_CLASS(TERoot, TEObjects)

 public:
  explicit TERoot(const TCreation& creation);
  TERoot(const TCreation& creation, std::string name);
  ~TERoot() override;

  TEObjectDefs& ObjectDefs() const { return *object_defs_; }
  TEObjectRefs& ObjectRefs() const { return *object_refs_; }
  bool SystemObjects() const { return system_objects_; }
  bool EnableEdits() const { return enable_edits_; }
  std::function<void(TEObjectSet* set)> OnNewSet;  // called with every set made in the tree

  // Fills `refs` with the references that lead from its source definition (the root itself
  // when it has none). Base: "Operation not supported".
  virtual void CreateRefs(TEObjectRefs& refs);
  // Creates and describes the kind `name`; it joins ObjectDefs. Base: "Operation not supported".
  virtual TEObjectDef* CreateDef(const std::string& name);
  // A new, closed dataset whose rows are the objects of `set`. Base: "Operation not supported".
  virtual std::unique_ptr<TDataSet> CreateDataset(TEObjectSet* set);
  // The value as SQL writes it: texts in apostrophes with inner apostrophes doubled.
  virtual std::string ValueText(TFieldType field_type, const TVariant& value);
  // What separates the texts of several nodes in a set's text: "" at the end, else two line
  // feeds.
  virtual std::string DelimitText(bool end, TEObjects* node);
  virtual bool GetIsSystemObject(TEObject* object);
  // Whether `object` (or, without one, the whole set) is ordered by one numeric order property.
  virtual bool CanReorder(TEObjects* set, TEObject* object);
  // The name of this root's sections of the definitions: its object class.
  std::string RootId(bool generic) const override;
  // Puts `object` right after `set` (or first when `set` is its own set), or renumbers all.
  virtual void Reorder(TEObjects* set, TEObject* object);

  void DoLoadChildren() override;
  void DoRefresh() override;

  // The static value list `name` of this root; "No editor defined for <name>" when none.
  TEPropertyEditor* GetEditor(const std::string& name, TEValuesClass editor_class);

  // The published handler `name`, or nullptr.
  const TEHandler* FindEvent(const std::string& name) const;
  // The handler `name` of that kind, bound to this root; "Internal error" with the context
  // "Method <name> not found in <root>" when the root publishes none of that kind.
  TEObjectEvent GetObjectEvent(const std::string& name);
  TEObjectsEvent GetObjectsEvent(const std::string& name);
  TEPropertyEvent GetPropertyEvent(const std::string& name);

  // Root handlers every root publishes.
  void EDefaultName(TObject* expander, TEObjects* object);
  void EType(TObject* expander, TEObjects* object);
  void ETemplates(TObject* expander, TEObjects* object);
  void PTrim(TEPropertyDef* property);

 protected:
  // The handlers this root kind publishes. A root kind overrides it with a table that starts
  // from its parent's.
  virtual const TEHandlerTable& Handlers() const;

 private:
  const TEHandler& GetHandler(const std::string& name, std::size_t kind);
  void CopyFlags();

  std::unique_ptr<TEObjectDefs> object_defs_;  // the kinds described so far
  std::unique_ptr<TEObjectRefs> object_refs_;  // the references from the root itself
  bool system_objects_ = false;                // copied from the top-level root
  bool enable_edits_ = false;                  // copied from the top-level root
};

// A folder node: the objects one reference leads to from its owner.
class TEObjectSet : public TEObjects {
  KVL_CLASS(TEObjectSet, TEObjects)

 public:
  explicit TEObjectSet(const TCreation& creation);
  // The set of `ref`'s targets, named after its title from the start.
  TEObjectSet(const TCreation& creation, TEObjectRef* ref);

  TEObjectRef* ObjectRef() const { return object_ref_; }
  // Tick count of the last load; 0 before it and once the set is out of date.
  int64_t LastRefresh() const { return last_refresh_; }
  void SetLastRefresh(int64_t ticks) { last_refresh_ = ticks; }

  void SetObjectRef(TEObjectRef* ref);
  // Replaces `node` (an object of this kind elsewhere) by a copy of it in this set, with its
  // owned parts; the copy is returned still being modified.
  void DuplicateObjectTree(TExploreObject*& node);

  void AdjustAttrs() override;
  void DoLoadChildren() override;
  void DoValidate(TStringList* messages) override;
  TEAcceptTypes CanAccept(TExploreObject* node) override;
  void DoAccept(TExploreObject*& node, TEAcceptType accept_type) override;
  void DoNew(TExploreObject*& node, const TVariant& data) override;
  void DoCancel() override;
  void Saved() override;
  TECategory GetObjectCategory() override;
  std::string GetObjectClass() override;
  std::string GetText(int kind) override;
  void SetText(const std::string& text) override;
  std::string GetValidName(const std::string& name, bool unique) override;

 protected:
  void AfterConstruction() override;

 private:
  // Ends the modification of a copy that a failed duplication leaves behind.
  static void EndCopy(TExploreObject* copy);

  TEObjectRef* object_ref_ = nullptr;  // the reference whose targets it holds; not owned
  int64_t last_refresh_ = 0;           // see LastRefresh
};

// Milliseconds of a steady clock: the tick count of LastRefresh.
int64_t TickCount();
// Whether `node` belongs to a definition-driven tree whose root is of class `root_class`.
bool IsInSubTree(TExploreObject* node, const TMetaClass& root_class);
// Between a language driver's native character set and the system's. The engine hands out and
// takes UTF-8 in every locale, so both give the text as it is.
std::string ToAnsi(TLocale locale, const std::string& text);
std::string ToNative(TLocale locale, const std::string& text);
