#include "uRecords.h"
