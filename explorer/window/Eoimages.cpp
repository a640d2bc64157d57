/*
 * Maps explorer nodes to images and builds their icons. Each key (an upper-case class name without
 * its first letter, or "EOBJECT:" plus a category) is matched against a fixed table. The first
 * theme icon the desktop has is used, otherwise the style's pixmap. Keys are loaded only when
 * first asked for. ImageIndexOf returns a 1-based index into the loaded list, and Icon paints that
 * image with the open and state marks into a pixmap, caching one icon per combination of
 * arguments. The constructor must run before any lookup, because it fixes the icon theme and the
 * folders searched for it.
 */
#include "explorer/window/Eoimages.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QStandardPaths>
#include <QStringList>
#include <QStyle>
#include <algorithm>
#include <cctype>

#include "explorer/engine/Eobject.h"
#include "explorer/model/Explobj.h"

namespace {

// The image of one key: theme icon names tried in order, then the style's bundled pixmap.
struct TImageSource {
  const char* key;                  // the key, upper case
  // Only the first name that the theme actually has is used; the second slot is null in every
  // entry here.
  const char* theme_names[2];       // freedesktop icon names
  QStyle::StandardPixmap fallback;  // the style's pixmap when the theme has none
};

// LoadImage compares exactly with the upper-cased key, so a key missing from this table gets no
// image and ImageIndexOf goes on to the next class up.
const TImageSource kSources[] = {
    {"DB", {"drive-harddisk", nullptr}, QStyle::SP_DriveHDIcon},
    {"DBODBC", {"network-server", nullptr}, QStyle::SP_DriveNetIcon},
    {"DRIVER", {"application-x-executable", nullptr}, QStyle::SP_FileIcon},
    {"DATABASES", {"network-server", nullptr}, QStyle::SP_DriveNetIcon},
    {"SYSTEM", {"computer", nullptr}, QStyle::SP_ComputerIcon},
    {"EOBJECTSET", {"folder", nullptr}, QStyle::SP_DirIcon},
    {"EOBJECT", {"text-x-generic", nullptr}, QStyle::SP_FileIcon},
    {"EXPLOREOBJECT", {"folder", nullptr}, QStyle::SP_DirIcon},
    {"EOBJECT:DATASET", {"x-office-spreadsheet", nullptr}, QStyle::SP_FileDialogDetailedView},
    {"EOBJECT:COLUMN", {"text-x-generic", nullptr}, QStyle::SP_FileIcon},
    {"EOBJECT:COLUMNREFERENCE", {"text-x-generic", nullptr}, QStyle::SP_FileLinkIcon},
    {"EOBJECT:INDEX", {"x-office-document", nullptr}, QStyle::SP_FileDialogListView},
    {"EOBJECT:PRIMARYKEY", {"x-office-document", nullptr}, QStyle::SP_FileDialogListView},
    {"EOBJECT:FOREIGNKEY", {"x-office-document", nullptr}, QStyle::SP_FileLinkIcon},
    {"EOBJECT:UNIQUECONSTRAINT", {"x-office-document", nullptr}, QStyle::SP_FileDialogListView},
    {"EOBJECT:EXECUTABLE", {"text-x-script", nullptr}, QStyle::SP_FileIcon},
    {"EOBJECT:TYPE", {"application-x-executable", nullptr}, QStyle::SP_FileIcon},
};

std::string Upper(std::string text) {
  // Each byte goes through unsigned char before toupper, because a negative char value is
  // undefined for toupper; non-ASCII bytes pass through unchanged.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// Draws the state mark `state` (1..3 pending or invalid, 4..6 valid; modified, new, deleted).
void DrawStateMark(QPainter& painter, int state, int size) {
  // The mark takes the top right quarter: for 16 pixels an 8 by 8 box at x 8, and for 32 pixels a
  // 16 by 16 box at x 16.
  int mark = size / 2;
  QRect box(size - mark, 0, mark, mark);
  bool invalid = state <= 3;
  // Both state ranges fold onto the same three symbols: states 2 and 5 give (2-1)%3 = 1 and
  // (5-1)%3 = 1, the plus sign; only the outline tells invalid from valid.
  int kind = (state - 1) % 3;  // 0 modified, 1 new, 2 deleted
  static const QColor kColours[] = {QColor(230, 150, 0), QColor(0, 150, 0), QColor(200, 0, 0)};
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::white);
  painter.setPen(QPen(invalid ? QColor(200, 0, 0) : QColor(90, 90, 90), 1));
  painter.drawEllipse(box.adjusted(0, 0, -1, -1));
  // The symbol's line width grows with the mark: 8/5 gives 1 pixel for small icons, and 16/5 gives
  // 3 for large ones.
  painter.setPen(QPen(kColours[kind], std::max(1, mark / 5)));
  // The symbol is inset by a quarter of the mark: for the 8-pixel mark, adjusted(2, 2, -3, -3)
  // leaves a 3 by 3 square at (10, 2).
  QRect inner = box.adjusted(mark / 4, mark / 4, -mark / 4 - 1, -mark / 4 - 1);
  if (kind == 0) {
    painter.setBrush(kColours[kind]);
    painter.drawEllipse(inner.adjusted(1, 1, -1, -1));
  } else if (kind == 1) {
    painter.drawLine(inner.center().x(), inner.top(), inner.center().x(), inner.bottom());
    painter.drawLine(inner.left(), inner.center().y(), inner.right(), inner.center().y());
  } else {
    painter.drawLine(inner.topLeft(), inner.bottomRight());
    painter.drawLine(inner.topRight(), inner.bottomLeft());
  }
}

// Draws the open mark: a green dot in the lower left corner.
void DrawOpenMark(QPainter& painter, int size) {
  // The dot is 3/8 of the icon, 6 pixels for 16 and 12 for 32, placed in the lower left corner so
  // that it does not overlap the state mark.
  int mark = size * 3 / 8;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::white, 1));
  painter.setBrush(QColor(40, 170, 40));
  painter.drawEllipse(QRect(0, size - mark, mark, mark));
}

}  // namespace

