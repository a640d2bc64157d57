/*
 * Implements action lists whose counting and indexing cover their own actions and then those of
 * one module-wide registered list, created on first use. Actions join their list in their
 * constructor and leave it in their destructor, so the list's destructor frees them by deleting
 * its last item until none remain. Execute asks the virtual EnabledState first, and registered
 * actions narrow that answer by node class and object class name.
 */
#include "explorer/model/Actions.h"

#include <algorithm>

#include "explorer/model/Explobj.h"
#include "explorer/model/Mrqconst.h"
#include "explorer/model/Mrqerror.h"
#include "platform/Format.h"
#include "platform/StringList.h"

KVL_CLASS_IMPL(TEActions)
KVL_CLASS_IMPL(TERegisteredActions)
KVL_CLASS_IMPL(TEAction)
KVL_CLASS_IMPL(TERegisteredAction)

namespace {

TERegisteredActions* registeredActions = nullptr;  // made on first use, freed by the unit's end

[[noreturn]] void BadIndex(int index) {
  throw EListError(Format("List index out of bounds (%d)", {index}));
}

}  // namespace

TEActions::~TEActions() {
  while (!items_.empty()) delete items_.back();  // each action removes itself
}

int TEActions::GetCount() {
  // The registered list overrides GetCount to count only its own items, so this sum never recurses
  // into itself.
  return OwnCount() + RegisteredActions()->GetCount();
}

TEAction* TEActions::GetItem(int index) {
  if (index >= 0 && index < OwnCount()) return items_[index];
  // Indexes past the own actions map into the registered list: with 2 own and 3 registered
  // actions, index 3 passes this check and becomes registered item 1.
  if (index < 0 || index >= GetCount()) BadIndex(index);
  return RegisteredActions()->GetItem(index - OwnCount());
}

TEAction* TEActions::OwnItem(int index) const {
  if (index < 0 || index >= OwnCount()) BadIndex(index);
  return items_[index];
}

TEAction* TEActions::FindByText(const std::string& text) {
  // Going through GetItem means an own action shadows a registered action with the same text.
  for (int i = 0; i < GetCount(); ++i) {
    TEAction* action = GetItem(i);
    if (action->Text == text) return action;
  }
  return nullptr;
}

TEAction* TEActions::ByText(const std::string& text) {
  TEAction* action = FindByText(text);
  if (!action) MrqErrorFmt(SErrorNoObject, {text});
  return action;
}

int TERegisteredActions::GetCount() {
  return OwnCount();
}

TEAction* TERegisteredActions::GetItem(int index) {
  return OwnItem(index);
}

TERegisteredActions* RegisteredActions() {
  if (!registeredActions) registeredActions = new TERegisteredActions;
  return registeredActions;
}

void FreeRegisteredActions() {
  delete registeredActions;
  registeredActions = nullptr;
}

TEAction::TEAction(TEActions* actions, std::string text, int help_context)
    : Text(std::move(text)), HelpContext(help_context), owner_(actions) {
  owner_->items_.push_back(this);
}

TEAction::~TEAction() {
  auto& items = owner_->items_;
  auto at = std::find(items.begin(), items.end(), this);
  if (at != items.end()) items.erase(at);
}

TEnabledState TEAction::EnabledState(TExploreObject* node) {
  // A null node counts as enabled.
  return node && node->State() != esOld ? enDisabled : enEnabled;
}

void TEAction::DoExecute(TExploreObject*) {}

void TEAction::Execute(TExploreObject* node) {
  // enNotPresent raises here just as enDisabled does.
  if (EnabledState(node) != enEnabled) MrqError(SErrorNotSupported);
  DoExecute(node);
}

TERegisteredAction::TERegisteredAction(const TMetaClass* object_class,
                                       std::string object_class_name, std::string text)
    : TEAction(RegisteredActions(), std::move(text)),
      object_class_(object_class),
      object_class_name_(std::move(object_class_name)) {}

TEnabledState TERegisteredAction::EnabledState(TExploreObject* node) {
  // Both filters must pass, and a null node fails any filter that is set.
  if (object_class_ && (!node || !node->InheritsFrom(*object_class_))) return enNotPresent;
  if (!object_class_name_.empty() && (!node || node->GetObjectClass() != object_class_name_)) {
    return enNotPresent;
  }
  return TEAction::EnabledState(node);
}
