// Enumerations and codes shared by the host interface, the algorithm classes
// and every subsystem of the module.
#pragma once
#include "types.h"

class AlgorithmTypes {
public:
    enum ALGO_TYPE_E {
        ALGO_TYPE_BASE = 1,
        ALGO_TYPE_FLASH = 2,
        ALGO_TYPE_FLASH64 = 5,
    };
    // Bit 31 of the stored algorithm type: the object lives in the static pool.
    static constexpr u32 ALGO_TYPE_POOL_BIT = 0x80000000u;

    enum PROG_API_TYPE_E {
        PROG_API_BASIC = 1,
        PROG_API_FLASH = 2,
    };

    enum ALG_SUPPORT_QUERY_E {
        ALG_SUPPORT_PAGING = 0,
        ALG_SUPPORT_VC = 2,
    };

    enum DEV_OP_E {
        ID_CHECK = 0,
        BLANK_CHECK = 1,
        ERASE = 2,
        PROGRAM = 3,
        VERIFY = 5,
        READ = 6,
        BADBLOCK_CHECK = 7,
        DEV_OP_NONE = 22,
    };

    enum OSC_FREQ_E {
        OSC_FREQ_DEFAULT = 0,
    };
};

enum ALG_RESULT_E {
    ALG_RESULT_OK = 0,
    ALG_RESULT_ABORT = 1,
    ALG_RESULT_FAIL = 2,
    ALG_RESULT_BLANK_FAIL = 3,
    ALG_RESULT_PROGRAM_FAIL = 6,
    ALG_RESULT_ERASE_FAIL = 10,
    ALG_RESULT_VERIFY_FAIL = 11,
    ALG_RESULT_READ_FAIL = 12,
};

enum ERR_CODE_E {
    ERR_POOL_FULL = 31,
    ERR_ASSERT = 32,
    ERR_NOT_SUPPORTED = 33,
    ERR_BOARD_TYPE = 37,
    ERR_PARAM_RANGE = 39,
    ERR_ADDR_RANGE = 40,
    ERR_IMAGE_SIZE = 41,
    ERR_WORKSPACE = 545,
    ERR_UNSUPPORTED = 552,
    ERR_SETUP = 553,
    ERR_STREAM_SEEK = 689,
};

// Programmer pins: the host's pin numbers.
typedef u32 PIN_NAME_E;
enum PIN_LEVEL_E {
    PIN_LOW = 0,
    PIN_HIGH = 1,
};
