#include "tests/support/capture.h"
