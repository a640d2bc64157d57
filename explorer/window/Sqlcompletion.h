// TSqlCompletionNames: the names that the SQL editor offers for completion in one database: the
// tables, views and columns of the nodes that the database's tree has loaded so far, and the
// database's own table list. Nothing here loads a node: a schema the user has not opened in the
// tree contributes only its table names.
//
// Table list states:
//   | from    | to      | by                                                          |
//   | none    | fetched | Names on a connected database (also when the fetch fails)  |
//   | fetched | none    | Reset, or Names on another database                         |
#pragma once

#include <QStringList>
#include <string>

class TDb;
class TExploreObject;

class TSqlCompletionNames {
 public:
  // Forgets the table list, so that the next Names fetches it anew.
  void Reset();
  // The names for `database` (nullptr: none), sorted ignoring case, each once. Raises what the
  // engine raises when the table list cannot be read; the list then stays empty until Reset.
  QStringList Names(TDb* database);
  // Adds the names of the tables, views and columns among the loaded nodes below `node`.
  static void AddLoadedNames(TExploreObject* node, QStringList& names);

 private:
  bool fetched_ = false;     // whether table_names_ is the list of fetched_for_
  std::string fetched_for_;  // the alias whose table list was fetched
  QStringList table_names_;  // that list, each name unquoted
};