TEOImages::TEOImages() {
  // An empty or "hicolor" fallback is replaced, so that theme lookups always have a named theme
  // behind them.
  if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == "hicolor") {
    QIcon::setFallbackThemeName("Adwaita");
  }
  // Platforms without a desktop theme (offscreen, minimal) name no icon theme and search no
  // system folder for one; the window then shows the same icons on every platform.
  if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QIcon::fallbackThemeName());
  // Every "icons" folder under the generic data locations is added after the existing paths,
  // skipping any already present, so the earlier paths keep their priority.
  QStringList paths = QIcon::themeSearchPaths();
  for (const QString& folder : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                         "icons", QStandardPaths::LocateDirectory)) {
    if (!paths.contains(folder)) paths.append(folder);
  }
  QIcon::setThemeSearchPaths(paths);
}

bool TEOImages::LoadImage(const std::string& name) {
  std::string key = Upper(name);
  for (const TImageSource& source : kSources) {
    // Only an exact match loads; no entry found means false and nothing is appended.
    if (key != source.key) continue;
    QIcon icon;
    for (const char* theme_name : source.theme_names) {
      if (theme_name && QIcon::hasThemeIcon(theme_name)) {
        icon = QIcon::fromTheme(theme_name);
        break;
      }
    }
    // The style's pixmap is used when none of the theme names exists in the current theme.
    if (icon.isNull()) icon = QApplication::style()->standardIcon(source.fallback);
    // Both vectors grow together, so images_[i] always belongs to image_classes_[i].
    image_classes_.push_back(key);
    images_.push_back(icon);
    return true;
  }
  return false;
}

int TEOImages::ImageIndexOf(TExploreObject* object) {
  // The key is looked up in the loaded list first; only an unseen key is loaded, so the same key
  // is never appended twice from here.
  auto position = [&](const std::string& key) -> int {
    auto found = std::find(image_classes_.begin(), image_classes_.end(), key);
    if (found != image_classes_.end()) return static_cast<int>(found - image_classes_.begin());
    // A key that was just loaded is the last element.
    if (LoadImage(key)) return static_cast<int>(image_classes_.size()) - 1;
    return -1;
  };
  // Definition-driven objects try their category key first, so every column shares one image
  // whatever its class.
  if (dynamic_cast<TEObject*>(object)) {
    std::string category = CategoryName(object->GetObjectCategory());
    if (!category.empty()) {
      int index = position("EOBJECT:" + Upper(category));
      // The index is shifted by 1 because image 0 is the open mark: "EOBJECT:COLUMN" at position 2
      // returns 3.
      if (index >= 0) return index + 1;
    }
  }
  // The walk stops at the class that has no parent, so the root class is never looked up.
  for (const TMetaClass* cls = &object->ClassType(); cls && cls->ClassParent();
       cls = cls->ClassParent()) {
    // substr(1) drops the first letter of the class name: "TEObjectSet" becomes the key
    // "EOBJECTSET".
    int index = position(Upper(cls->ClassName().substr(1)));
    if (index >= 0) return index + 1;
  }
  return -1;
}

QPixmap TEOImages::Base(int image, bool large) {
  int size = large ? 32 : 16;
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  // Image indices are 1-based, so 0, -1 or any index past the list leaves the pixmap transparent.
  if (image >= 1 && image <= static_cast<int>(images_.size())) {
    QPainter painter(&pixmap);
    images_[image - 1].paint(&painter, QRect(0, 0, size, size));
  }
  return pixmap;
}

QIcon TEOImages::Icon(int image, int overlay, int state, bool large) {
  auto key = std::make_tuple(image, overlay, state, large);
  auto found = cache_.find(key);
  // A cached icon is returned as it is, including a cached null icon.
  if (found != cache_.end()) return found->second;
  QIcon icon;
  // When there is no image, no open mark and no state, nothing is drawn and a null icon is cached
  // for this combination.
  if (image >= 1 || overlay == 0 || state >= 1) {
    int size = large ? 32 : 16;
    QPixmap pixmap = Base(image, large);
    QPainter painter(&pixmap);
    if (overlay == 0) DrawOpenMark(painter, size);
    if (state >= 1 && state <= 6) DrawStateMark(painter, state, size);
    // The painter is ended before the pixmap is copied into the icon, so all the drawn marks are
    // in it.
    painter.end();
    icon = QIcon(pixmap);
  }
  cache_[key] = icon;
  return icon;
}
