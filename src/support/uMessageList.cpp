#include "uMessageList.h"
