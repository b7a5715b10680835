// Export macro of libgvraster. The library is built with hidden visibility;
// the engine classes that native clients use are marked with GV_RASTER_API.
#pragma once

#if defined(GV_RASTER_BUILD)
#define GV_RASTER_API __attribute__((visibility("default")))
#else
#define GV_RASTER_API
#endif
