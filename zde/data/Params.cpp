// Query parameters and their parsing from SQL.
#include "zde/data/Params.h"

#include <cctype>

#include "zde/DbiErrors.h"
#include "zde/NameValues.h"
#include "zde/data/ValueConvert.h"

KVL_CLASS_IMPL(TParam)

void TParam::Assign(TVariant value, TFieldType type) {
  // Every typed setter goes through here, so the declared type always follows the last setter
  // called, and the parameter counts as bound, which the query's binding checks before it runs.
  value_ = std::move(value);
  data_type_ = type;
  bound_ = true;
}

void TParam::SetValue(const TVariant& value) {
  // Unlike the typed setters, this leaves the data type as it was and changes only the value and
  // the bound mark.
  value_ = value;
  bound_ = true;
}

void TParam::Clear() {
  // A cleared parameter stays bound, so it binds as null instead of failing as unassigned.
  value_ = TVariant::Null();
  bound_ = true;
}

std::string TParam::AsString() const {
  // A null or empty variant reads as an empty string here, and as 0 or false in the other getters,
  // so reading a null never reaches the variant's conversion.
  return IsNull() ? std::string() : value_.AsString();
}
void TParam::SetAsString(std::string_view value) {
  Assign(TVariant(value), ftString);
}
std::int32_t TParam::AsInteger() const {
  return IsNull() ? 0 : value_.AsInteger();
}
void TParam::SetAsInteger(std::int32_t value) {
  Assign(TVariant(value), ftInteger);
}
std::int64_t TParam::AsLargeInt() const {
  return IsNull() ? 0 : value_.AsInt64();
}
void TParam::SetAsLargeInt(std::int64_t value) {
  Assign(TVariant(value), ftLargeint);
}
double TParam::AsFloat() const {
  return IsNull() ? 0 : value_.AsDouble();
}
void TParam::SetAsFloat(double value) {
  Assign(TVariant(value), ftFloat);
}
std::int64_t TParam::AsCurrency() const {
  return IsNull() ? 0 : value_.AsCurrency();
}
void TParam::SetAsCurrency(std::int64_t scaled) {
  Assign(TVariant::FromCurrency(scaled), ftCurrency);
}
TDateTime TParam::AsDateTime() const {
  return IsNull() ? 0 : value_.AsDateTime();
}
void TParam::SetAsDateTime(TDateTime value) {
  Assign(TVariant::FromDateTime(value), ftDateTime);
}
void TParam::SetAsDate(TDateTime value) {
  // The cast to long long truncates toward zero and drops the time of day, e.g. 45000.75 becomes
  // 45000.0.
  Assign(TVariant::FromDateTime(static_cast<double>(static_cast<long long>(value))), ftDate);
}
void TParam::SetAsTime(TDateTime value) {
  Assign(TVariant::FromDateTime(value), ftTime);
}
bool TParam::AsBoolean() const {
  return !IsNull() && value_.AsBoolean();
}
void TParam::SetAsBoolean(bool value) {
  Assign(TVariant(value), ftBoolean);
}
void TParam::SetAsBlob(std::string_view bytes) {
  Assign(TVariant(bytes), ftBlob);
}
void TParam::SetAsMemo(std::string_view text) {
  Assign(TVariant(text), ftMemo);
}

zde::TValue TParam::BindValue() const {
  // The conversion is driven by data_type_, not by the variant's own type; its error is rethrown
  // with the parameter's name prefixed.
  try {
    return zde::VariantToValue(value_, data_type_);
  } catch (const EVariantError& e) {
    throw EDatabaseError("Parameter '" + name_ + "': " + e.what());
  }
}

TParam* TParams::FindParam(std::string_view name) const {
  // Linear scan where the first case-insensitive match wins; CreateParam accepts duplicates, so a
  // later parameter with the same name is never found here.
  for (const auto& p : items_)
    if (EqualsIgnoreCase(p->Name(), name)) return p.get();
  return nullptr;
}

TParam& TParams::ParamByName(std::string_view name) const {
  TParam* p = FindParam(name);
  if (!p) throw EDatabaseError("Parameter '" + std::string(name) + "' not found");
  return *p;
}

TParam& TParams::CreateParam(TFieldType type, const std::string& name, TParamType param_type) {
  // Items are held by unique_ptr, so the returned reference stays valid when the vector
  // reallocates on a later CreateParam.
  items_.push_back(std::make_unique<TParam>(name, type, param_type));
  return *items_.back();
}

