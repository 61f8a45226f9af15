// Images that count their deletions: the map view owns and frees what it is given.
#pragma once

#include "display/picture.h"
#include "display/sprite.h"

namespace nivalo {

class CountedPicture : public Picture {
 public:
  explicit CountedPicture(int* deleted) : deleted_(deleted) {}
  ~CountedPicture() override { ++*deleted_; }

 private:
  int* deleted_;
};

class CountedSprite : public Sprite {
 public:
  explicit CountedSprite(int* deleted) : deleted_(deleted) {}
  ~CountedSprite() override { ++*deleted_; }

 private:
  int* deleted_;
};

}  // namespace nivalo
