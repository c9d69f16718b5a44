// Codes that scheme files share: spare-area ECC, and the further codes
// (Hamming variants, CRCs, binary BCH and Reed-Solomon codes, bad-block
// table formats) as schemes need them.
// Scheme files include this header; nothing here depends on a scheme.
#pragma once
#include "bbm/codes/ecc.h"
#include "bbm/codes/hamming.h"
#include "bbm/codes/bbt0.h"
#include "bbm/codes/crc.h"
#include "bbm/codes/bch.h"
#include "bbm/codes/pairs.h"
#include "bbm/codes/rs.h"
#include "bbm/codes/mtk_ecc.h"
#include "bbm/codes/monahans.h"
#include "bch/Monahans_BCH.h"  // CalBootRomEcc, the boot-ROM parity
#include "bbm/codes/ecc_v1.h"
#include "bbm/codes/bbt_hamming.h"
