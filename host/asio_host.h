// The flat ASIO host layer: the operations of the one current driver. With no current driver
// each returns ASE_NotPresent and clears its outputs.
#pragma once

#include "host/asio_abi.h"

namespace tg {

IASIO* currentDriver();
void setCurrentDriver(IASIO* driver);  // the driver list's loaded object, or null

ASIOError ASIOInit(ASIODriverInfo* info);
ASIOError ASIOGetChannels(int32_t* numInputChannels, int32_t* numOutputChannels);
ASIOError ASIOGetBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferredSize,
                            int32_t* granularity);
ASIOError ASIOGetSampleRate(ASIOSampleRate* rate);
ASIOError ASIOSetSampleRate(ASIOSampleRate rate);
ASIOError ASIOOutputReady();
ASIOError ASIOCreateBuffers(ASIOBufferInfo* infos, int32_t numChannels, int32_t bufferSize,
                            ASIOCallbacks* callbacks);
ASIOError ASIOGetChannelInfo(ASIOChannelInfo* info);
ASIOError ASIOGetLatencies(int32_t* inputLatency, int32_t* outputLatency);
ASIOError ASIOStart();
ASIOError ASIOStop();
ASIOError ASIODisposeBuffers();
ASIOError ASIOGetSamplePosition(ASIOSamples* sPos, ASIOTimeStamp* tStamp);
ASIOError ASIOControlPanel();

}  // namespace tg
