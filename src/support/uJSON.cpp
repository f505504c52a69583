#include "uJSON.h"
