// The picture interfaces of the automation world. An IPictureDisp is the
// dispatch face of a picture object; the image library hands them out.
#pragma once

#include "gv/platform/unknown.h"

constexpr IID IID_IPictureDisp{0x7BF80981, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

struct __attribute__((visibility("default"))) IPictureDisp : IDispatch {
  static constexpr const IID& uuid = IID_IPictureDisp;

 protected:
  ~IPictureDisp() = default;
};
