// Must not compile: the platform seam sits below the kit.
#include "shell/theme.h"
