// Actions: named commands that nodes offer in the window's menu (TEAction in a TEActions list),
// the module-wide list of registered actions and the actions registered for a node class
// (TERegisteredAction).
#pragma once

#include <string>
#include <vector>

#include "platform/Object.h"

class TExploreObject;
class TEAction;

enum TEnabledState { enDisabled, enEnabled, enNotPresent };

// A list of actions; owns them. Counting and indexing cover its own actions followed by all
// registered actions.
class TEActions : public TObject {
  KVL_CLASS(TEActions, TObject)

 public:
  TEActions() = default;
  TEActions(const TEActions&) = delete;
  TEActions& operator=(const TEActions&) = delete;
  ~TEActions() override;

  virtual int GetCount();
  // Own actions first, then the registered ones; EListError for a bad index.
  virtual TEAction* GetItem(int index);
  int OwnCount() const { return static_cast<int>(items_.size()); }
  TEAction* OwnItem(int index) const;
  // The first action (own ones first) whose text equals `text` exactly, or nullptr.
  TEAction* FindByText(const std::string& text);
  // FindByText; EMrqError "Object %s does not exist" when there is none.
  TEAction* ByText(const std::string& text);

 private:
  friend class TEAction;

  std::vector<TEAction*> items_;  // own actions, owned
};

// The one module-wide list of registered actions; counts only its own items.
class TERegisteredActions : public TEActions {
  KVL_CLASS(TERegisteredActions, TEActions)

 public:
  int GetCount() override;
  TEAction* GetItem(int index) override;
};

// The registered actions, created on first use (at the latest by the explore unit's start).
TERegisteredActions* RegisteredActions();
// Frees the list and its actions (the explore unit's end).
void FreeRegisteredActions();

class TEAction : public TObject {
  KVL_CLASS(TEAction, TObject)

 public:
  // Appends itself to `actions`, which then owns it.
  TEAction(TEActions* actions, std::string text = std::string(), int help_context = 0);
  TEAction(const TEAction&) = delete;
  TEAction& operator=(const TEAction&) = delete;
  // Removes itself from its list.
  ~TEAction() override;

  TEActions* Owner() const { return owner_; }
  std::string Text;     // menu caption, also the key of ByText
  int HelpContext = 0;  // help topic of the menu item (0: none)

  // enDisabled for a node with pending edits, enEnabled otherwise.
  virtual TEnabledState EnabledState(TExploreObject* node);
  virtual void DoExecute(TExploreObject* node);
  // "Operation not supported" unless enabled for `node`; then DoExecute.
  void Execute(TExploreObject* node);

 private:
  TEActions* owner_;  // list that holds it
};

// An action for the nodes of a class (nullptr: any) and object class name (empty: any), in the
// registered-actions list from its construction on.
class TERegisteredAction : public TEAction {
  KVL_CLASS(TERegisteredAction, TEAction)

 public:
  TERegisteredAction(const TMetaClass* object_class, std::string object_class_name,
                     std::string text);

  const TMetaClass* ObjectClass() const { return object_class_; }
  const std::string& ObjectClassName() const { return object_class_name_; }
  // enNotPresent for a node of another class or object class; otherwise the base result.
  TEnabledState EnabledState(TExploreObject* node) override;

 private:
  const TMetaClass* object_class_;  // node class or nullptr
  std::string object_class_name_;   // empty for any
};
