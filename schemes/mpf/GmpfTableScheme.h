// The GMPF table family's bad-block table: each socket's two-bit table
// (Bbt0Table: 11b good, 00b bad, block 4t + k in bits 2k, 2k + 1 of table
// byte t) in page 0 of the device's last logical block, and with a mirror
// in page 0 of the block below it; read back at power-up from page 0 of the
// device's top four blocks, the highest first.
//
// The page, byte by byte as an 8-bit device holds it:
//   from the image ("Generic MPF NFC_IMX_ECC & BBT"): the image's page, which
//     must begin with the placeholder 42 62 74 30 01 FF; table byte t at
//     page byte t for t < A = main-area words / 4; at A the tag
//     42 62 74 30 01 FF ("Bbt0", version 1); every other byte the image's;
//   built whole (the other members): all 0xFF; table byte t at page byte t
//     (t < 512) or t + 16 (sector 1's data, 512 <= t < 1024); at 512 the tag
//     42 62 74 30 01 FF (main) or 31 74 62 42 01 FF ("1tbB", mirror).
// On a 16-bit bus the two bytes of every word of the whole page are then
// exchanged, and the member's ECC is computed over the page as the engine
// gets it (bus word k in bytes 2k, high, and 2k + 1) and stored there
// (Seal). A page read back is a table when its tag is the main copy's and
// its ECC is sound; a socket without one, while another socket has one,
// fails ("Fresh and Reprogram devices are mixed %x", address 0x4242);
// without a table on any socket the factory marks decide.
#pragma once
#include "schemes/mpf/GmpfPartitions.h"

// How a member's table differs.
struct GmpfTable {
    bool fromImage;          // the image's page carries the placeholder (else the page is built whole)
    u32 copies;              // 1: the main copy; 2: and the mirror in the block below
    bool top;                // with the table, the last partition at the device's top
    const char* preProgram;  // event-log line naming the pre-programmed block (%d)
    const char* building;    // the line "PageDataGet Blk:..." before each copy (null: none)
    bool buildingAlways;     // that line also without the table
    const char* added;       // with the debug level set, after each copy (null: none)
    const char* searching;   // at the first page read back (%d, %x, ...)
    bool searchingAlways;    // that line whatever the debug level
    u32 foundLevel;          // the debug level above which a table found is posted
    bool sealLines;          // with the debug level set, each sector's ECC posted
};

namespace gmpf {
// The members whose table page is built whole ("Generic MPF NFC BBT ECC"
// and its twins): a main copy and a mirror at the last partition's top,
// switched by "BBT Enabled".
inline constexpr GmpfTable kBuilt = {
    .fromImage = false,
    .copies = 2,
    .top = true,
    .preProgram = "PreProgram (BB-table) Block # %d ",
    .building = "PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X",
    .buildingAlways = true,
    .added = "Added BB-TABLE in image.bin %d %d %x %x",
    .searching = "GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X",
    .searchingAlways = false,
    .foundLevel = 0,
    .sealLines = true,
};
}  // namespace gmpf

class GmpfTableScheme : public kit::ReadBackScheme<GmpfPartitions>, private kit::TableCodec {
public:
    GmpfTableScheme(BB_CTOR_ARGS, const kit::PartitionRules& parts, const GmpfTable& table);

    int Initialize() override;
    int PageDataGet(u32 blk, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 GetNumBlocksPreProg() override { return 1; }
    int GetPreProgBlock(u32 i, u32 phys[4]) override;
    bool BadBlocksReadNotify() override;
    int BB_TableAnalyzeResult(int i, u16** data) override;

protected:
    // Whether the table is written (from the member's settings).
    bool m_on = true;
    // The member's ECC, into the page as the engine gets it.
    virtual void Seal(u8* raw) const = 0;
    // Whether a page read back (as the engine got it) carries its ECC: by
    // default sealing a copy of it changes nothing.
    virtual bool Sealed(const u8* raw) const;
    // Before each copy is built: the member's own check of its code.
    virtual void CopyChecked(bool /*mirror*/) {}
    // The tag's page byte.
    u32 TagAt() const { return m_format.fromImage ? m_page_size / 4 : 512; }
    u32 TableBytes() const { return m_format.fromImage ? m_page_size / 4 : 1024; }
    // "BBT Enabled" (required): 0 writes the table, 1 leaves it out; then
    // the debug level (1 when missing) and the build line (builtLine: the
    // build's date and time, the setting, the debug level).
    void SwitchedSettingsRead(const char* builtLine);
    // Nine bytes at raw[at] posted after the text.
    void BytesPost(const char* text, const u8* raw, u32 at) const;

private:
    bool LastAtTop() const override { return m_on && m_format.top; }
    bool TableAlwaysPosted() const override { return !m_format.fromImage; }
    u32 Places() const override { return 4; }
    kit::TablePlace Place(u32 k) const override { return {m_dev_blocks - 1 - k, 0}; }
    const char* Check(const kit::TablePage& page) const override;
    void Decode(const kit::TablePage& page, kit::TableEntries& out) const override;
    Bbt0Table Area(u8* page) const;
    void Build(int lane, const u8* image, bool mirror);

    const GmpfTable& m_format;
    kit::TableRules m_read;
    kit::LanePages m_pages;
};
