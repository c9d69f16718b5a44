// "Skip_SG_BBT": Skip Bad Blocks over logical blocks 0 to D - max bad - 1
// (D the device's blocks, at most D - 3), with the two-copy BBT table
// (SgBbt.h) in logical blocks D - 1 and D - 2; the logical blocks between
// have no block.
#include "schemes/mpf/SgBbt.h"

class BBMgr_SG_BBT : public sgbbt::Scheme<kit::MappedScheme<BBMgr_Skip>> {
public:
    explicit BBMgr_SG_BBT(BB_CTOR_ARGS) : Scheme(BB_CTOR_PASS), m_maps(*this) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BB_CONSTRUCT(BBMgr_SG_BBT, p); }
    ~BBMgr_SG_BBT() override { kit::Debug("BBMgr_SG_BBT: dtor\n"); }

    int Initialize() override {
        BadBlockMgr::Initialize();
        m_maps.Allocate(KIT_ORIGIN, "Not Enough Available Memory., NULL == m_block_map");
        TablesBegin(KIT_ORIGIN);
        return 0;
    }

protected:
    bool MapData() override {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) m_maps.Clear(i);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            for (u32 log = 0; log < Room(); ++log) {
                const u32 phys = SkipWalk(i, log, 0);
                m_maps.Lane(i)[log] = phys < m_dev_blocks ? phys : kit::kNoBlock;
            }
        return false;
    }
    bool IsData(u32 log) const override { return log < Room(); }
    kit::LaneMaps& TableMaps() override { return m_maps; }

private:
    u32 Room() const { return DeviceRoom() < m_dev_blocks - 2 ? DeviceRoom() : m_dev_blocks - 2; }
    kit::LaneMaps m_maps;
};

BB_SCHEME_REGISTER(0xE3, "Skip_SG_BBT", "..\\BBMgr_Skip_SG_BBT.cpp", BBMgr_SG_BBT::Construct);
