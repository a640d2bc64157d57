// Gathering the completion names of a database from its loaded nodes and its table list.
#include "explorer/window/Sqlcompletion.h"

#include <QSet>
#include <algorithm>

#include "explorer/databases/Dbexplif.h"
#include "explorer/engine/Eobjects.h"
#include "platform/StringList.h"
#include "zde/SqlNames.h"
#include "zde/data/Database.h"

void TSqlCompletionNames::Reset() {
  fetched_ = false;
  fetched_for_.clear();
  table_names_.clear();
}

void TSqlCompletionNames::AddLoadedNames(TExploreObject* node, QStringList& names) {
  TExploreList* children = node->PeekChildren();
  if (!children || !children->Loaded()) return;
  for (TExploreObject* child : children->Items()) {
    // A folder takes the category of its items; only the items themselves are names.
    if (!dynamic_cast<TEObjectSet*>(child)) {
      TECategory category = child->GetObjectCategory();
      if (category == ecDataset || category == ecColumn) {
        names.append(QString::fromStdString(child->Name()));
      }
    }
    AddLoadedNames(child, names);
  }
}

QStringList TSqlCompletionNames::Names(TDb* database) {
  QStringList names;
  if (!database) return names;
  AddLoadedNames(database, names);
  if (fetched_ && fetched_for_ != database->Name()) Reset();
  if (!fetched_ && database->Database()) {
    fetched_ = true;
    fetched_for_ = database->Name();
    TStringList tables;
    database->Database()->GetTableNames(tables);
    for (int i = 0; i < tables.Count(); ++i) {
      // The list spells names as statements do; the editor quotes what it inserts itself.
      std::vector<std::string> parts = zde::SplitSqlName(tables[i]);
      if (!parts.empty()) table_names_.append(QString::fromStdString(parts.back()));
    }
  }
  names += table_names_;
  names.removeAll(QString());
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    int order = a.compare(b, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a < b;
  });
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}