void TParams::AssignValues(const TParams& other) {
  for (auto& p : items_) {
    TParam* old = other.FindParam(p->Name());
    if (!old) continue;
    // The type is copied even from an unbound parameter, but the value only from a bound one;
    // parameters with no match in other are left as they were.
    p->SetDataType(old->DataType());
    if (old->Bound()) p->SetValue(old->Value());
  }
}

namespace {

bool NameStart(char c) {
  // Bytes of 0x80 and above count as letters, so a UTF-8 encoded name is taken whole.
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool NameChar(char c) {
  return NameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$' || c == '#';
}

// The end of a dollar-quoted string starting at i ("$tag$...$tag$"), or npos when i starts none.
size_t DollarQuoteEnd(const std::string& s, size_t i) {
  // Scans the tag characters after the opening '$'; an empty tag gives "$$".
  size_t j = i + 1;
  while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
  if (j >= s.size() || s[j] != '$') return std::string::npos;
  // A tag beginning with a digit is rejected, so "$1$" is not taken as the start of a quoted
  // string.
  if (j > i + 1 && std::isdigit(static_cast<unsigned char>(s[i + 1]))) return std::string::npos;
  // The tag includes both dollars, e.g. "$ab$", and the same text must close the string.
  std::string tag = s.substr(i, j - i + 1);
  size_t close = s.find(tag, j + 1);
  // When the string is unterminated, the result is npos, and the caller then copies only the '$'
  // as plain text.
  return close == std::string::npos ? std::string::npos : close + tag.size();
}

}  // namespace

TParsedSql ParseSqlParams(const std::string& sql) {
  TParsedSql out;
  std::string part;
  size_t i = 0;
  // Appends sql[i, end) to the part being built and moves i to end; each branch below consumes its
  // token this way.
  auto copy_until = [&](size_t end) {
    part.append(sql, i, end - i);
    i = end;
  };
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '\'' || c == '"' || c == '`') {
      size_t j = i + 1;
      while (j < sql.size()) {
        if (sql[j] == c) {
          // A doubled quote character is an escape inside the quoted text, e.g. 'it''s', and does
          // not end it.
          if (j + 1 < sql.size() && sql[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      // An unterminated quote runs to the end of the text, so no parameter is found after it.
      copy_until(std::min(j + 1, sql.size()));
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      size_t end = sql.find('\n', i);
      // The newline itself is left for the default branch, so the comment never swallows the next
      // line.
      copy_until(end == std::string::npos ? sql.size() : end);
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      size_t end = sql.find("*/", i + 2);
      copy_until(end == std::string::npos ? sql.size() : end + 2);
    } else if (c == '$' && (i == 0 || !NameChar(sql[i - 1]))) {
      size_t end = DollarQuoteEnd(sql, i);
      copy_until(end == std::string::npos ? i + 1 : end);
    } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
      // Both colons are consumed together, so in x::int the second colon is never read as the
      // start of a parameter.
      copy_until(i + 2);
    } else if (c == ':' && i + 1 < sql.size() && (NameStart(sql[i + 1]) || sql[i + 1] == '"')) {
      std::string name;
      size_t j = i + 1;
      if (sql[j] == '"') {
        size_t close = sql.find('"', j + 1);
        if (close == std::string::npos) {
          // An unterminated quoted name is kept as text and gives no parameter.
          copy_until(sql.size());
          continue;
        }
        name = sql.substr(j + 1, close - j - 1);
        j = close + 1;
      } else {
        while (j < sql.size() && NameChar(sql[j])) ++j;
        name = sql.substr(i + 1, j - i - 1);
      }
      int index = 0;
      for (size_t k = 0; k < out.names.size(); ++k)
        if (EqualsIgnoreCase(out.names[k], name)) index = static_cast<int>(k) + 1;
      if (index == 0) {
        out.names.push_back(name);
        index = static_cast<int>(out.names.size());
      }
      // The text before the marker is closed off; the marker itself is dropped from the text, and
      // i then skips past it.
      out.parts.push_back(std::move(part));
      part.clear();
      out.markers.push_back(index);
      i = j;
    } else {
      copy_until(i + 1);
    }
  }
  // The final part is always pushed, so parts always has one more entry than markers, even for
  // empty SQL, and Build can read parts[0].
  out.parts.push_back(std::move(part));
  return out;
}
