#include "uMultiSelectGrid.h"
