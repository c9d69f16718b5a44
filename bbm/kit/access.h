// The kit's view of a scheme's framework fields (the kit's own files only;
// scheme files reach their fields as members).
#pragma once
#include "bbm/kit/base.h"

namespace kit {

struct Access {
    static FlashProgAPI* Api(const BadBlockMgr& s) { return s.m_prog_api_p; }
    static u32 DevBlocks(const BadBlockMgr& s) { return s.m_dev_blocks; }
    static u32 PagesPerBlock(const BadBlockMgr& s) { return s.m_pages_per_blk; }
    static u32 MainWords(const BadBlockMgr& s) { return s.m_page_size; }
    static u32 SpareWords(const BadBlockMgr& s) { return s.m_spare_size; }
    static u32 BusWidth(const BadBlockMgr& s) { return s.m_bus_width; }
    static u32 WordBytes(const BadBlockMgr& s) { return s.m_dev_word_size; }
    static const BadBlockMgr::BadBlkTable* List(const BadBlockMgr& s, int lane) { return s.m_bb_list_p[lane]; }
    static BadBlockMgr::BadBlkTable* ListToWrite(BadBlockMgr& s, int lane) { return s.m_bb_list_p[lane]; }
    static u32 Listed(const BadBlockMgr& s, int lane) { return s.m_bb_list_p[lane] ? s.m_bb_listed[lane] : 0; }
    static u32 SkipWalk(const BadBlockMgr& s, int lane, u32 log, u32 startBlk) {
        return s.SkipWalk(lane, log, startBlk);
    }
    static u16 SkipTranslate(const BadBlockMgr& s, u32 log, u32 phys[4], u32 startBlk, u16 checked, Origin at) {
        return s.SkipTranslate(log, phys, startBlk, checked, at.line, at.file);
    }
    static void MarkOffsetSet(BadBlockMgr& s, u32 offset) { s.m_bb_mark_offset = offset; }
    static BadBlockMgr::BB_SCHEME_PARAMS Params(const BadBlockMgr& s) {
        BadBlockMgr::BB_SCHEME_PARAMS p{};
        p.dev_blocks = s.m_dev_blocks;
        p.img_blocks = s.m_img_blocks;
        p.pages_per_blk = s.m_pages_per_blk;
        p.blk_bad_max = s.m_blk_bad_max;
        p.page_size = s.m_page_size;
        p.spare_size = s.m_spare_size;
        p.prog_api_p = s.m_prog_api_p;
        p.bus_width = static_cast<u8>(s.m_bus_width);
        p.die_area_start = s.m_die_area_start;
        p.die_user_start = s.m_die_user_start;
        p.die_area_end = s.m_die_area_end;
        p.die_user_end = s.m_die_user_end;
        p.whole_area_size = s.m_whole_area_size;
        return p;
    }
};

}  // namespace kit
