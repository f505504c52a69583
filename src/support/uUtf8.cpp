#include "uUtf8.h"
