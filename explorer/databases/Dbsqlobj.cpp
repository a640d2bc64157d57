// TDbSQLObject: the texts of an SQL object, its edits as text, the plan of the statements that
// save its edits and the run of that plan; and the run of one planned operation by TDbSQL.
#include <algorithm>

#include "explorer/databases/Dbsql.h"
#include "explorer/model/Mrqconst.h"
#include "explorer/model/Strutil.h"
#include "zde/data/Database.h"
#include "zde/data/Fields.h"
#include "zde/data/Query.h"

namespace {

bool IsPartSet(TExploreObject* node) {
  auto* set = dynamic_cast<TEObjectSet*>(node);
  return set && set->ObjectRef() && set->ObjectRef()->RefType() == rfHasPart;
}

// `text` with the last group of `expression`'s match replaced by `name`; the text itself when
// the expression does not match it.
std::string WithName(TRegularExpression& expression, const std::string& text,
                     const std::string& name) {
  // When the expression does not match, the text comes back unchanged, so two texts can still be
  // compared even if neither fits the object's text pattern.
  if (!expression.Match(text)) return text;
  // Only the last match group is rewritten; GetMatchCount() - 1 is its index, and Text() then
  // returns the whole matched text with that group swapped for `name`.
  expression.SetMatch(expression.GetMatchCount() - 1, name);
  return expression.Text();
}

}  // namespace

// Null when the object's definition is not an SQL object definition; every caller below copes with
// that or assumes a definition exists.
TDbSQLObjectDef* TDbSQLObject::SQLDef() const {
  return dynamic_cast<TDbSQLObjectDef*>(object_def_);
}

// Kind 0 or below gives the object's own text, kind 1 gives that text followed by the texts of its
// referenced sets, and any higher kind gives the script that would save it: the SQL of its plan,
// then the kind-2 texts of the members of each child set.
std::string TDbSQLObject::GetText(int kind) {
  TDbSQLObjectDef* definition = SQLDef();
  if (!definition) return std::string();
  if (kind <= 0) {
    // The template is expanded only while the cache is empty, so a text set by SetText or
    // DoAfterNew is kept; an empty template leaves the result empty.
    if (cached_text_.empty() && !definition->GetTemplate().empty()) {
      cached_text_ = ExpandTemplates(definition->GetTemplate());
    }
    return cached_text_;
  }
  std::string text;
  // Empty pieces are skipped, and the root's delimiter goes only between two non-empty pieces:
  // "A", "" and "B" give "A" + delimiter + "B", with no delimiter leading or doubled.
  auto append = [&](const std::string& piece) {
    if (piece.empty()) return;
    if (!text.empty()) text += root_->DelimitText(true, this);
    text += piece;
  };
  if (kind == 1) {
    append(GetText(0));
    // The opening delimiter is put in front only when the object has a text of its own.
    if (!text.empty()) text = root_->DelimitText(false, this) + text;
    for (TEObjectSet* set : SetsInOrder(this, definition->ObjectRefs())) {
      TRefType type = set->ObjectRef()->RefType();
      // Contains and has-part sets are left out of the kind-1 text; every other reference type
      // adds its set's kind-1 text.
      if (type != rfContains && type != rfHasPart) append(set->GetObjectText(1));
    }
    return text;
  }
  // The plan is built afresh for each call and only the SQL strings of its operations are kept;
  // nothing is run.
  TDbSQLPlan plan;
  Plan(plan);
  for (const TDbSQLOp& op : plan) append(op.sql);
  // A deleted object's script ends with its own statements; its child sets' members add nothing.
  if (State() == esDeleted) return text;
  TExploreList& children = Children();
  for (int i = 0; i < children.GetCount(); ++i) {
    auto* set = dynamic_cast<TEObjectSet*>(children.GetItem(i));
    if (!set) continue;
    for (int k = 0; k < set->Children().GetCount(); ++k) {
      // Asking each member for kind 2 again makes the script cover the whole subtree, depth first.
      append(set->Children().GetItem(k)->GetText(2));
    }
  }
  return text;
}

// With a text expression in the definition, a matching text has its template groups rewritten from
// TextSet and the rewritten text is stored; a text that does not match is stored as typed, but the
// object is marked invalid.
void TDbSQLObject::SetText(const std::string& text) {
  TDbSQLObjectDef* definition = SQLDef();
  std::string name = Name();
  std::string kept = text;
  if (definition && definition->TextRE()) {
    TRegularExpression& expression = *definition->TextRE();
    if (expression.Match(text)) {
      ReplaceTemplates(expression, definition->TextSet());
      kept = expression.Text();
    } else {
      SetValid(vsInvalid);
    }
  }
  // A text edited again replaces the one edited before: the cache takes it even though the
  // object already holds a text edited by hand.
  text_edited_ = false;
  TDbObject::SetText(kept);
  // Once set, OtherChanges compares the edited text with the original one.
  text_edited_ = true;
  // A text that changed the object's name clears the children's cached texts, since they may hold
  // the old name.
  if (Name() != name) ResetCachedText({reChildren}, false, std::string());
}

