// The command-line tools' words for how a load ended.
#ifndef TOOLS_COMMON_LOAD_MESSAGES_H
#define TOOLS_COMMON_LOAD_MESSAGES_H

#include <string>

#include "xmplayer/xmplayer.h"

// Why a load from `name` gave no module.
std::string LoadFailureText(const std::string& name, const XmLoadInfo& info);

// What to tell about a module loaded from a file that ends early.
std::string TruncationText(const std::string& name, const XmLoadInfo& info);

#endif
