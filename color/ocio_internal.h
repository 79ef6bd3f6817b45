// Inside color/ only: the OCIO configuration behind the opaque handle.
#pragma once

#include "color/ocio_config.h"

#include <OpenColorIO/OpenColorIO.h>

namespace OcioConfigLogic {
struct OcioConfigHandle {
  OCIO_NAMESPACE::ConstConfigRcPtr config;
};
}  // namespace OcioConfigLogic
