// Must not compile: the screens sit below the app.
#include "app/app.h"
