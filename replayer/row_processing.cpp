#include "replayer/row_processing.h"

void ProcessRow(Module*) {}
void ApplyVolumeColumn(Channel*, uint8_t) {}
