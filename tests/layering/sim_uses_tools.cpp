#include "tools/jobspec.h"
