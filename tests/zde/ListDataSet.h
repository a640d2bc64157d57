// A dataset over one of the engine's list cursors, opened as the explorer's list datasets open
// theirs: CreateHandle calls the list function on the dataset's database handle.
#pragma once

#include <functional>
#include <utility>

#include "zde/DbiErrors.h"
#include "zde/data/ZDEDataSet.h"

class TListDataSet : public TDBDataSet {
 public:
  using TOpen = std::function<DBIResult(hDBIDb db, hDBICur* cursor)>;
  TListDataSet(const std::string& database, TOpen open) : open_(std::move(open)) {
    SetDatabaseName(database);
  }
  ~TListDataSet() override { Close(); }

 protected:
  hDBICur CreateHandle() override {
    hDBICur cursor = nullptr;
    Check(open_(DBHandle(), &cursor));
    return cursor;
  }

 private:
  TOpen open_;
};
