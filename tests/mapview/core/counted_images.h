// Images that count their deletions: the map view owns and frees what it is given.
#pragma once

#include "display/picture.h"
#include "display/sprite.h"

namespace nivalo {

template <class Image>
class Counted : public Image {
 public:
  explicit Counted(int* deleted) : deleted_(deleted) {}
  ~Counted() override { ++*deleted_; }

 private:
  int* deleted_;
};

using CountedPicture = Counted<Picture>;
using CountedSprite = Counted<Sprite>;

}  // namespace nivalo
