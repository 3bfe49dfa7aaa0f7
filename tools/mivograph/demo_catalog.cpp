#include "commands.h"
int mivograph::CommandDemo(const std::string&) { return 0; }
