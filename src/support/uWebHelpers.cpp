#include "uWebHelpers.h"
