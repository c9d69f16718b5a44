#include "FlashAlg.h"

#include "FlashAlg64.h"
#include "frame/LM_Phapi.h"

// The default operations report from the base-class headers at fixed lines,
// so the host's error text names the same place on every build.

FlashAlg::FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors)
    : SpindrelAlgorithm(parms, pins, ALGO_TYPE_FLASH, PROG_API_FLASH), m_FlashProgAPI_p(nullptr),
      m_DevSectors_p(sectors) {}

FlashAlg::~FlashAlg() = default;

void FlashAlg::ProgApiPtrSet(ProgAPI* api) {
    SpindrelAlgorithm::ProgApiPtrSet(api);
    m_FlashProgAPI_p = static_cast<FlashProgAPI*>(api);
}

void FlashAlg::NotSupported(u16 line, const char* file) {
    if (m_FlashProgAPI_p) m_FlashProgAPI_p->ErrorThrow(ERR_NOT_SUPPORTED, line, file, nullptr);
    ExcErrorMsg(ERR_NOT_SUPPORTED, line, file, nullptr);
}

void FlashAlg::PowerUp() { NotSupported(28, FLASHALG_FILE); }
void FlashAlg::PowerDown() { NotSupported(34, FLASHALG_FILE); }
u32 FlashAlg::IDCheck() {
    NotSupported(40, FLASHALG_FILE);
    return 0;
}
u32 FlashAlg::BlankCheck() {
    NotSupported(47, FLASHALG_FILE);
    return 2;
}
u32 FlashAlg::Erase() {
    NotSupported(54, FLASHALG_FILE);
    return 2;
}
u32 FlashAlg::Program() {
    NotSupported(61, FLASHALG_FILE);
    return 2;
}
u32 FlashAlg::Protect() {
    NotSupported(68, FLASHALG_FILE);
    return 2;
}
u32 FlashAlg::Verify() {
    NotSupported(75, FLASHALG_FILE);
    return 2;
}
DEVSECTORS* FlashAlg::GetDevSectors() { return m_DevSectors_p; }
u32 FlashAlg::GetNumSectors() { return m_DevParms_p ? m_DevParms_p->NumSectors : 0; }
u32 FlashAlg::Read() {
    NotSupported(82, FLASHALG_FILE);
    return 2;
}
u32 FlashAlg::EraseBlock(int) {
    NotSupported(90, FLASHALG_FILE);
    return 0;
}
u32 FlashAlg::ProgramBlock(int) {
    NotSupported(98, FLASHALG_FILE);
    return 0;
}
u32 FlashAlg::ProtectBlock(int) {
    NotSupported(106, FLASHALG_FILE);
    return 0;
}
u32 FlashAlg::Function1(void*, int) {
    NotSupported(115, FLASHALG_FILE);
    return 0;
}
u32 FlashAlg::Function2(void*, int) {
    NotSupported(124, FLASHALG_FILE);
    return 0;
}
u32 FlashAlg::Function3(void*, int) {
    NotSupported(133, FLASHALG_FILE);
    return 0;
}
u32 FlashAlg::Op1(void*, int) {
    NotSupported(142, FLASHALG_FILE);
    return 0;
}
u32 FlashAlg::Op2(void*, int) {
    NotSupported(151, FLASHALG_FILE);
    return 0;
}
u32 FlashAlg::Op3(void*, int) {
    NotSupported(160, FLASHALG_FILE);
    return 0;
}

AlgImagePaging::~AlgImagePaging() = default;

bool AlgImagePaging::IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out) {
    if (out) *out = nullptr;
    return query == AlgorithmTypes::ALG_SUPPORT_PAGING;
}

DEVSECTORGROUPS* Alg64::GetDevSectorGroups() { return m_DevSectorGroups_p; }
DEVPARMS_64* Alg64::GetDevParms64() { return m_DevParms64_p; }
Alg64::~Alg64() = default;

FlashAlg64::FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, DEVPARMS_64* parms64)
    : FlashAlg(parms, pins, nullptr) {
    m_AlgoType = ALGO_TYPE_FLASH64;
    m_DevSectorGroups_p = groups;
    m_DevParms64_p = parms64;
}

FlashAlg64::~FlashAlg64() = default;

void FlashAlg64::PowerUp() { NotSupported(27, FLASHALG64_FILE); }
void FlashAlg64::PowerDown() { NotSupported(33, FLASHALG64_FILE); }
u32 FlashAlg64::IDCheck() {
    NotSupported(39, FLASHALG64_FILE);
    return 0;
}
u32 FlashAlg64::BlankCheck() {
    NotSupported(46, FLASHALG64_FILE);
    return 2;
}
u32 FlashAlg64::Erase() {
    NotSupported(53, FLASHALG64_FILE);
    return 2;
}
u32 FlashAlg64::Program(ImagePageInfo&) {
    NotSupported(60, FLASHALG64_FILE);
    return 2;
}
u32 FlashAlg64::Protect() {
    NotSupported(67, FLASHALG64_FILE);
    return 2;
}
u32 FlashAlg64::Verify(ImagePageInfo&) {
    NotSupported(74, FLASHALG64_FILE);
    return 2;
}
u32 FlashAlg64::Read(ImagePageInfo&) {
    NotSupported(81, FLASHALG64_FILE);
    return 2;
}
u32 FlashAlg64::VerifySecProt() {
    NotSupported(90, FLASHALG64_FILE);
    return 2;
}
u32 FlashAlg64::ReadSecProt() {
    NotSupported(96, FLASHALG64_FILE);
    return 2;
}
u32 FlashAlg64::EraseBlock(int) {
    NotSupported(108, FLASHALG64_FILE);
    return 0;
}
u32 FlashAlg64::ProgramBlock(int) {
    NotSupported(116, FLASHALG64_FILE);
    return 0;
}
u32 FlashAlg64::ProtectBlock(int) {
    NotSupported(124, FLASHALG64_FILE);
    return 0;
}
u32 FlashAlg64::Function1(void*, int) {
    NotSupported(133, FLASHALG64_FILE);
    return 0;
}
u32 FlashAlg64::Function2(void*, int) {
    NotSupported(142, FLASHALG64_FILE);
    return 0;
}
u32 FlashAlg64::Function3(void*, int) {
    NotSupported(151, FLASHALG64_FILE);
    return 0;
}
u32 FlashAlg64::Op1(void*, int) {
    NotSupported(160, FLASHALG64_FILE);
    return 0;
}
u32 FlashAlg64::Op2(void*, int) {
    NotSupported(169, FLASHALG64_FILE);
    return 0;
}
u32 FlashAlg64::Op3(void*, int) {
    NotSupported(178, FLASHALG64_FILE);
    return 0;
}
