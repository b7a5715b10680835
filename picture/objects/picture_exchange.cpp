// Not yet connected: the platform's device contexts and pictures come next.
#include "picture_exchange.h"

namespace gv::picture {

IPictureDisp* pictureOf(ImageCore&, long& code) {
  code = 0;
  return nullptr;
}
long takePicture(ImageCore&, IPictureDisp*) { return 0; }
long copyImageToDC(ImageCore&, LONG, bool& ok) {
  ok = false;
  return 0;
}
long copyDCToImage(ImageCore&, LONG, bool& ok) {
  ok = false;
  return 0;
}

}  // namespace gv::picture
