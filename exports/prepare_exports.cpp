// Export of the stream preparation.
#include "tonegate.h"

#include "host/prepare.h"

extern "C" int32_t TONEGATE_CALL Prepare(void) { return tg::prepare(); }
