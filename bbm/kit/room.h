// Room for a scheme's blocks: sockets whose bad blocks leave no room fail
// alone at power-up and are translated nowhere afterwards.
#pragma once
#include "bbm/kit/lanes.h"

namespace kit {

// The logical blocks below n that the host will program: the highest it
// selected for programming, plus one (0 when it selected none).
u32 ProgrammedEnd(const BadBlockMgr& s, u32 n);

// A generated table that holds at most `most` of a lane's listed bad
// blocks: every active lane that lists more fails with "Too many bad blocks
// for the table on Skt%d: %u listed, %u fit" rather than getting a table cut
// short. Answers the lanes failed (bit i = lane i); noneLeft is set when the
// host has no socket left.
u16 TableFits(BadBlockMgr& s, u32 most, bool& noneLeft);

// Skip translation for schemes whose blocks (image, tables, an appended
// block) a socket's bad blocks may leave no room for: such a socket fails
// alone at power-up, with its line, rather than with an error that ends the
// whole job, and is translated nowhere afterwards.
class LaneRoom {
public:
    explicit LaneRoom(BadBlockMgr& owner) : m_owner(owner) {}

    // Every lane in again: at the start of each power-up report.
    void Reset() { m_out = 0; }
    // At power-up, after the framework's checks: the image blocks among
    // logical blocks 0 .. blocks - 1 that the host will program (up to the
    // highest it selected for programming), image block b on good block
    // b + shift (counted from block 0). Every active lane on which they do
    // not all lie below `limit` fails with text (one %d: the socket). True
    // when the host has no socket left.
    bool Check(u32 blocks, u32 shift, u32 limit, const char* text);
    // Fails one more lane for the scheme's own reason (printf-style text).
    bool Fail(int lane, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    // TableFits, the lanes it fails counted out.
    bool Fits(u32 most);
    bool Out(int lane) const { return (m_out >> lane) & 1u; }
    // The x-th good block of every lane counted from startBlk (blocks below
    // it counting as good); kNoBlock on a lane that is out or that runs past
    // the device after it failed; error 40 at `at` when an active lane runs
    // past the device.
    void Translate(u32 x, u32 phys[4], u32 startBlk, Origin at) const;

private:
    BadBlockMgr& m_owner;
    u16 m_out = 0;
};

}  // namespace kit
