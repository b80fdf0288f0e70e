/* A host program's own globals and functions with names the player uses inside for its
 * engine, tables and rendering steps. Each is an external definition in C, so the link fails
 * if the player defines any of them with external C linkage, and the player's output changes
 * if it refers to any of them. */
int engine = 7;
short voiceTable[32] = {1, 2, 3};
long channelTable[32] = {4, 5, 6};

int RenderChunk(int chunk) { return chunk + engine; }

void MixVoices(int* mix, int count) {
  int i;
  for (i = 0; i < count; ++i) mix[i] += voiceTable[i % 32] + (int)channelTable[i % 32];
}
