#include "uPaths.h"
