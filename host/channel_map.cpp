#include "host/channel_map.h"

namespace tg {
ChannelMap channelMap{};
}
