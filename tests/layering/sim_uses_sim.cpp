// The simulation's headers and the system's, as the simulation includes them.
#include "FlashProgAPI.h"
#include "frame/lm_alg.h"
#include "sim/fpga/Fpga.h"
#include "sim/host/Host.h"
#include "sim/nand/NandDevice.h"
