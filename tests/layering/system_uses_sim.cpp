#include "sim/nand/NandDevice.h"
