// The mark code tables of the QMP family: one u16 code per spare-area bus
// word from the first spare word, ended by BBMARK_END.
//
// From the settings (8-bit bus: low-byte codes, 16-bit bus: whole-word
// codes): spare word 0 must read erased; on a small page (512 main bytes)
// spare word 5 as well; with "Special BB Mark Valid" also the word at "Bad
// Block Marker Offset". On a 16-bit bus "Bad Block Mark Masks" 1 turns these
// tests into low-byte tests, 2 into high-byte tests.
#include <cstdio>
#include <cstring>

#include "schemes/mpf/QmpPartitions.h"

u16* QmpMarkTableBuild(const QmpMarkShape& shape, FlashProgAPI* api, const char* file, u32 mainWords,
                       u32 spareWords, u32 busWidthBits) {
    if (busWidthBits != 8 && busWidthBits != 16)
        api->ErrorThrow(ERR_SETUP, __LINE__, file, "device data width specified niether 16 nor 8!?");
    const bool x16 = busWidthBits == 16;
    const u32 wordBytes = busWidthBits / 8;

    // Room at least for spare words 0 and 5 and the end code.
    u32 entries = shape.entries ? shape.entries : spareWords * wordBytes;
    if (entries < 7) entries = 7;

    u32 valid = 0, offset = 0, masks = 0;
    if (shape.kind == QMP_MARKS_FROM_SETTINGS) {
        api->SFValueGet("Special BB Mark Valid", &valid);
        api->SFValueGet("Bad Block Marker Offset", &offset);
        api->SFValueGet("Bad Block Mark Masks", &masks);
        // The offset indexes the table: it must name a spare word the
        // engine examines, and not the end code.
        const u32 limit = entries - 1 < spareWords ? entries - 1 : spareWords;
        if (valid && offset >= limit) {
            char text[120];
            std::snprintf(text, sizeof text, "Bad Block Marker Offset %u lies outside the spare area (0 to %u).",
                          static_cast<unsigned>(offset), static_cast<unsigned>(limit - 1));
            api->ErrorThrow(ERR_SETUP, __LINE__, file, text);
        }
    }

    u16* t = static_cast<u16*>(api->BufferAlloc(2 * entries));
    // The engine must never be told of a table it cannot read.
    if (!t) api->ErrorThrow(ERR_SETUP, __LINE__, file, "Not Enough Available Memory., NULL == m_mark_table");
    std::memset(t, 0, 2 * static_cast<std::size_t>(entries));

    if (shape.kind == QMP_MARKS_FIXED) {
        const QmpFixedMarks& m = x16 ? shape.x16 : shape.x8;
        for (u8 k = 0; k < m.count; ++k) t[m.at[k]] = x16 ? BBMARK_WORD_FF : BBMARK_LOW_FF;
        t[m.end] = BBMARK_END;
        return t;
    }

    t[entries - 1] = BBMARK_END;
    const bool smallPage = mainWords * wordBytes == 512;
    u16 code = x16 ? BBMARK_WORD_FF : BBMARK_LOW_FF;
    if (x16 && masks == 1) code = BBMARK_LOW_FF;
    if (x16 && masks == 2) code = BBMARK_HIGH_FF;
    t[0] = code;
    if (smallPage) t[5] = code;
    if (valid) t[offset] = code;
    return t;
}