// Only the syntax of the text is checked, and only when validation is on and the definition has a
// text expression; null means the text is accepted.
TMrqErrorPtr TDbSQLObject::CheckValidText(const std::string& text) {
  TDbSQLObjectDef* definition = SQLDef();
  if (CanValidate() && definition && definition->TextRE() && !definition->TextRE()->Match(text)) {
    return EMrq(SErrorSyntax, {});
  }
  return nullptr;
}

bool TDbSQLObject::HasDirtyParts() {
  TExploreList& children = Children();
  for (int i = 0; i < children.GetCount(); ++i) {
    TExploreObject* child = children.GetItem(i);
    // Any has-part set that is not in the old state counts, whatever its own members hold.
    if (IsPartSet(child) && child->State() != esOld) return true;
  }
  return false;
}

bool TDbSQLObject::SaveRequired() {
  if (TDbObject::SaveRequired()) return true;
  // Testing Loaded first keeps this check from loading the children only to ask about them; a
  // deleted object never saves its parts.
  return State() != esDeleted && Children().Loaded() && HasDirtyParts();
}

void TDbSQLObject::Saved() {
  // Uses the same test as SaveRequired, so exactly the sets that made a save necessary are marked
  // saved, and before the object itself.
  if (State() != esDeleted && Children().Loaded()) {
    TExploreList& children = Children();
    for (int i = 0; i < children.GetCount(); ++i) {
      TExploreObject* child = children.GetItem(i);
      if (IsPartSet(child) && child->State() != esOld) child->Saved();
    }
  }
  TDbObject::Saved();
}

bool TDbSQLObject::CanCopy() {
  TEProperties& properties = Properties();
  for (int i = 0; i < properties.GetCount(); ++i) {
    auto* property = static_cast<TEProperty*>(properties.GetItem(i));
    // A single editable property of title level 3 is enough to refuse a copy.
    if (property->GetTitleLevel() == 3 && property->StaticAttrs().Contains(paEditable)) {
      return false;
    }
  }
  return true;
}

void TDbSQLObject::DoAfterNew() {
  TDbSQLObjectDef* definition = SQLDef();
  if (definition && !definition->InitText().empty()) {
    // Seeding the cache before the base runs gives a new object its initial text; GetText(0) then
    // returns it without expanding the template.
    cached_text_ = ExpandTemplates(definition->InitText());
  }
  TDbObject::DoAfterNew();
}

// Does nothing when there is no name rule, no property of the rule's name, or the property's text
// does not match; otherwise the matched text is rewritten from NameSet and stored back.
void TDbSQLObject::ApplyNameRule() {
  TDbSQLObjectDef* definition = SQLDef();
  if (!definition || !definition->NameRuleRE()) return;
  TEProperty* property = Properties().FindProperty(definition->NameREProperty());
  if (!property) return;
  TRegularExpression& expression = *definition->NameRuleRE();
  if (!expression.Match(property->GetText(0))) return;
  ReplaceTemplates(expression, definition->NameSet());
  property->SetText(0, expression.Text());
}

void TDbSQLObject::DoRename(const std::string& name) {
  TDbObject::DoRename(name);
  // The rule runs after the base rename, so it sees the new name.
  ApplyNameRule();
}

void TDbSQLObject::DoReferenceSetName(TExploreObject* node) {
  TDbObject::DoReferenceSetName(node);
  ApplyNameRule();
}

// Maps the state to an operation name: modified and child-modified give "Modify", new gives "New"
// falling back to "Text", deleted gives "Delete", and any other state gives null, as does a name
// the definition lacks.
TDbSQLOpDef* TDbSQLObject::StateOp() {
  TDbSQLObjectDef* definition = SQLDef();
  switch (State()) {
    case esChildModified:
    case esModified:
      return definition->Ops().Find("Modify");
    case esNew: {
      TDbSQLOpDef* op = definition->Ops().Find("New");
      return op ? op : definition->Ops().Find("Text");
    }
    case esDeleted:
      return definition->Ops().Find("Delete");
    default:
      return nullptr;
  }
}

// True when something other than a rename must be saved; new and deleted objects always count.
bool TDbSQLObject::OtherChanges() {
  if (State() == esNew || State() == esDeleted) return true;
  TDbSQLObjectDef* definition = SQLDef();
  if (Properties().Loaded()) {
    TEProperties& properties = Properties();
    for (int i = 0; i < properties.GetCount(); ++i) {
      auto* property = static_cast<TEProperty*>(properties.GetItem(i));
      if (property->State() == esOld) continue;
      if (property->Name() == definition->NameREProperty()) continue;
      // The name-rule property and the properties listed in Names are skipped, as a rename
      // statement covers them.
      if (definition->Names().IndexOf(property->Name()) >= 0) continue;
      return true;
    }
  }
  if (Children().Loaded() && HasDirtyParts()) return true;
  // A text never edited by hand adds no change.
  if (!text_edited_) return false;
  if (!definition->TextRE() || original_text_.empty()) return original_text_ != GetText(0);
  TRegularExpression& expression = *definition->TextRE();
  // Both texts get the current name put into their last group before the comparison, so a text
  // that differs only in the name is no change: with name B, an original text naming A and the
  // current one naming B both become texts naming B.
  return WithName(expression, original_text_, Name()) != WithName(expression, GetText(0), Name());
}

