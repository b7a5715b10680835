/* avbase.dll of the stand-in: the value avgridio.dll uses for missing
 * floating-point cells, so that avgridio.dll really depends on it. */
#include <float.h>

float gvStandinMissingFloat(void) { return -FLT_MAX; }
