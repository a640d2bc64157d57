// TEOImages: the window's image lists. Image 0 is the open mark; every further image belongs to
// one key of ImageClasses: a node class name without its leading "T" (the class walk of a node
// finds the first class that has an image), or "EOBJECT:" + a category name for definition-driven
// objects, which get one image per category. The images come from the desktop's freedesktop icon
// theme (Adwaita as fallback theme), else from the style's own bundled pixmaps. The state marks
// and the open mark are drawn here, over the image, into a cached icon per combination.
#pragma once

#include <QIcon>
#include <map>
#include <string>
#include <tuple>
#include <vector>

class TExploreObject;

class TEOImages {
 public:
  TEOImages();

  // Image index of `object`: its key's position in ImageClasses plus 1; -1 when neither its
  // category nor any of its classes up to TObject has an image.
  int ImageIndexOf(TExploreObject* object);
  // Appends the image of `name` (compared ignoring case) to the list; false when there is none.
  bool LoadImage(const std::string& name);
  const std::vector<std::string>& ImageClasses() const { return image_classes_; }
  // The icon of image `image` (-1: none) with overlay `overlay` (0: the open mark, -1: none) and
  // state mark `state` (1..6, -1: none); `large` gives the 32-pixel form.
  QIcon Icon(int image, int overlay, int state, bool large);

 private:
  QPixmap Base(int image, bool large);

  std::vector<std::string> image_classes_;  // keys, in the order their images were loaded
  std::vector<QIcon> images_;               // the image of each key
  std::map<std::tuple<int, int, int, bool>, QIcon> cache_;  // composed icons
};
