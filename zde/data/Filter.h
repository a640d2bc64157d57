// Filter: the engine's filter expressions for TDataSet::Filter, compiled once against the
// dataset's fields and evaluated per row. Values come only from fields and literals, so a
// filter can never change what a statement does.
//
// Grammar (keywords ignore case):
//   expr    := and { OR and }
//   and     := not { AND not }
//   not     := NOT not | compare
//   compare := operand [ op operand | IS [NOT] NULL | [NOT] LIKE operand ]
//   op      := = | <> | != | < | > | <= | >=
//   operand := field | [field name] | "field name" | 'text' | number | NULL | TRUE | FALSE
//              | ( expr )
// A text literal ending in '*' compared with = matches as a prefix unless foNoPartialCompare
// is set; foCaseInsensitive compares texts ignoring case. LIKE takes % and _ wildcards.
// A comparison with a null value is false.
#pragma once

#include <memory>
#include <string>

#include "zde/data/DataSet.h"

class TFilterExpression {
 public:
  virtual ~TFilterExpression() = default;
  // Raises EDBEngineError (DBIERR_FILTERSYNTAX) for an expression the engine rejects.
  static std::unique_ptr<TFilterExpression> Compile(const std::string& text, TDataSet& dataset,
                                                    TFilterOptions options);
  // The value of the expression for the dataset's active record.
  virtual bool Evaluate() const = 0;
};
