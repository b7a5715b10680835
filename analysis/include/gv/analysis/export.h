// Export macro of libgvanalysis. The library is built with hidden
// visibility; the classes native clients link against carry GV_ANALYSIS_API.
#pragma once

#if defined(GV_ANALYSIS_BUILD)
#define GV_ANALYSIS_API __attribute__((visibility("default")))
#else
#define GV_ANALYSIS_API
#endif
