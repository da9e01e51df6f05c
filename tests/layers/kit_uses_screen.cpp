// Must not compile: the kit sits below the screens.
#include "browse/preview.h"
