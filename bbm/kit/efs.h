// A boot/code partition and a file-system area at a fixed block (the EFS
// family).
#pragma once
#include "bbm/kit/maps.h"

namespace kit {

// The image of the EFS family: a boot/code partition at image blocks 0 to
// boot size - 1, padding up to the image's FS start (never programmed), and
// the file-system area from there. On each socket the boot/code partition
// goes to the good blocks from block 0 and the FS area to the good blocks
// from the device's FS start; the blocks between absorb the boot/code
// partition's bad blocks.
enum EfsShortage : u8 {
    EFS_BAD_TO_START,  // the lane's bad blocks up to the device's FS start, against the padding
    EFS_BAD_ANYWHERE,  // all the lane's bad blocks, against the padding
};

struct EfsRules {
    Origin origin;                 // named by every error the rules raise
    bool startMustBeGood = false;  // a bad device FS start block fails the socket
    EfsShortage shortage = EFS_BAD_TO_START;
    const char* shortageText = nullptr;  // %d: the padding (EFS_BAD_TO_START) or the bad-block count; the socket
    bool paddingMapped = false;          // the padding continues the boot/code partition's walk
};

// The EFS rules at work for one scheme object. Settings (optional):
// "EFS: Device Start block" (1023), "EFS: Image Start block" (1023), "EFS:
// Boot/Code Partition Size" (900).
class EfsAreas {
public:
    EfsAreas(BadBlockMgr& owner, const EfsRules& rules);

    // Initialize's steps: the settings and their checks; the padding's
    // image blocks deselected (no commit).
    void Read();
    void Select();
    // After the base checks of a power-up: each lane's FS start and padding
    // checks, then, with a socket left, the lane maps of the logical blocks
    // below progBlocks. True when the host has no socket left.
    bool Map(u32 progBlocks);

    const EfsRules& rules;
    u32 imageStart = 1023, deviceStart = 1023, bootSize = 900;
    u32 padding = 0;  // device FS start - boot size
    LaneMaps maps;

private:
    bool MapLane(int lane, u32 progBlocks, bool check);
    BadBlockMgr& m_owner;
};

// A scheme of the EFS family over the base it names.
template <class Base>
class EfsScheme : public MappedScheme<Base> {
public:
    EfsScheme(BB_CTOR_ARGS, const EfsRules& rules) : MappedScheme<Base>(BB_CTOR_PASS), m_efs(*this, rules) {}

    int Initialize() override {
        BadBlockMgr::Initialize();
        m_efs.Read();
        m_efs.maps.Allocate(m_efs.rules.origin, "Not Enough Available Memory., NULL == m_block_map");
        m_efs.Select();
        return 0;
    }
    bool BadBlocksReadNotify() override {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        return m_efs.Map(this->NumBlocksProgGet());
    }

protected:
    const LaneMaps& Maps() const override { return m_efs.maps; }
    EfsAreas m_efs;
};

}  // namespace kit