// Appends the named operation with its SQL and returns its loss warning; when the definition has
// no such operation, or it is unsupported, the object is dropped and created again through
// "Delete" and "New", and the definition's own warning is returned instead of theirs.
TEWarning TDbSQLObject::AddOp(TDbSQLPlan& plan, const std::string& name, bool recreate) {
  TDbSQLObjectDef* definition = SQLDef();
  TDbSQLOpDef* op = definition->Ops().Find(name);
  // A missing "Delete" or "New" raises the mapping error; a missing rename operation (recreate
  // true) falls through to drop and create.
  if (!op && !recreate) MrqErrorCxt(SErrorMapping, "Cannot drop and create " + Name());
  if (op && !op->Unsupported()) {
    plan.push_back(TDbSQLOp{op, this, op->GetSQL(this)});
    return op->Loss ? op->Loss(this) : ewNone;
  }
  AddOp(plan, "Delete", false);
  AddOp(plan, "New", false);
  return definition->Warning();
}

// Fills `plan` with the operations that save this object and returns the most serious warning,
// std::max comparing the enum values; an old object or a missing definition adds nothing.
TEWarning TDbSQLObject::Plan(TDbSQLPlan& plan) {
  TDbSQLObjectDef* definition = SQLDef();
  if (!definition || State() == esOld) return ewNone;
  TDbSQLOpDef* state_op = StateOp();
  bool has_sql = state_op && state_op->HasSQL();
  // A part is saved by its owner's statements, unless it was renamed and its kind renames it by
  // a statement of its own.
  TDbSQLOpDef* rename_op = definition->Ops().Find("Rename");
  bool renames_itself = State() == esModified && !OriginalName().empty() && rename_op &&
                        !rename_op->Unsupported();
  // A part with no SQL of its own is saved by its owner's statements, so it adds nothing here.
  if (!has_sql && IsPartSet(Owner()) && !renames_itself) return ewNone;
  bool other = OtherChanges();
  TEWarning warning = ewNone;
  // A renamed object gets its rename first, when its state operation is supported or nothing else
  // changed.
  if (State() == esModified && !OriginalName().empty() &&
      ((state_op && !state_op->Unsupported()) || !other)) {
    auto* database = static_cast<TDbSQL*>(root_);
    std::string rename;
    if (database->CanRename(this)) {
      rename = "Rename";
    } else if (database->CanChangeOwner(this)) {
      rename = "ChangeOwner";
    }
    if (!rename.empty()) {
      TDbSQLOpDef* op = definition->Ops().Find(rename);
      bool recreates = !op || op->Unsupported();
      warning = std::max(warning, AddOp(plan, rename, true));
      // Drop and create already writes every other change, so the state operation is not added a
      // second time.
      if (recreates) state_op = nullptr;
    }
  }
  // E.g. a renamed view with no other change plans just one "Rename"; with other changes too,
  // "Rename" is followed by the state operation.
  if (state_op && other) warning = std::max(warning, AddOp(plan, state_op->ActionName(), false));
  return warning;
}

void TDbSQLObject::DoBeforeSave() {
  TDbSQLPlan plan;
  WarningEvent(Plan(plan));
  // With nothing planned, neither the base hook nor the database's save hooks run.
  if (plan.empty()) return;
  TDbObject::DoBeforeSave();
  auto* database = static_cast<TDbSQL*>(root_);
  database->DoBeforeSaveOp();
  try {
    for (TDbSQLOp& op : plan) {
      database->RunOp(op);
      // Operations that belong to other objects mark those objects saved as soon as their
      // statements have run.
      if (op.object != this) op.object->Saved();
    }
  } catch (...) {
    // Any failure lets the database end the save before the exception goes on; DoAfterSaveOp runs
    // only when every operation succeeded.
    database->FailedSaveOp();
    throw;
  }
  database->DoAfterSaveOp();
}

// --- TDbSQL ---

void TDbSQL::RunOp(TDbSQLOp& op) {
  // An operation with a handler runs through it alone; no script is set up or executed.
  if (op.op->Handler) {
    op.op->Handler(op.op, op.object);
    return;
  }
  // The terminator, the exception handler and the SQL are all set on the shared script before it
  // runs, so each operation runs under its own settings.
  script_.Scanner().StmtDelimit = op.op->Terminator();
  script_.OnException = op.op->OnException;
  script_.SQL().SetText(op.sql);
  ExecuteQuery(script_);
  bool aborted = script_.Aborted();
  script_.Close();
  // A run that the user stopped at a failing statement ends the save, which is undone.
  if (aborted) AbortOp();
}
