#include "media/image_library_threads.h"

#include <OpenImageIO/imageio.h>

void ConfigureImageLibraryThreads() {
  OIIO::attribute("threads", 1);
  // -1: OpenEXR gets no worker threads at all (0 would mean one per core).
  OIIO::attribute("exr_threads", -1);
}
