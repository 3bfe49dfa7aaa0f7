#include "commands.h"
#include "errors.h"
int mivograph::CommandInspect(const std::string&) { return 0; }
